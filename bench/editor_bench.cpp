// zorvane-editor on a show far larger than ours: 1 000 tracks by 100 000 rows with a key every
// 8 rows on every track (12.5 million keys). One whole redraw of the screen, a key with its
// redraw, and each re-timing action on every track (each undone outside the timing, so every
// iteration starts from the same show).
#include <benchmark/benchmark.h>
#include <curses.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "screen.h"
#include "session.h"

namespace {

// Each track gets keys at rows 0, 8, …, 99 992, which is 12 500 keys, so the 1 000 tracks hold
// 12.5 million.
constexpr int TRACKS = 1000;
constexpr int32_t ROWS = 100000;
constexpr int32_t KEY_EVERY = 8;

struct Show {
    Show() : session("/nonexistent/zorvane-bench/") {
        const char* prefixes[] = {"pp", "rc", "ri", "ss_", "sl"};
        std::vector<SyncKey> keys;
        // Values come from row % 97 times 0.25, so row 200 gives 1.5. The third field cycles 0, 1,
        // 2, 3 over successive keys, and every track is given this same list.
        for (int32_t row = 0; row < ROWS; row += KEY_EVERY) keys.push_back(SyncKey{row, static_cast<float>(row % 97) * 0.25f, row / KEY_EVERY % 4});
        // Prefixes are taken in turn, so track 7 is riTrackParameter7.
        for (int t = 0; t < TRACKS; ++t) session.model().add_track(std::string(prefixes[t % 5]) + "TrackParameter" + std::to_string(t), keys);
        session.model().load_marks(default_marks());
        // A terminal of 200 by 60 whose output nobody reads.
        null_out = fopen("/dev/null", "w");
        // Curses writes to /dev/null and reads stdin, and set_term makes this terminal current.
        // resizeterm then fixes it at 60 rows by 200 columns, whatever the real terminal is.
        terminal = newterm("xterm", null_out, stdin);
        set_term(terminal);
        resizeterm(60, 200);
        screen = std::make_unique<EditorScreen>(session, SOUNDTRACK_BPM);
        // The cursor starts at track 500, row 50 000, far from both ends of the show.
        session.model().set_cursor(TRACKS / 2, ROWS / 2);
    }
    // Teardown runs in reverse order: the screen goes before curses ends, and the stream is closed
    // only after delscreen.
    ~Show() {
        screen.reset();
        endwin();
        delscreen(terminal);
        fclose(null_out);
    }
    EditorSession session;
    FILE* null_out = nullptr;
    SCREEN* terminal = nullptr;
    std::unique_ptr<EditorScreen> screen;
};

// The show is built once, by the first benchmark that asks, and shared by all later ones, so each
// benchmark must leave it as it found it.
Show& show() {
    static Show s;
    return s;
}

void BM_Redraw(benchmark::State& state) {
    Show& s = show();
    for (auto _ : state) s.screen->draw();
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMillisecond);

void BM_KeyAndRedraw(benchmark::State& state) {
    Show& s = show();
    int direction = KEY_DOWN;
    for (auto _ : state) {
        s.screen->key(direction);
        s.screen->draw();
        // Alternating keys keeps the cursor from drifting toward one end over many iterations.
        direction = direction == KEY_DOWN ? KEY_UP : KEY_DOWN;
    }
}
BENCHMARK(BM_KeyAndRedraw)->Unit(benchmark::kMillisecond);

// Each action on every track, then undone untimed.
template <class Action>
void retime(benchmark::State& state, Action action) {
    Show& s = show();
    EditModel& m = s.session.model();
    for (auto _ : state) {
        const Retimed r = action(m);
        // Passing the changes on is timed with the action. The check, the undo and its
        // send_changes run paused, so the next iteration starts from the same show.
        s.session.send_changes();
        state.PauseTiming();
        if (!r.done || !r.changed) state.SkipWithError(("nothing changed: " + r.why).c_str());
        m.undo();
        s.session.send_changes();
        state.ResumeTiming();
    }
}

void BM_InsertRow(benchmark::State& state) {
    retime(state, [](EditModel& m) { return m.insert_rows(ROWS / 2, 1, {}); });
}
void BM_RemoveBar(benchmark::State& state) {
    retime(state, [](EditModel& m) { return m.remove_rows(ROWS / 2, SYNC_ROWS_PER_BAR, {}); });
}
void BM_MoveBlockByABar(benchmark::State& state) {
    retime(state, [](EditModel& m) { return m.move_keys(ROWS / 4, ROWS / 2, SYNC_ROWS_PER_BAR, {}); });
}
void BM_StretchBlock(benchmark::State& state) {
    retime(state, [](EditModel& m) { return m.stretch_keys(ROWS / 4, ROWS / 2, 1.5, {}); });
}
void BM_SetInterpolation(benchmark::State& state) {
    retime(state, [](EditModel& m) { return m.set_interpolation(0, ROWS, INTERP_SMOOTHSTEP, {}); });
}
BENCHMARK(BM_InsertRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveBar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveBlockByABar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetInterpolation)->Unit(benchmark::kMillisecond);

void BM_UndoRedoInsert(benchmark::State& state) {
    Show& s = show();
    EditModel& m = s.session.model();
    // The insert is done once, untimed. The undo after the loop restores the show for the
    // benchmarks that follow.
    m.insert_rows(ROWS / 2, 1, {});
    for (auto _ : state) {
        m.undo();
        m.redo();
        s.session.send_changes();
    }
    m.undo();
    s.session.send_changes();
}
BENCHMARK(BM_UndoRedoInsert)->Unit(benchmark::kMillisecond);

}  // namespace
