// Authoring: what only an author sees or keeps while the show runs, behind one owner: the
// overlay (or, while it is off, the standing reload error) over the finished picture, the
// frame statistics behind it and the --stats file, live reload and the transport keys. The director times its
// frame's parts through it, lets it take what was saved before each frame and has it draw last.
// Depends on: authoring/overlay, authoring/frame_stats, authoring/live_reload, authoring/transport,
// util/music, util/text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "authoring/frame_stats/frame_stats.h"
#include "authoring/live_reload/live_reload.h"
#include "authoring/overlay/overlay.h"
#include "util/sync/marks.h"

class Music;
class Text;

class Authoring {
public:
    Authoring() = default;
    ~Authoring();
    Authoring(const Authoring&) = delete;
    Authoring& operator=(const Authoring&) = delete;

    // `parts` names what a frame is timed in, in the order begin_part numbers it. The overlay is
    // shown from the first frame with `overlay`; a `stats_file` (empty: none) is started with
    // its header; `watch` starts live reload, which stays off, with a log line, where the system
    // refuses it. False, with the system's reason, when the stats file cannot be created.
    bool start(std::vector<std::string> parts, bool overlay, const std::string& stats_file, bool watch,
               std::string& reason);

    bool overlay_shown() const { return overlay_visible; }
    // The show's marks: its marks file beside the track files (through the archive when it is
    // read), read again when it is saved, or the soundtrack's sections while there is none.
    const std::vector<Mark>& marks() const { return show_marks; }
    // F1 shows and hides the overlay. With `music` (a run from loose files that no editor and no
    // capture drives, the music `music_seconds` long) the transport keys move it.
    void key_down(int key, Music* music, double music_seconds);

    // What was saved since the last frame reaches the show; track files only while no editor
    // owns the tracks.
    void take_saved_files(Music& music, bool editor_owns_tracks);

    // A frame is timed while the overlay shows or a --stats file is written; whether it is, is
    // fixed at its start. A frame drawn before a capture's start (to bring the scenes' state up
    // to it) is not timed.
    void begin_frame(bool counted = true);
    void begin_part(int part);
    void end_part();
    void end_frame(int32_t frame, double music_seconds, double frame_ms);

    // Draws over the whole window: the overlay, with the show's part of `view` filled in by the
    // caller (the mark passed last from its row), or the standing reload error alone.
    void draw(OverlayView view, const Text& font, int width, int height) const;

    // At the end of the run: waits for the last frames' GPU times and writes their rows.
    void collect_last_frames();
    // Closes the --stats file; false, with the system's reason, when a row or the file itself
    // could not be written.
    bool close_stats(std::string& reason);

private:
    void take_frame_stats(bool wait);
    void read_marks();

    std::unique_ptr<LiveReload> live_reload;
    FrameStats stats;
    bool overlay_visible = false;
    bool measuring = false;           // the current frame is timed
    std::deque<float> frame_history;  // milliseconds of the latest frames, for the overlay
    FrameRecord latest_parts;         // the latest frame whose GPU times are all in
    FILE* stats_out = nullptr;        // --stats
    std::string stats_failure;        // why a row could not be written, the first time
    std::vector<Mark> show_marks;
};
