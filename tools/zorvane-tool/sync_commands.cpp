// zorvane-tool track and sync: inspect and make track files, and a headless editor-mode
// client for trying a sync editor without the demo.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "commands.h"
#include "stats_plot.h"
#include "track_plot.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/numbers.h"
#include "tool_options.h"
#include "util/music/music.h"
#include "util/sync/protocol.h"
#include "util/sync/sync.h"
#include "util/sync/take.h"

namespace {

// Reads a decimal integer bounded to [min, max], so the narrowing to long keeps the value when the
// bounds fit a long. out is left untouched on failure.
bool parse_long(const char* text, long min, long max, long& out) {
    long long value = 0;
    if (!parse_decimal_integer(text, min, max, value)) return false;
    out = static_cast<long>(value);
    return true;
}

bool parse_double(const char* text, double& out) { return parse_decimal_double(text, out); }

// The keys of a track file as it is stored: no default key is added.
bool load_keys(const char* path, SyncTrack& track) {
    // Starting empty means callers see no keys when reading fails.
    track = SyncTrack{nullptr, nullptr, 0};
    FILE* f = open_readable_file(path, UINT32_MAX);
    if (!f) return false;
    SyncFileIo io{fopen, fread, fclose};
    // A non-zero result means failure. On success, track.keys belongs to the caller, and every
    // caller here releases it with free.
    int result = read_track_keys(f, &io, &track);
    fclose(f);
    if (result != 0) tool_error(std::string(path) + " is not a track file (short, or an impossible key count)");
    return result == 0;
}

// Prints one line per key: row, value to nine significant digits (enough to give a float back
// exactly) and interpolation. These are the same three words run_track_make reads, so a dump can
// be edited and made again.
void print_keys(const SyncTrack& track) {
    for (int32_t i = 0; i < track.key_count; ++i)
        printf("%d %.9g %d\n", track.keys[i].row, static_cast<double>(track.keys[i].value),
               track.keys[i].interpolation);
}

}  // namespace

// argv[0] is the track file. load_keys reports its own failure, so this returns 1 with no further
// message.
int run_track_dump(int, char** argv) {
    SyncTrack track;
    if (!load_keys(argv[0], track)) return 1;
    print_keys(track);
    free(track.keys);
    return 0;
}

// Rows are checked before the file is opened, so a bad row gives a usage error (exit 2) even for a
// file that would not load. Rows may be fractional and are evaluated in the order given.
int run_track_eval(int argc, char** argv) {
    std::vector<double> rows;
    for (int i = 1; i < argc; ++i) {
        double row;
        if (!parse_double(argv[i], row)) {
            fprintf(stderr, "zorvane-tool: '%s' is not a row\nusage: zorvane-tool track eval FILE ROW...\n", argv[i]);
            return 2;
        }
        rows.push_back(row);
    }
    SyncTrack track;
    if (!load_keys(argv[0], track)) return 1;
    for (double row : rows) printf("%.9g\n", static_cast<double>(evaluate_track(&track, row)));
    free(track.keys);
    return 0;
}

int run_track_make(int, char** argv) {
    SyncTrack track{nullptr, nullptr, 0};
    char line[4096];
    int number = 0;
    // Reads key lines from standard input. Blank lines are skipped but counted, so an error's line
    // number matches the input.
    while (fgets(line, sizeof line, stdin)) {
        ++number;
        std::vector<std::string> words;
        for (char* word = strtok(line, " \t\r\n"); word; word = strtok(nullptr, " \t\r\n")) words.push_back(word);
        if (words.empty()) continue;
        long row = 0, interpolation = 0;
        float value = 0;
        // The value is stored as a float: one that only fits a double is refused, not stored
        // as infinity.
        if (words.size() != 3 || !parse_long(words[0].c_str(), INT32_MIN, INT32_MAX, row) ||
            !parse_decimal_float(words[1].c_str(), value) || !parse_long(words[2].c_str(), 0, 255, interpolation)) {
            // The keys gathered so far are freed before the error return.
            free(track.keys);
            return tool_error("line " + std::to_string(number) +
                              ": expected '<row> <value> <interpolation 0-255>'");
        }
        // Keys go in through insert_key as they are read. The file is written only after all of
        // stdin is read, so a bad line leaves no file written.
        insert_key(&track, SyncKey{static_cast<int32_t>(row), value,
                                   static_cast<int32_t>(interpolation)});
    }
    int saved = save_track_file(argv[0], &track);
    free(track.keys);
    if (saved != 0) return tool_error(std::string("cannot write ") + argv[0]);
    return 0;
}

