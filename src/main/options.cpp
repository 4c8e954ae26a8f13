// The options of zorvane, one table row each, from which the parser, the usage line and --help
// all come; the README's option table says what --help says (a test compares them).
// "--opt value" and "--opt=value" both work; a repeated option's last value wins.
#include "main/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/numbers.h"
#include "util/data/data.h"

namespace {

// Reads through parse_decimal_integer with the row's bounds, so the narrowing to int stays in
// range for every row in the table, whose bounds lie within 0 to 16384. On failure `out` is left
// as it was.
bool parse_int(const char* text, long long min, long long max, int& out) {
    long long value = 0;
    if (!parse_decimal_integer(text, min, max, value)) return false;
    out = static_cast<int>(value);
    return true;
}

// No range check here: each caller sets its own bounds, with --from allowing 0, --until needing
// more than 0, and --every needing more than 0 and at most its row's max.
bool parse_seconds(const char* text, double& out) { return parse_decimal_double(text, out); }

// Flag rows take no value and are applied with a null value. Value rows need one. Help and Version
// are only noted and acted on after every argument has parsed, so a bad argument anywhere still
// ends in an error rather than help.
enum class Kind { Flag, Value, Help, Version };

// What the usage line shows for the value: the argument's name, the range "min-max", the
// choices "a|b|c", or the argument's name followed by the choices (a file and its endings).
enum class Shown { Argument, Range, Choices, ArgumentAndChoices };

// How an option sits in the usage line: alone, as the alternative to the option before it
// ("[--window | --fullscreen]"), or together with it ("[--shots DIR --every SECONDS]").
enum class Joined { Alone, OrPrevious, WithPrevious };

// One row per option. The parser, the usage line and --help all read it, so an option's
// range, choices and default are written here and nowhere else in the command line. In the
// help text "{min}", "{max}", "{default}" and "{choices}" ("a, b or c") stand for the row's
// values and "{fps}" for the default frames per second; lines break where the text says.
struct OptionRow {
    const char* name;
    Kind kind;
    const char* argument;  // --help's name for the value
    Shown shown;
    Joined joined;
    // Bounds for parse_int on the row's numbers, and the text put in for {min} and {max}. --every
    // reads max as its limit in seconds. Rows that parse no integer leave both at 0.
    long long min, max;
    const char* choices;  // "a|b|c"
    // Null when the help has no {default}. It is called each time the help is built.
    std::string (*default_text)();
    // Null only for the Help and Version rows, which the parser never applies. Returning false
    // turns into the "bad value" error.
    bool (*apply)(CommandLine&, const OptionRow&, const char* value);
    const char* help;
};

// Splits at each '|', so "0|2|4" gives "0", "2", "4". The text after the last bar is always
// pushed, so the result is never empty, and a null `choices` gives one empty item.
std::vector<std::string> split_choices(const char* choices) {
    std::vector<std::string> out;
    std::string rest = choices ? choices : "";
    for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1)) out.push_back(rest.substr(0, bar));
    out.push_back(rest);
    return out;
}

// The position of `value` among the row's choices, or -1.
int choice_index(const OptionRow& row, const char* value) {
    // An exact, case-sensitive string match: "16:9" is found, "16/9" is not.
    const std::vector<std::string> choices = split_choices(row.choices);
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == value) return static_cast<int>(i);
    return -1;
}

// A number among the row's choices, in any notation the number reader takes ("04" is 4).
bool parse_int_choice(const OptionRow& row, const char* text, int& out) {
    // Parses within the row's range first, then compares the number's canonical decimal form with
    // each choice. "04" becomes 4 and matches "4", while "3" passes the 0 to 16 range but is not
    // among the --aa choices, so it fails.
    int value = 0;
    if (!parse_int(text, row.min, row.max, value)) return false;
    for (const std::string& choice : split_choices(row.choices))
        if (std::to_string(value) == choice) {
            out = value;
            return true;
        }
    return false;
}

// "a, b or c"
std::string spoken_choices(const char* choices) {
    // "0|2|4|8|16" becomes "0, 2, 4, 8 or 16", two items become "a or b", and one item stands
    // alone.
    const std::vector<std::string> items = split_choices(choices);
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
        out += items[i];
    }
    return out;
}

