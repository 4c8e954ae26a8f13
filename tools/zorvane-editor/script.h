// zorvane-editor --script: the editor's actions as text lines instead of keystrokes, for tests
// and automation. One action a line; blank lines and lines starting with '#' are skipped:
//   set TRACK ROW VALUE INTERP   INTERP: hold, linear, smooth, ramp or 0..3
//   delete TRACK ROW
//   seek ROW
//   pause 0|1
//   save
//   take TRACK                   the keys of the track's file, after it changed on disk
//   insert ROW COUNT [TRACK...]  COUNT empty rows at ROW: every later key moves down
//   remove ROW COUNT [TRACK...]  rows ROW..ROW+COUNT-1 and their keys go: later keys move up
//   move ROW0 ROW1 BY [TRACK...] the keys of rows ROW0..ROW1 move by BY rows
//   stretch ROW0 ROW1 FACTOR [TRACK...]  the keys of rows ROW0..ROW1 spread by FACTOR from ROW0
//   interp ROW0 ROW1 KIND [TRACK...]     the keys of rows ROW0..ROW1 get the interpolation
//   undo, redo
//   mark ROW LABEL               LABEL is the rest of the line
//   unmark ROW                   every mark of the row goes
// Re-timing without tracks acts on every track (and insert and remove move the marks too).
//   osc PORT                     listens for OSC on the loopback port (0: any free one)
//   map TRACK ADDRESS [ARG] [MIN MAX]          binds an OSC address's argument to the track
//   map TRACK midi CHANNEL cc|note N [MIN MAX] binds a MIDI control (also: bend, pressure)
//   tolerance TRACK VALUE        how closely the track's takes are thinned into keys
//   record on [TRACK...]         arms the mapped tracks (all of them without a list)
//   record off                   keeps the take in progress and ends recording
//   bake TAKE_FILE [TOLERANCE]   the take's keys again, in place of the stretch it recorded
//   wait SECONDS                 serves the demo meanwhile
//   await connected              the next demo connection (counted: the n-th await, the n-th one)
//   await disconnected           the next end of a demo connection
//   await request TRACK          the current connection has asked for TRACK
//   quit                         also at the end of the script
// Standard output gets one line per action done ("set alpha 16 2.25 smooth", "delete alpha 32",
// "seek 64", "pause 1", "save 0" or "save -1 <why>", "take alpha" or "take -1 <why>", "quit",
// "quit unsaved", "insert 1184 32", "move 0 63 32 "alpha" merged 2", "undo" or "undo nothing",
// "mark 64 "drop"", "osc 9000", "map "alpha" osc /fader 0 0 1", "tolerance "alpha" 0.01",
// "record on "alpha"", "record off", "bake "alpha" rows 0..64: 200 samples -> 5 keys, largest
// deviation 0.004 (tolerance 0.005)", the end of a take as "take "alpha" rows ... kept in FILE"; a refused action as
// "<verb> -1 <why>") and per event of
// the session (see EditorSession::on_event), starting with "listening PORT".
// Depends on: session.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "session.h"

struct ScriptAction {
    enum Type {
        SET, DELETE, SEEK, PAUSE, SAVE, TAKE, WAIT, AWAIT_CONNECTED, AWAIT_DISCONNECTED, AWAIT_REQUEST, QUIT,
        INSERT, REMOVE, MOVE, STRETCH, INTERP, UNDO, REDO, MARK, UNMARK,
        OSC, MAP, TOLERANCE, RECORD, BAKE,
    };
    Type type;
    int line = 0;
    std::string track;
    int32_t row = 0;
    int32_t last_row = 0;  // ROW1 of a range
    int32_t count = 0;     // rows to insert, remove or move by
    double factor = 1;
    std::vector<std::string> tracks;  // empty: every track
    std::string label;
    float value = 0;
    int32_t interpolation = 0;
    bool flag = false;
    double seconds = 0;
    Control control;
    bool ranged = false;
    double min = 0, max = 1;
};

// The whole script, or false and `error` ("line N: ...") for the first line that is not an
// action; nothing runs unless all of it is understood.
bool parse_script(const std::string& text, std::vector<ScriptAction>& actions, std::string& error);

// Runs the actions; returns the exit code: 0, or 1 when a save failed.
int run_script(EditorSession& session, const std::vector<ScriptAction>& actions, FILE* out);
