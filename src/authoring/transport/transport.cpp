#include "authoring/transport/transport.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "util/music/music.h"

int32_t transport_row(int key, double row, const std::vector<Mark>& marks) {
    // A hair over a bar's start counts as that bar: a seek lands a few samples past it.
    const int32_t bar = static_cast<int32_t>(std::floor(row / SYNC_ROWS_PER_BAR + 1e-3));
    if (key == SDLK_LEFTBRACKET || key == SDLK_RIGHTBRACKET) {
        // The same hair counts a mark's row as reached.
        const int32_t now = static_cast<int32_t>(std::floor(row + SYNC_ROWS_PER_BAR * 1e-3));
        const int index = key == SDLK_LEFTBRACKET ? previous_mark(marks, now) : next_mark(marks, now);
        return index < 0 ? -1 : std::max(0, marks[static_cast<size_t>(index)].row);
    }
    int32_t target;
    switch (key) {
        case SDLK_LEFT: target = bar - 1; break;
        case SDLK_RIGHT: target = bar + 1; break;
        case SDLK_PAGEUP: target = bar - 8; break;
        case SDLK_PAGEDOWN: target = bar + 8; break;
        case SDLK_HOME: target = 0; break;
        default: return -1;
    }
    return std::max(0, target) * SYNC_ROWS_PER_BAR;
}

bool transport_key(int key, Music& music, double music_seconds, const std::vector<Mark>& marks) {
    if (key == SDLK_SPACE) {
        music.toggle_pause();
        log_line("Music %s at %.3f s", music.is_paused() ? "paused" : "playing", music.get_seconds());
        return true;
    }
    const int32_t row = transport_row(key, music.get_row(), marks);
    if (row < 0) return key == SDLK_LEFTBRACKET || key == SDLK_RIGHTBRACKET;
    const double seconds = row / (music.bpm / 60.0 * music.rows_per_beat);
    // The last bar is as far as the music goes.
    if (seconds >= music_seconds) return true;
    // As the editor seeks: a bar's start seldom falls on a whole sample, and a position cut
    // down to one would play the row before it.
    music.seek_row(row);
    const int mark = mark_at_or_before(marks, row);
    if ((key == SDLK_LEFTBRACKET || key == SDLK_RIGHTBRACKET) && mark >= 0)
        log_line("Music moved to mark %s, bar %d (%.3f s)", marks[static_cast<size_t>(mark)].label.c_str(),
                 row / SYNC_ROWS_PER_BAR + 1, seconds);
    else
        log_line("Music moved to bar %d (%.3f s)", row / SYNC_ROWS_PER_BAR + 1, seconds);
    return true;
}