// Splits at the first 'x' and checks each side against the same row bounds: "1920x1080" gives 1920
// and 1080. Text without an 'x' fails before any number is read.
bool parse_size(const OptionRow& row, const char* v, int& width, int& height) {
    const char* x = strchr(v, 'x');
    if (!x) return false;
    std::string w(v, x);
    return parse_int(w.c_str(), row.min, row.max, width) && parse_int(x + 1, row.min, row.max, height);
}

// The assignment's result is the return value, so flag rows always report success.
bool set_flag(bool& flag) { return flag = true; }

// Rejects an empty value, so "--data=" or an empty --shots argument ends in the bad-value error.
bool set_text(std::optional<std::string>& field, const char* v) {
    if (!*v) return false;
    field = v;
    return true;
}

// The field stays unset when the text does not parse within the row's range.
bool set_int(std::optional<int>& field, const OptionRow& row, const char* v) {
    int value = 0;
    if (!parse_int(v, row.min, row.max, value)) return false;
    field = value;
    return true;
}

// The default of a freshly built RunOptions, so the help shows the built-in value, not one set on
// this command line.
std::string default_frames_per_second() { return std::to_string(RunOptions().frames_per_second); }

// Row order matters. The usage line attaches each OrPrevious or WithPrevious row to the row just
// before it (--fullscreen to --window, --every to --shots), and --help lists the rows in this
// order. So paired rows must stay adjacent.
const OptionRow option_table[] = {
    {"--no-dialog", Kind::Flag, nullptr, Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char*) { return set_flag(o.no_dialog); },
     "skip the setup dialog (as in batch mode)"},
    {"--size", Kind::Value, "WxH", Shown::Argument, Joined::Alone, 1, 16384, nullptr, nullptr,
     [](CommandLine& o, const OptionRow& row, const char* v) {
         int width = 0, height = 0;
         // The command line is changed only after both numbers have parsed, so a half-valid size
         // leaves it untouched.
         if (!parse_size(row, v, width, height)) return false;
         o.width = width;
         o.height = height;
         return true;
     },
     "window or screen size in pixels ({min} to {max} each)"},
    {"--window", Kind::Flag, nullptr, Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char*) { o.fullscreen = false; return true; },
     "run in a window"},
    {"--fullscreen", Kind::Flag, nullptr, Shown::Argument, Joined::OrPrevious, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char*) { o.fullscreen = true; return true; },
     "run full screen"},
    {"--aspect", Kind::Value, "R", Shown::Choices, Joined::Alone, 1, 99, "4:3|16:9|16:10", nullptr,
     [](CommandLine& o, const OptionRow& row, const char* v) {
         // Passing the choice check means the value is one of the listed ratios, each of which has
         // a colon, so `colon` is not null below. "16:10" then gives 16 and 10.
         if (choice_index(row, v) < 0) return false;
         const char* colon = strchr(v, ':');
         int num = 0, den = 0;
         if (!parse_int(std::string(v, colon).c_str(), row.min, row.max, num) || !parse_int(colon + 1, row.min, row.max, den))
             return false;
         o.aspect_num = num;
         o.aspect_den = den;
         return true;
     },
     "picture aspect ratio: {choices}"},
    {"--aa", Kind::Value, "N", Shown::Choices, Joined::Alone, 0, 16, "0|2|4|8|16", nullptr,
     [](CommandLine& o, const OptionRow& row, const char* v) {
         int samples = 0;
         if (!parse_int_choice(row, v, samples)) return false;
         o.antialias_samples = samples;
         return true;
     },
     "multisample anti-aliasing: {choices}"},
    {"--vsync", Kind::Value, "0|1", Shown::Choices, Joined::Alone, 0, 1, "0|1", nullptr,
     [](CommandLine& o, const OptionRow& row, const char* v) {
         int value = 0;
         if (!parse_int_choice(row, v, value)) return false;
         o.vsync = value;
         return true;
     },
     "synchronise buffer swaps with the display"},
    {"--capture", Kind::Flag, nullptr, Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char*) { return set_flag(o.capture); },
     "capture the show frame-exactly to AVI (always windowed)"},
    // The ending picks the format; the accepted ones are named in the usage error.
    {"--capture-file", Kind::Value, "FILE", Shown::ArgumentAndChoices, Joined::Alone, 0, 0, ".avi|.mp4|.mkv", nullptr,
     [](CommandLine& o, const OptionRow& row, const char* v) {
         const std::string name = v;
         // The length test rejects anything of four characters or fewer, such as an ending with no
         // name before it. The ending is then looked up among the row's choices.
         if (name.size() < 5 || choice_index(row, lower_case_ending(name).c_str()) < 0) return false;
         o.capture_file = name;
         return true;
     },
     "capture into FILE; its ending picks the format: .avi\n"
     "(uncompressed, as --capture), .mp4 (H.264 and AAC, for\n"
     "video sites) or .mkv (FFV1 and FLAC, a lossless master)"},
    {"--fps", Kind::Value, "N", Shown::Range, Joined::Alone, 1, 240, nullptr, default_frames_per_second,
     [](CommandLine& o, const OptionRow& row, const char* v) { return set_int(o.capture_fps, row, v); },
     "frames per second of a capture or of stills ({min} to {max},\n"
     "default {default})"},
    // 0 is lossless, which High profile cannot carry.
    {"--crf", Kind::Value, "N", Shown::Range, Joined::Alone, 1, 51, nullptr,
     [] { return std::to_string(RunOptions().crf); },
     [](CommandLine& o, const OptionRow& row, const char* v) { return set_int(o.crf, row, v); },
     "H.264 quality of an .mp4 capture, {min} to {max}\n"
     "(default {default}; lower is better and larger)"},
    {"--capture-size", Kind::Value, "WxH", Shown::Argument, Joined::Alone, 1, 16384, nullptr, nullptr,
     [](CommandLine& o, const OptionRow& row, const char* v) {
         int width = 0, height = 0;
         if (!parse_size(row, v, width, height)) return false;
         o.capture_width = width;
         o.capture_height = height;
         return true;
     },
     "render a capture or stills off-screen at this size, whatever\n"
     "the window's ({min} to {max} each); the window shows a preview"},
    {"--supersample", Kind::Value, "K", Shown::Range, Joined::Alone, 1, 4, nullptr, nullptr,
     [](CommandLine& o, const OptionRow& row, const char* v) { return set_int(o.supersample, row, v); },
     "render K times larger each way ({min} to {max}) and filter down"},
    {"--sync-client", Kind::Flag, nullptr, Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char*) { return set_flag(o.sync_client); },
     "edit live against a sync editor on port 1338"},
    {"--archive-mode", Kind::Value, "M", Shown::Choices, Joined::Alone, 0, 0, "read|write|loose", nullptr,
     [](CommandLine& o, const OptionRow& row, const char* v) {
         // Indexed by the choice's position, so this array must follow the order of
         // "read|write|loose": "loose" maps to DATAFILE_MODE_NONE.
         static const DatafileMode modes[] = {DATAFILE_MODE_READ, DATAFILE_MODE_WRITE, DATAFILE_MODE_NONE};
         const int index = choice_index(row, v);
         if (index < 0) return false;
         o.archive_mode = modes[index];
         return true;
     },
     "read (the archive, default), write (loose files, then\n"
     "write a new archive) or loose (loose files only)"},
    {"--data", Kind::Value, "FILE", Shown::Argument, Joined::Alone, 0, 0, nullptr,
     [] { return Settings().data_file_name; },
     [](CommandLine& o, const OptionRow&, const char* v) { return set_text(o.data_file_name, v); },
     "the archive's name (default {default})"},
    {"--pack-only", Kind::Flag, nullptr, Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char*) { return set_flag(o.pack_only); },
     "with --archive-mode write: quit once the archive is written"},
    {"--from", Kind::Value, "SECONDS", Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char* v) {
         double seconds = 0;
         // 0 is allowed here: the music may start at its beginning.
         if (!parse_seconds(v, seconds) || seconds < 0) return false;
         o.from_seconds = seconds;
         return true;
     },
     "start the music at this position"},
    {"--until", Kind::Value, "SECONDS", Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char* v) {
         double seconds = 0;
         // Unlike --from, 0 is refused, since no frame could come before it.
         if (!parse_seconds(v, seconds) || seconds <= 0) return false;
         o.until_seconds = seconds;
         return true;
     },
     "end the run before the first frame at or past this position"},
    {"--shots", Kind::Value, "DIR", Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char* v) { return set_text(o.shots_dir, v); },
     "write a PNG still of the show into DIR (created if need be)\n"
     "every --every SECONDS of music time, named by its time\n"
     "(t0012.500.png); frame-exact as --capture, no audio or AVI"},
    {"--every", Kind::Value, "SECONDS", Shown::Argument, Joined::WithPrevious, 0, 3600, nullptr, nullptr,
     [](CommandLine& o, const OptionRow& row, const char* v) {
         double seconds = 0;
         // Accepts more than 0 and up to the row's max, 3600 seconds. Fractions such as 0.04 are
         // fine.
         if (!parse_seconds(v, seconds) || seconds <= 0 || seconds > static_cast<double>(row.max)) return false;
         o.shots_every = seconds;
         return true;
     },
     "music time between stills (up to {max}; a still\n"
     "at most every frame, 1/{fps} s unless --fps says otherwise)"},
    {"--no-watch", Kind::Flag, nullptr, Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char*) { return set_flag(o.no_watch); },
     "with loose files (--archive-mode loose or write): do not\n"
     "reload shaders, images, tracks and the music description\n"
     "when they are saved"},
    {"--stats", Kind::Value, "FILE", Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char* v) { return set_text(o.stats_file, v); },
     "write one CSV row per frame: its time, and the GPU and CPU\n"
     "time of each scene and post effect"},
    {"--overlay", Kind::Flag, nullptr, Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr,
     [](CommandLine& o, const OptionRow&, const char*) { return set_flag(o.overlay); },
     "start with the overlay of frame times shown (F1 toggles it)"},
    {"--help", Kind::Help, nullptr, Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr, nullptr, "print this text"},
    {"--version", Kind::Version, nullptr, Shown::Argument, Joined::Alone, 0, 0, nullptr, nullptr, nullptr,
     "print the version"},
};