int run_track_thin(int, char** argv) {
    double tolerance = -1;
    // 'default' leaves the tolerance at -1; after loading, that is replaced by take_tolerance's
    // value for the take. Any other word must be a number of 0 or more.
    if (strcmp(argv[1], "default") != 0 && (!parse_double(argv[1], tolerance) || tolerance < 0)) {
        fprintf(stderr,
                "zorvane-tool: '%s' is not a tolerance (a number, 0 or more, or 'default')\n"
                "usage: zorvane-tool track thin TAKE TOLERANCE\n",
                argv[1]);
        return 2;
    }
    Take take;
    std::string error;
    if (!load_take(argv[0], take, error)) return tool_error(error);
    if (tolerance < 0) tolerance = take_tolerance(take);
    Thinned thinned = thin_take(take, tolerance);
    // Builds a SyncTrack view over thinned's own key storage, so nothing is freed here.
    print_keys(SyncTrack{nullptr, thinned.keys.data(), static_cast<int32_t>(thinned.keys.size())});
    // Flushing the keys first keeps them ahead of the summary when stdout and stderr share a
    // terminal.
    fflush(stdout);
    fprintf(stderr, "thin: \"%s\" rows %d..%d, %zu samples -> %zu keys, largest deviation %.6g (tolerance %.6g)\n",
            take.track.c_str(), take.first_row, take.last_row, thinned.samples, thinned.keys.size(),
            thinned.largest_deviation, tolerance);
    return 0;
}

// ---- sync client ----------------------------------------------------------------------------

namespace {

// The SIGINT handler sets this and the poll loop reads it, hence volatile sig_atomic_t.
volatile sig_atomic_t interrupted = 0;

// Holds the client's own play clock. While playing, rows advance with wall time at
// rows_per_second; every pause or seek restarts the clock from the row reached.
struct ClientState {
    SyncDevice* device;
    double rows_per_second;
    bool playing = true;
    double row_at_start = 0;  // the row when the clock last (re)started
    double started = 0;       // monotonic seconds of that start

    // The performance_counter value is treated as nanoseconds.
    double now() const { return performance_counter() / 1e9; }
    // While playing, the row is extrapolated from the last start: at 8 rows a second, 2.5 s after
    // starting from row 100 it is 120. While paused it stays at row_at_start.
    double row() const { return playing ? row_at_start + (now() - started) * rows_per_second : row_at_start; }
};

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints one line and flushes at once, so a program reading the client's output sees each event as
// it happens.
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    fflush(stdout);
}

const SyncEditorCallbacks client_callbacks = {
    [](void* data, int flag) {
        // Pauses when flag is non-zero and resumes when it is zero.
        auto* s = static_cast<ClientState*>(data);
        // row() is read before started and playing change, so a pause freezes on the row reached
        // and a resume carries on from it without a jump.
        s->row_at_start = s->row();
        s->started = s->now();
        s->playing = flag == 0;
        say("pause %d", flag);
    },
    [](void* data, int32_t row) {
        auto* s = static_cast<ClientState*>(data);
        // A seek moves the clock to the row and restarts it, leaving play or pause as it was.
        s->row_at_start = row;
        s->started = s->now();
        say("seek %d", row);
    },
    [](void* data) { return static_cast<ClientState*>(data)->playing ? 1 : 0; },
    [](void*, int32_t track, SyncKey key) {
        // Key changes, removals and save results only print a line each; the client keeps no copy
        // of its own.
        say("key %d %d %.9g %d", track, key.row, static_cast<double>(key.value), key.interpolation);
    },
    [](void*, int32_t track, int32_t row) { say("remove %d %d", track, row); },
    [](void*, int result) { say("save %d", result); },
};

}  // namespace

namespace {

struct SyncClientOptions {
    std::string host = "127.0.0.1";
    long port = SYNC_EDITOR_PORT;
    double bpm = SOUNDTRACK_BPM;
    std::string base = Music::SYNC_BASE_PATH;
    double seconds = -1;  // until Ctrl-C
};

const ToolOption<SyncClientOptions> sync_client_options[] = {
    {"--host", "H", [](SyncClientOptions& o, const char* v) -> std::string { o.host = v; return ""; }},
    {"--port", "P",
     [](SyncClientOptions& o, const char* v) -> std::string {
         // This range keeps the later cast to uint16_t exact.
         return parse_long(v, 1, 65535, o.port) ? "" : "a port from 1 to 65535";
     }},
    {"--bpm", "B",
     [](SyncClientOptions& o, const char* v) -> std::string {
         // Requiring more than 0 keeps rows_per_second positive, so the clock moves forward.
         return parse_double(v, o.bpm) && o.bpm > 0 ? "" : "beats a minute above 0";
     }},
    {"--base", "DIR", [](SyncClientOptions& o, const char* v) -> std::string { o.base = v; return ""; }},
    {"--seconds", "S",
     [](SyncClientOptions& o, const char* v) -> std::string {
         return parse_double(v, o.seconds) && o.seconds > 0 ? "" : "seconds above 0";
     }},
};

}  // namespace

