// zorvane-editor's terminal screen (ncurses): rows down, one column per track (grouped by the
// prefix of their names, groups foldable, tracks hideable), marks on the row ruler, a curve pane,
// the status lines, prompts for search, go-to, marks and factors, and the keys and mouse that edit.
// It draws the session's model and turns keys into its operations; all waiting happens in
// EditorSession::service, so the demo is served while the author types.
// Depends on: session, ncurses, scenes/scene_names.h (names only, no scene code).
#pragma once

#include <memory>
#include <string>

#include "session.h"

// Runs until the author quits; returns the exit code.
int run_screen(EditorSession& session, double bpm, const std::string& first_message = {});

// The screen without its loop, on whatever curses terminal is current: for measuring a redraw
// and the keys' actions on a large show.
class EditorScreen {
public:
    EditorScreen(EditorSession& session, double bpm);
    ~EditorScreen();
    // One whole redraw into curses' screen, and out to its terminal.
    void draw();
    void key(int ch);

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