// Scanning resumes after the inserted text, so a replacement that contains the pattern, such as
// "\n" becoming "\n" plus indent, is not rescanned forever.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// {default} and {choices} are replaced only when the row has them, otherwise the placeholder stays
// as written. {fps} is replaced in every row.
std::string help_of(const OptionRow& row) {
    std::string text = row.help;
    replace_all(text, "{min}", std::to_string(row.min));
    replace_all(text, "{max}", std::to_string(row.max));
    if (row.default_text) replace_all(text, "{default}", row.default_text());
    if (row.choices) replace_all(text, "{choices}", spoken_choices(row.choices));
    replace_all(text, "{fps}", default_frames_per_second());
    return text;
}

// Range gives "1-240" for --fps. ArgumentAndChoices joins the two with no separator:
// "FILE.avi|.mp4|.mkv".
std::string usage_value(const OptionRow& row) {
    switch (row.shown) {
        case Shown::Argument: return row.argument;
        case Shown::Range: return std::to_string(row.min) + "-" + std::to_string(row.max);
        case Shown::Choices: return row.choices;
        case Shown::ArgumentAndChoices: return std::string(row.argument) + row.choices;
    }
    // Reached only if `shown` holds a value outside the four cases.
    return row.argument;
}

}  // namespace

// Parses into a local CommandLine and copies it to `out` only on Run, so `out` is untouched on
// Help, Version or Error. The first failing argument stops the parse.
ParseResult parse_command_line(int argc, const char* const* argv, CommandLine& out,
                               std::string& error) {
    CommandLine parsed;
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Every argument must start with "--". A bare word is accepted only as the value following
        // a value option.
        if (arg.compare(0, 2, "--") != 0) {
            error = "unexpected argument '" + arg + "'";
            return ParseResult::Error;
        }
        std::string name = arg;
        std::optional<std::string> inline_value;
        // Splits at the first '=', so "--data=a=b" names the archive "a=b".
        size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            inline_value = arg.substr(equals + 1);
        }
        const OptionRow* option = nullptr;
        // Without a break the last matching row would win, which does not matter while names are
        // unique.
        for (const auto& candidate : option_table)
            if (name == candidate.name) option = &candidate;
        if (!option) {
            error = "unknown option '" + name + "'";
            return ParseResult::Error;
        }
        if (option->kind != Kind::Value) {
            // An empty inline value still counts, so "--window=" is refused too.
            if (inline_value) {
                error = "option '" + name + "' takes no value";
                return ParseResult::Error;
            }
            if (option->kind == Kind::Help) help = true;
            else if (option->kind == Kind::Version) version = true;
            else option->apply(parsed, *option, nullptr);
            continue;
        }
        std::string value;
        if (inline_value) {
            value = *inline_value;
        } else if (i + 1 < argc) {
            // The next argument is taken as it is, even one starting with "--": "--data --window"
            // names the archive "--window".
            value = argv[++i];
        } else {
            error = "option '" + name + "' needs a value";
            return ParseResult::Error;
        }
        if (!option->apply(parsed, *option, value.c_str())) {
            error = "bad value '" + value + "' for option '" + name + "'";
            // Only --capture-file uses this display, so the error names the accepted endings.
            if (option->shown == Shown::ArgumentAndChoices)
                error += ": the file's ending must be " + spoken_choices(option->choices);
            return ParseResult::Error;
        }
    }
    // Help wins over version when both are given, and both skip the checks between options below.
    if (help) return ParseResult::Help;
    if (version) return ParseResult::Version;
    // With no --archive-mode given, the mode counts as read, so --pack-only alone is an error.
    if (parsed.pack_only && parsed.archive_mode.value_or(DATAFILE_MODE_READ) != DATAFILE_MODE_WRITE) {
        error = "--pack-only needs --archive-mode write";
        return ParseResult::Error;
    }
    // Checked only when both are given. "--from 10 --until 10" fails.
    if (parsed.from_seconds && parsed.until_seconds && *parsed.until_seconds <= *parsed.from_seconds) {
        error = "--until must be later than --from";
        return ParseResult::Error;
    }
    // One without the other fails, so apply_before_dialog can read shots_every whenever shots_dir
    // is set.
    if (parsed.shots_dir.has_value() != parsed.shots_every.has_value()) {
        error = "--shots and --every go together";
        return ParseResult::Error;
    }
    // --capture-size and --supersample only have an effect on an off-screen render.
    if ((parsed.capture_width || parsed.supersample) && !parsed.capture && !parsed.capture_file && !parsed.shots_dir) {
        error = "--capture-size and --supersample need --capture, --capture-file or --shots";
        return ParseResult::Error;
    }
    if (parsed.shots_dir && parsed.capture_file) {
        error = "--shots cannot be combined with --capture-file";
        return ParseResult::Error;
    }
    if (parsed.capture_file && parsed.sync_client) {
        error = "--capture-file cannot be combined with --sync-client";
        return ParseResult::Error;
    }
    if (parsed.shots_dir && (parsed.capture || parsed.sync_client || parsed.pack_only)) {
        error = "--shots cannot be combined with --capture, --sync-client or --pack-only";
        return ParseResult::Error;
    }
    // Only fully checked options reach the caller.
    out = parsed;
    return ParseResult::Run;
}