std::string sync_client_arguments() { return tool_option_synopsis(sync_client_options) + " TRACK..."; }

int run_sync_client(int argc, char** argv) {
    SyncClientOptions options;
    std::vector<const char*> names;
    // Says what was wrong before the usage line: which option, which value.
    auto usage = [](const std::string& problem) {
        fprintf(stderr, "zorvane-tool: sync client: %s\nusage: zorvane-tool sync client %s\n", problem.c_str(),
                sync_client_arguments().c_str());
        return 2;
    };
    const OptionsRead read = read_tool_options(argc, argv, 0, sync_client_options, options, [&](int i) {
        // Other arguments become track names, except that one starting with '--' is refused as an
        // unknown option.
        if (strncmp(argv[i], "--", 2) == 0) return OtherArgument::Refused;
        names.push_back(argv[i]);
        return OtherArgument::Taken;
    });
    switch (read.kind) {
    case OptionsRead::Done:
    // Done and Stopped both carry on; every other result becomes a usage error with exit 2.
    case OptionsRead::Stopped: break;
    case OptionsRead::MissingValue: return usage("option '" + read.argument + "' needs a value");
    case OptionsRead::BadValue:
        return usage("bad value '" + read.value + "' for " + read.argument + " (" + read.problem + ")");
    case OptionsRead::Refused: return usage("unknown option '" + read.argument + "'");
    }
    if (names.empty()) return usage("no track names");
    // A name becomes a file name under --base: nothing may lead out of it or break a line.
    for (const char* name : names)
        if (const char* problem = sync_track_name_problem(name)) return usage(std::string("bad track name: ") + problem);
    const std::string& host = options.host;
    const long port = options.port;
    std::string base = options.base;
    // A trailing slash is added so track names can be appended to the base as to a folder.
    if (base.empty() || base.back() != '/') base += '/';

    SyncDevice* device = create_sync_device(base.c_str(), true);
    if (!device) ZV_FATAL("Failed to create sync device!");
    if (connect_sync_editor(device, host.c_str(), static_cast<uint16_t>(port)) != 0)
        ZV_FATAL("Sync tracker failed to connect to host\n%s:%ld: %s", host.c_str(), port, device->problem);
    say("connected");
    for (const char* name : names) find_or_add_track(device, name, 0.0f);

    // A lambda with no captures converts to the plain function pointer that signal expects.
    signal(SIGINT, [](int) { interrupted = 1; });
    // rows_per_second is beats a second times SYNC_ROWS_PER_BEAT. The clock starts playing from
    // row 0.
    ClientState state{device, options.bpm / 60.0 * SYNC_ROWS_PER_BEAT};
    state.started = state.now();
    // end stays -1 without --seconds, and the loop reads that as no time limit.
    double end = options.seconds > 0 ? state.started + options.seconds : -1;
    bool connected = true;
    while (!interrupted && (end < 0 || state.now() < end)) {
        // floor rounds a negative row down rather than toward zero.
        int32_t row = static_cast<int32_t>(std::floor(state.row()));
        // On a failed poll the client says 'disconnected' once, then tries to reconnect on each
        // turn of the loop until one succeeds. The clock keeps running in the meantime.
        if (poll_sync_editor(device, row, &client_callbacks, &state) != 0) {
            if (connected) say("disconnected");
            connected = reconnect_sync_editor(device, host.c_str(), static_cast<uint16_t>(port), tick_count_ms()) == 0;
            if (connected) say("connected");
        }
        // About 16.7 ms between polls, close to one per 60 Hz frame.
        timespec frame{0, 1000000000L / 60};
        nanosleep(&frame, nullptr);
    }
    // After the loop the tracks are saved, then each track's keys are printed in the dump format.
    // The exit status is 1 when saving failed.
    const int saved = save_sync_tracks_at_exit(device);
    say("save %d", saved);
    for (int32_t i = 0; i < device->track_count; ++i) {
        say("track %s", device->tracks[i]->name);
        print_keys(*device->tracks[i]);
    }
    fflush(stdout);
    destroy_sync_device(device);
    return saved == 0 ? 0 : 1;
}

