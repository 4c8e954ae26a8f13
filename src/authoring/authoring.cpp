/*
 * Runs the author's side of a show. start sets up part names, the overlay flag, marks, an optional
 * CSV stats file and live reload. Each frame, begin_frame decides once whether the frame is timed,
 * and the part calls reach FrameStats only then. end_frame keeps a rolling frame-time history and
 * drains answered records into the file and latest_parts. draw builds the overlay from that
 * history and the marks, and a run ends with collect_last_frames and then close_stats.
 */
#include "authoring/authoring.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "authoring/transport/transport.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "util/data/data.h"
#include "util/music/music.h"
#include "util/text/text.h"

// F1 works with or without music. Other keys reach the transport, along with the marks, only when
// there is music.
void Authoring::key_down(int key, Music* music, double music_seconds) {
    if (key == SDLK_F1) overlay_visible = !overlay_visible;
    else if (music) transport_key(key, *music, music_seconds, show_marks);
}

namespace {

// Beside the track files, as the editor keeps it.
const std::string& marks_path() {
    static const std::string path = std::string(Music::SYNC_BASE_PATH) + MARKS_FILE_NAME;
    return path;
}

}  // namespace

void Authoring::read_marks() {
    const std::string& name = marks_path();
    // With no marks file, default_marks() is used. Each read replaces the whole list.
    if (!data_file_exists(name.c_str())) {
        show_marks = default_marks();
        return;
    }
    uint32_t size = 0;
    char* bytes = load_file(name.c_str(), "rb", &size, false);
    // A failed load gives empty text, which still goes through parse_marks.
    const std::string text = bytes ? std::string(bytes, size) : std::string();
    free(bytes);
    std::vector<std::string> problems;
    show_marks = parse_marks(text, name, &problems);
    for (const std::string& problem : problems) log_line("%s", problem.c_str());
    log_line("Read %zu marks from %s", show_marks.size(), name.c_str());
}

Authoring::~Authoring() {
    // A run that ended without close_stats (a fatal report on the way) leaves no stream open.
    if (stats_out) fclose(stats_out);
}

bool Authoring::start(std::vector<std::string> parts, bool overlay, const std::string& stats_file, bool watch,
                      std::string& reason) {
    stats.init(std::move(parts));
    overlay_visible = overlay;
    read_marks();
    if (!stats_file.empty()) {
        stats_out = fopen(stats_file.c_str(), "w");
        // Returning here skips live reload, which stays off. The part names, overlay flag and
        // marks are already set.
        if (!stats_out) {
            reason = strerror(errno);
            return false;
        }
        fputs(stats.csv_header().c_str(), stats_out);
        log_line("Writing frame times into %s", stats_file.c_str());
    }
    if (watch) {
        live_reload = std::make_unique<LiveReload>();
        std::string error;
        if (live_reload->start(error)) {
            log_line("Watching %s/ for changes", LiveReload::ROOT);
        } else {
            log_line("Live reload is off: %s", error.c_str());
            // A reload that fails to start does not fail start: with the pointer cleared,
            // take_saved_files returns at once and draw shows no reload error.
            live_reload.reset();
        }
    }
    return true;
}

void Authoring::take_saved_files(Music& music, bool editor_owns_tracks) {
    if (!live_reload) return;
    for (const std::string& path : live_reload->update(music, editor_owns_tracks, tick_count_ms()))
        if (path == marks_path()) read_marks();
}

void Authoring::begin_frame(bool counted) {
    // The choice is fixed for the whole frame, so turning the overlay on mid-frame leaves that
    // frame's part calls doing nothing.
    measuring = counted && (overlay_visible || stats_out);
    if (measuring) stats.begin_frame();
}

void Authoring::begin_part(int part) {
    if (measuring) stats.begin_part(part);
}

void Authoring::end_part() {
    if (measuring) stats.end_part();
}

void Authoring::end_frame(int32_t frame, double music_seconds, double frame_ms) {
    // Every frame enters the history, timed or not, and only the newest OVERLAY_GRAPH_FRAMES
    // entries are kept.
    frame_history.push_back(static_cast<float>(frame_ms));
    if (frame_history.size() > OVERLAY_GRAPH_FRAMES) frame_history.pop_front();
    if (measuring) {
        stats.end_frame(frame, music_seconds, frame_ms);
        take_frame_stats(false);
    }
}

void Authoring::take_frame_stats(bool wait) {
    for (FrameRecord& record : stats.collect(wait)) {
        // Only the first write error is kept. latest_parts ends as the newest record collected.
        if (stats_out && fputs(stats.csv_row(record).c_str(), stats_out) == EOF && stats_failure.empty())
            stats_failure = strerror(errno);
        latest_parts = std::move(record);
    }
}

void Authoring::collect_last_frames() { take_frame_stats(true); }

bool Authoring::close_stats(std::string& reason) {
    if (!stats_out) return true;
    // Clearing stats_out stops the destructor from closing the file again. reason is set even on
    // success, to the empty string.
    if (fclose(stats_out) != 0 && stats_failure.empty()) stats_failure = strerror(errno);
    stats_out = nullptr;
    reason = stats_failure;
    return stats_failure.empty();
}

void Authoring::draw(OverlayView view, const Text& font, int width, int height) const {
    const std::string error = live_reload ? live_reload->standing_error() : std::string();
    if (!overlay_visible) {
        if (!error.empty()) draw_reload_error(error, font, width, height);
        return;
    }
    double recent = 0.0;
    // The rate covers up to the last 30 frames: 30 frames summing 500 ms give 60, 10 summing 200
    // ms give 50, and no history gives 0.
    const size_t count = std::min<size_t>(30, frame_history.size());
    for (size_t i = frame_history.size() - count; i < frame_history.size(); ++i) recent += frame_history[i];
    view.frames_per_second = recent > 0 ? 1000.0 * static_cast<double>(count) / recent : 0.0;
    view.frame_ms = &frame_history;
    view.parts = &latest_parts;
    // Nudging the row up by a thousandth of a bar before flooring lets a row that falls just short
    // through rounding still reach its mark. Bars are numbered from 1.
    const int mark = mark_at_or_before(show_marks, static_cast<int32_t>(std::floor(view.row + SYNC_ROWS_PER_BAR * 1e-3)));
    if (mark >= 0) {
        const Mark& passed = show_marks[static_cast<size_t>(mark)];
        view.mark = passed.label + " (bar " + std::to_string(passed.row / SYNC_ROWS_PER_BAR + 1) + ")";
    }
    view.part_names = &stats.names();
    view.timer = stats.timer();
    view.reload_error = error;
    draw_overlay(view, font, width, height);
}