// Fills in what the run needs before the dialog opens. pack_only and overlay are always
// overwritten, while the other fields change only when given. capture_height is read whenever
// capture_width is set, because --capture-size sets both together.
void apply_before_dialog(const CommandLine& o, Settings& s, RunOptions& run) {
    if (o.data_file_name) s.data_file_name = *o.data_file_name;
    if (o.archive_mode) run.archive_mode = *o.archive_mode;
    run.pack_only = o.pack_only;
    if (o.from_seconds) run.from_seconds = *o.from_seconds;
    if (o.until_seconds) run.until_seconds = *o.until_seconds;
    if (o.shots_dir) {
        run.shots_dir = *o.shots_dir;
        run.shots_every = *o.shots_every;
    }
    if (o.capture_file) run.capture_file = *o.capture_file;
    if (o.capture_fps) run.frames_per_second = *o.capture_fps;
    if (o.crf) run.crf = *o.crf;
    if (o.capture_width) {
        run.capture_width = *o.capture_width;
        run.capture_height = *o.capture_height;
    }
    if (o.supersample) run.supersample = *o.supersample;
    // Derived from the final archive mode, whether it came from the command line or from
    // RunOptions' default. Watching needs authoring and is turned off by --no-watch or
    // --pack-only.
    run.authoring = run.archive_mode != DATAFILE_MODE_READ;
    run.watch = run.authoring && !o.no_watch && !o.pack_only;
    if (o.stats_file) run.stats_file = *o.stats_file;
    run.overlay = o.overlay;
}