// The track files of the show, by name or, without names, all of them in name order.
int run_stats_plot(int, char** argv) {
    // Reads the whole CSV into memory in 64 KiB pieces and parses it. A cut-short last line is
    // reported on stderr as a note but does not stop the plot, which is written to argv[1].
    std::string text, error;
    FILE* in = open_readable_file(argv[0], 1ull << 30);
    if (!in) return 1;
    char buffer[65536];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, count);
    fclose(in);
    StatsTable table;
    if (!parse_stats_csv(text, table, error)) return tool_error(std::string(argv[0]) + ": " + error);
    if (!table.note.empty()) fprintf(stderr, "zorvane-tool: %s: %s\n", argv[0], table.note.c_str());
    return write_svg_file(argv[1], plot_stats_svg(table));
}

namespace {

struct TrackPlotOptions {
    double from = 0;
    // A negative value means the end is worked out from the keys.
    double until = -1;  // the end of the last key, or of the show
};

// The same message is used by both options and by the missing-value case in run_track_plot.
const char* const SECONDS_FROM_ZERO = "needs a number of seconds, 0 or more";

std::string seconds_from_zero(const char* text, double& seconds) {
    double value;
    if (!parse_double(text, value) || value < 0) return SECONDS_FROM_ZERO;
    seconds = value;
    return "";
}

const ToolOption<TrackPlotOptions> track_plot_options[] = {
    {"--from", "S", [](TrackPlotOptions& o, const char* v) { return seconds_from_zero(v, o.from); }},
    {"--until", "S", [](TrackPlotOptions& o, const char* v) { return seconds_from_zero(v, o.until); }},
};

}  // namespace

std::string track_plot_arguments() { return "OUT.svg " + tool_option_synopsis(track_plot_options) + " NAME..."; }

int run_track_plot(int argc, char** argv) {
    const std::string usage = "usage: zorvane-tool track plot " + track_plot_arguments() + "\n";
    const std::string folder = Music::SYNC_BASE_PATH;
    TrackPlotOptions options;
    std::vector<std::string> names;
    // argv[0] is used below as the output file; the other arguments that are not options are taken
    // as track names.
    const OptionsRead read = read_tool_options(argc, argv, 1, track_plot_options, options, [&](int i) {
        names.push_back(argv[i]);
        return OtherArgument::Taken;
    });
    // Any result other than Done is an error here, Stopped included.
    if (read.kind != OptionsRead::Done) {
        // Every option takes seconds, so a missing value has the problem of a bad one.
        const std::string problem = read.kind == OptionsRead::BadValue ? read.problem : SECONDS_FROM_ZERO;
        fprintf(stderr, "zorvane-tool: %s %s\n%s", read.argument.c_str(), problem.c_str(), usage.c_str());
        return 2;
    }
    if (names.empty()) {
        std::string error;
        if (!list_track_files(folder, names, error)) return tool_error("cannot read " + folder + ": " + error);
        if (names.empty()) return tool_error("no track files in " + folder);
    }
    std::vector<PlotTrack> tracks;
    // The plot reaches at least plot_show_rows, and further to the last key of any track that goes
    // past it.
    int last_row = plot_show_rows();
    for (const std::string& name : names) {
        SyncTrack track;
        // Track files are read from folder + '_' + name + '.track'. One that fails to load stops
        // the whole plot with exit 1.
        if (!load_keys((folder + "_" + name + ".track").c_str(), track)) return 1;
        tracks.push_back(PlotTrack{name, std::vector<SyncKey>(track.keys, track.keys + track.key_count)});
        if (track.key_count > 0) last_row = std::max(last_row, track.keys[track.key_count - 1].row);
        free(track.keys);
    }
    const double from = plot_row_of_seconds(options.from);
    // Without --until, the end is the last row but at least one bar after from, so a --from past
    // every key still gets a bar-long plot.
    const double until = options.until < 0 ? std::max(static_cast<double>(last_row), from + SYNC_ROWS_PER_BAR)
                                           : plot_row_of_seconds(options.until);
    // This is only reachable when --until is at or before --from.
    if (until <= from) {
        fprintf(stderr, "zorvane-tool: --until must be after --from\n%s", usage.c_str());
        return 2;
    }
    return write_svg_file(argv[0], plot_tracks_svg(tracks, from, until));
}