// Runs after the dialog, so options given on the command line override what the dialog chose.
// Capture and sync_client are only switched on here, except that --shots switches sync_client off.
void apply_after_dialog(const CommandLine& o, Settings& s) {
    if (o.width) s.width = *o.width;
    if (o.height) s.height = *o.height;
    if (o.fullscreen) {
        if (*o.fullscreen) s.video_flags |= SDL_FULLSCREEN_BIT;
        else s.video_flags &= ~SDL_FULLSCREEN_BIT;
    }
    if (o.aspect_num) s.aspect_num = *o.aspect_num;
    if (o.aspect_den) s.aspect_den = *o.aspect_den;
    // A test for presence, not for zero, so "--aa 0" still turns the dialog's anti-aliasing off.
    if (o.antialias_samples) s.antialias_samples = *o.antialias_samples;
    if (o.vsync) s.vsync = *o.vsync;
    if (o.capture || o.capture_file) s.capture = true;
    if (o.sync_client) s.sync_client = true;
    // Stills step the music frame by frame as a capture does, whatever the dialog chose.
    if (o.shots_dir) {
        s.capture = true;
        s.sync_client = false;
    }
}

// Built once. A joined row is inserted before the closing ']' of the text so far: "[--window]"
// becomes "[--window | --fullscreen]", and --shots and --every share "[--shots DIR --every
// SECONDS]". This relies on the text before it ending in ']', which every Alone row leaves.
const char* usage_line() {
    static const std::string line = [] {
        std::string out = "usage: zorvane";
        for (const OptionRow& row : option_table) {
            std::string option = row.name;
            if (row.kind == Kind::Value) option += " " + usage_value(row);
            if (row.joined == Joined::Alone) out += " [" + option + "]";
            else out.insert(out.size() - 1, (row.joined == Joined::OrPrevious ? " | " : " ") + option);
        }
        return out;
    }();
    return line.c_str();
}

// Built once. Uses row.argument rather than usage_value, so choices and ranges appear only through
// the help text's placeholders.
const char* help_text() {
    static const std::string text = [] {
        std::string out = "Zorvane: a real-time audiovisual presentation.\n"
                          "\n"
                          "Without options the setup dialog opens; its choices can be overridden here.\n"
                          "\n";
        // Two leading spaces plus a synopsis padded to 23 characters put every help text at column
        // 25. Continuation lines get this same indent. "--capture-size WxH" (18 characters) gets 5
        // spaces, and a synopsis of 23 or more gets one.
        const std::string indent(25, ' ');
        for (const OptionRow& row : option_table) {
            std::string synopsis = row.name;
            if (row.argument) synopsis += std::string(" ") + row.argument;
            std::string help = help_of(row);
            replace_all(help, "\n", "\n" + indent);
            out += "  " + synopsis + std::string(synopsis.size() < 23 ? 23 - synopsis.size() : 1, ' ') + help + "\n";
        }
        return out +
               "\n"
               "\n"
               "Keys: Escape quits, F1 shows frame times and what is on screen, F12 captures the mouse.\n"
               "With loose files and no editor: Space pauses and plays, Left and Right move one bar,\n"
               "Page Up and Page Down eight bars, Home goes to the start.\n"
               "\n"
               "ZORVANE_BATCH=1 shows no windows: message boxes go to standard error and answer OK.\n";
    }();
    return text.c_str();
}

// Help and version print to standard output and exit with 0. An error falls through to
// exit_with_usage_error, which exits with 2, so no path returns without options.
CommandLine parse_command_line_or_exit(int argc, const char* const* argv) {
    CommandLine options;
    std::string error;
    switch (parse_command_line(argc, argv, options, error)) {
        case ParseResult::Run: return options;
        case ParseResult::Help:
            printf("%s\n\n%s", usage_line(), help_text());
            exit(0);
        case ParseResult::Version:
            printf("zorvane %s\n", ZORVANE_VERSION);
            exit(0);
        case ParseResult::Error: break;
    }
    exit_with_usage_error(error);
}

void exit_with_usage_error(const std::string& error) {
    // Flushed first, so output already written to standard output comes before the error when both
    // go to the same place.
    fflush(stdout);
    fprintf(stderr, "zorvane: %s\n%s\n", error.c_str(), usage_line());
    exit(2);
}
