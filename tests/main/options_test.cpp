/*
 * Tests the command-line parser and the two steps that apply its result. apply_before_dialog sets
 * the run options and the data file name, and apply_after_dialog sets the display settings, so
 * tests call them in that order and check each setting only after the step that owns it. Error
 * cases build an argv by hand with the program name first and expect ParseResult::Error with some
 * text in the error. The last tests check that the option list in help_text matches the README's
 * command-line table entry for entry, and how help, version and usage errors end a run.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>
#include <vector>

#include "main/options.h"
#include "util/data/data.h"

namespace {

// Puts "zorvane" in front as argv[0], so the parser sees the arguments as main would receive them.
ParseResult parse(std::initializer_list<const char*> args, CommandLine& out, std::string& error) {
    std::vector<const char*> argv = {"zorvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parse_command_line(static_cast<int>(argv.size()), argv.data(), out, error);
}

// A result other than Run is recorded as a non-fatal failure carrying the error text, and whatever
// was filled is still returned, so the calling test goes on.
CommandLine parse_ok(std::initializer_list<const char*> args) {
    CommandLine out;
    std::string error;
    EXPECT_EQ(parse(args, out, error), ParseResult::Run) << error;
    return out;
}

// With no arguments the defaults stand: width -1 for an unset size, only the full-screen flag, the
// archive read in read mode, and a negative end time for a run with no limit.
TEST(CommandLine, NoArgumentsChangesNothing) {
    Settings s;
    RunOptions run;
    CommandLine o = parse_ok({});
    apply_before_dialog(o, s, run);
    apply_after_dialog(o, s);
    EXPECT_EQ(s.width, -1);
    EXPECT_EQ(s.video_flags, SDL_FULLSCREEN_BIT);
    EXPECT_EQ(s.data_file_name, "data.zqf");
    EXPECT_EQ(run.archive_mode, DATAFILE_MODE_READ);
    EXPECT_LT(run.until_seconds, 0);
    EXPECT_FALSE(o.no_dialog);
}

TEST(CommandLine, EveryOptionReachesItsSetting) {
    CommandLine o = parse_ok({"--no-dialog", "--size", "320x180", "--window", "--aspect=4:3",
                              "--aa", "8", "--vsync", "0", "--capture", "--sync-client",
                              "--archive-mode", "write", "--data", "other.zqf", "--pack-only",
                              "--from", "12.5", "--until=30"});
    Settings s;
    // The extra bit 0x2 shows that --window clears only the full-screen bit and leaves other flags
    // as they were.
    s.video_flags = SDL_FULLSCREEN_BIT | 0x2;
    RunOptions run;
    apply_before_dialog(o, s, run);
    EXPECT_EQ(s.data_file_name, "other.zqf");
    EXPECT_EQ(run.archive_mode, DATAFILE_MODE_WRITE);
    EXPECT_TRUE(run.pack_only);
    EXPECT_DOUBLE_EQ(run.from_seconds, 12.5);
    EXPECT_DOUBLE_EQ(run.until_seconds, 30.0);
    // Display options wait until after the dialog.
    EXPECT_EQ(s.width, -1);
    apply_after_dialog(o, s);
    EXPECT_TRUE(o.no_dialog);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 180);
    EXPECT_EQ(s.video_flags, 0x2u);  // --window clears only the full-screen bit
    EXPECT_EQ(s.aspect_num, 4);
    EXPECT_EQ(s.aspect_den, 3);
    EXPECT_EQ(s.antialias_samples, 8);
    EXPECT_EQ(s.vsync, 0);
    EXPECT_TRUE(s.capture);
    EXPECT_TRUE(s.sync_client);
}

// Loose files turn on authoring and watching, and --no-watch turns watching off; write mode
// watches unless --pack-only is given; the default read mode turns all three off.
TEST(CommandLine, LooseFilesAreWatchedUnlessTurnedOff) {
    auto run_of = [](std::initializer_list<const char*> args) {
        Settings s;
        RunOptions run;
        apply_before_dialog(parse_ok(args), s, run);
        return run;
    };
    RunOptions run = run_of({"--archive-mode", "loose", "--stats", "frames.csv", "--overlay"});
    EXPECT_TRUE(run.authoring);
    EXPECT_TRUE(run.watch);
    EXPECT_EQ(run.stats_file, "frames.csv");
    EXPECT_TRUE(run.overlay);
    EXPECT_FALSE(run_of({"--archive-mode", "loose", "--no-watch"}).watch);
    EXPECT_TRUE(run_of({"--archive-mode", "write"}).watch);
    EXPECT_FALSE(run_of({"--archive-mode", "write", "--pack-only"}).watch);
    run = run_of({});  // the archive: nothing to watch, and the keys leave the music alone
    EXPECT_FALSE(run.authoring);
    EXPECT_FALSE(run.watch);
    EXPECT_FALSE(run.overlay);
}

// Starting from flags 0, --window then --fullscreen leaves the full-screen bit set; "--aa 0" after
// "--aa 16" gives 0 samples.
TEST(CommandLine, LastRepeatedValueWins) {
    Settings s;
    s.video_flags = 0;
    RunOptions run;
    CommandLine o = parse_ok({"--window", "--fullscreen", "--size=10x10", "--size", "20x30",
                              "--archive-mode", "loose", "--aspect", "16:10", "--aa", "16",
                              "--aa", "0"});
    apply_before_dialog(o, s, run);
    apply_after_dialog(o, s);
    EXPECT_EQ(s.video_flags, SDL_FULLSCREEN_BIT);
    EXPECT_EQ(s.width, 20);
    EXPECT_EQ(s.height, 30);
    EXPECT_EQ(run.archive_mode, DATAFILE_MODE_NONE);
    EXPECT_EQ(s.aspect_num, 16);
    EXPECT_EQ(s.aspect_den, 10);
    EXPECT_EQ(s.antialias_samples, 0);
}

// Each side must be 1 to 16384, written as digits, a lowercase x and digits, with no sign, space
// or trailing text; a number too large for any integer is refused as well.
TEST(CommandLine, SizeLimits) {
    parse_ok({"--size", "1x1"});
    parse_ok({"--size", "16384x16384"});
    CommandLine o;
    std::string error;
    for (const char* bad : {"0x10", "10x0", "16385x10", "10x16385", "10", "x10", "10x", "-5x10",
                            "10x10x", " 10x10", "10X10", "99999999999x1"}) {
        EXPECT_EQ(parse({"--size", bad}, o, error), ParseResult::Error) << bad;
        EXPECT_NE(error.find("--size"), std::string::npos);
    }
}

TEST(CommandLine, BadValuesAndArgumentsAreErrors) {
    CommandLine o;
    std::string error;
    const std::vector<std::vector<const char*>> bad = {
        {"positional"},   {"--bogus"},        {"--from", "-0.5"},  {"--from", "abc"},
        {"--until", "0"}, {"--until", "-1"},  {"--until", "nan"},  {"--until", "inf"},
        {"--aa", "6"},    {"--aa", "32"},     {"--vsync", "2"},    {"--aspect", "5:4"},
        {"--data="},      {"--archive-mode", "pack"}, {"--window=1"}, {"--size"},
        {"--pack-only"},  {"--pack-only", "--archive-mode", "read"}, {"-x"},
        // Only plain decimals: the C library would read these as 16 s, infinity or a huge value.
        {"--from", "0x10"}, {"--from", "infinity"}, {"--until", "1e999"}, {"--from", " 5"},
        {"--every", "0x1p0"}, {"--aa", "0x4"},
    };
    // o and error are shared across cases, so only a non-empty error is checked, not its wording.
    for (const auto& args : bad) {
        std::vector<const char*> argv = {"zorvane"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data(), o, error),
                  ParseResult::Error)
            << args[0];
        EXPECT_FALSE(error.empty());
    }
    parse_ok({"--from", "0"});
    // A plain decimal may carry an exponent: "1.5e1" reads as 15 seconds, while the hex and
    // infinity forms above are refused.
    EXPECT_EQ(parse_ok({"--from", "1.5e1"}).from_seconds, 15.0);
    // --pack-only needs write mode, and the order of the two options does not matter.
    parse_ok({"--pack-only", "--archive-mode", "write"});
    parse_ok({"--archive-mode=write", "--pack-only"});
}

// --shots with --every turns capture on and the sync client off after the dialog, even over what
// the dialog had set; the refused cases show that each of the pair needs the other, --every must
// be above 0 and at most 3600, and the stills cannot be combined with --capture, --sync-client or
// --pack-only.
TEST(CommandLine, StillsStepTheMusicAsACaptureDoesWithoutTheEditor) {
    CommandLine o = parse_ok({"--shots", "out/stills", "--every=2.5", "--from", "10"});
    Settings s;
    s.sync_client = true;  // as a dialog may have left it
    s.capture = false;
    RunOptions run;
    apply_before_dialog(o, s, run);
    EXPECT_EQ(run.shots_dir, "out/stills");
    EXPECT_DOUBLE_EQ(run.shots_every, 2.5);
    apply_after_dialog(o, s);
    EXPECT_TRUE(s.capture);
    EXPECT_FALSE(s.sync_client);

    std::string error;
    const std::vector<std::vector<const char*>> bad = {
        {"--shots", "dir"},          {"--every", "1"},
        {"--shots", "dir", "--every", "0"}, {"--shots", "dir", "--every", "-1"},
        {"--shots", "dir", "--every", "3601"}, {"--shots=", "--every", "1"},
        {"--shots", "dir", "--every", "1", "--capture"},
        {"--shots", "dir", "--every", "1", "--sync-client"},
        {"--shots", "dir", "--every", "1", "--archive-mode", "write", "--pack-only"},
    };
    for (const auto& args : bad) {
        std::vector<const char*> argv = {"zorvane"};
        argv.insert(argv.end(), args.begin(), args.end());
        CommandLine unused;
        EXPECT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data(), unused, error), ParseResult::Error)
            << args.size() << " arguments from " << args[0];
    }
}

// The capture file's ending is checked without regard to case ("show.MP4" passes), a bare ".mp4"
// or a name with no ending is refused, --fps runs 1 to 240 with a default of 30, and --crf runs 1
// to 51.
TEST(CommandLine, CaptureFileTurnsCaptureOnAndItsEndingIsChecked) {
    CommandLine o = parse_ok({"--capture-file", "show.MP4", "--fps", "60", "--crf", "1"});
    Settings s;
    s.capture = false;
    RunOptions run;
    apply_before_dialog(o, s, run);
    apply_after_dialog(o, s);
    EXPECT_TRUE(s.capture);
    EXPECT_EQ(run.capture_file, "show.MP4");
    EXPECT_EQ(run.frames_per_second, 60);
    EXPECT_EQ(run.crf, 1);
    EXPECT_EQ(RunOptions().frames_per_second, 30);
    // run is reused, so only the fields this second call sets are checked.
    apply_before_dialog(parse_ok({"--capture", "--capture-size", "3840x2160", "--supersample", "4"}), s, run);
    EXPECT_EQ(run.capture_width, 3840);
    EXPECT_EQ(run.capture_height, 2160);
    EXPECT_EQ(run.supersample, 4);

    // --capture-size and --supersample are refused without --capture, and a supersample of 5 is
    // refused even with it.
    std::string error;
    const std::vector<std::vector<const char*>> bad = {
        {"--capture-file", "show.mov"}, {"--capture-file", ".mp4"}, {"--capture-file", "mkv"},
        {"--fps", "0"}, {"--fps", "241"}, {"--crf", "0"}, {"--crf", "52"},
        {"--capture-file", "a.avi", "--shots", "dir", "--every", "1"},
        {"--capture-file", "a.avi", "--sync-client"},
        {"--capture-size", "3840x2160"}, {"--capture", "--capture-size", "0x100"},
        {"--capture", "--supersample", "5"}, {"--supersample", "2"},
    };
    for (const auto& args : bad) {
        std::vector<const char*> argv = {"zorvane"};
        argv.insert(argv.end(), args.begin(), args.end());
        CommandLine unused;
        EXPECT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data(), unused, error), ParseResult::Error)
            << args[0] << " " << args[1];
    }
}

// Each option as (synopsis, text), in order: from --help, whose continuation lines are joined,
// and from the README's table, whose cells drop their code marks and escaped bars.
using OptionDocs = std::vector<std::pair<std::string, std::string>>;

// Reads the help text until the first blank line after an option. An option line starts with two
// spaces and "--", the synopsis sits in columns 2 to 24, and the text starts at column 25. For "
// --fps N" padded with spaces, end is 8, so substr(2, 7) gives "--fps N". Lines indented by 25
// spaces are joined to the previous option's text with one space.
OptionDocs options_in_help() {
    OptionDocs out;
    std::istringstream help(help_text());
    for (std::string line; std::getline(help, line) && !(line.empty() && !out.empty());) {
        if (line.rfind("  --", 0) == 0) {
            const size_t end = line.find_last_not_of(' ', 24);
            out.emplace_back(line.substr(2, end - 1), line.size() > 25 ? line.substr(25) : "");
        } else if (!out.empty() && line.rfind(std::string(25, ' '), 0) == 0) {
            out.back().second += " " + line.substr(25);
        }
    }
    return out;
}

// Drops every backtick and the backslash in front of an escaped bar, keeps the bar itself, then
// trims spaces at both ends; a cell made only of spaces comes out empty.
std::string plain_cell(std::string cell) {
    std::string out;
    for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '`') continue;
        if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '|') continue;
        out += cell[i];
    }
    const size_t first = out.find_first_not_of(' '), last = out.find_last_not_of(' ');
    return first == std::string::npos ? "" : out.substr(first, last - first + 1);
}

// Each "## " heading turns the section on or off. The table starts at its header row, skips "|---"
// separator rows, reads rows starting with "| `--", and stops at any other line.
OptionDocs options_in_readme() {
    std::ifstream readme(ZORVANE_SOURCE_DIR "/README.md");
    OptionDocs out;
    bool in_section = false, in_table = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("## ", 0) == 0) in_section = line == "## Command line";
        if (!in_section) continue;
        if (line == "| option | effect |") in_table = true;
        else if (in_table && line.rfind("| `--", 0) == 0) {
            // The search starts past the opening bar at 0, so line[bar - 1] is always inside the
            // line.
            size_t bar = 2;  // the cell border after the synopsis: the first bar not escaped
            while ((bar = line.find('|', bar)) != std::string::npos && line[bar - 1] == '\\') ++bar;
            if (bar == std::string::npos) {
                ADD_FAILURE() << "no second cell: " << line;
                break;
            }
            // The second cell runs from just after the border to one character before the end,
            // which drops the row's closing bar before trimming.
            out.emplace_back(plain_cell(line.substr(1, bar - 1)), plain_cell(line.substr(bar + 1, line.size() - bar - 2)));
        } else if (in_table && line.rfind("|---", 0) != 0) break;
    }
    return out;
}

// The 26 options are compared in order, so the README must list them in the order help prints
// them; help[9] is pinned so that the joining of continuation lines is checked against known text.
TEST(CommandLine, ReadmeTableSaysWhatHelpSays) {
    const OptionDocs help = options_in_help();
    ASSERT_EQ(help.size(), 26u);
    EXPECT_EQ(help[9], OptionDocs::value_type("--fps N", "frames per second of a capture or of stills (1 to 240, default 30)"));
    const OptionDocs readme = options_in_readme();
    ASSERT_EQ(readme.size(), help.size());
    for (size_t i = 0; i < help.size(); ++i) EXPECT_EQ(readme[i], help[i]) << "option " << i;
}

TEST(CommandLine, HelpAndVersion) {
    CommandLine o;
    std::string error;
    // Help and version are returned whatever else is given, and --version still wins when it
    // follows a valid --size.
    EXPECT_EQ(parse({"--help"}, o, error), ParseResult::Help);
    EXPECT_EQ(parse({"--size", "5x5", "--version"}, o, error), ParseResult::Version);
}

// A usage error exits with code 2 and prints the usage on standard error; --help exits with 0.
TEST(CommandLineDeathTest, UsageErrorsExitTwoWithUsageOnStderr) {
    const char* argv[] = {"zorvane", "--until", "0"};
    EXPECT_EXIT(parse_command_line_or_exit(3, argv), ::testing::ExitedWithCode(2),
                "usage: zorvane");
    const char* help[] = {"zorvane", "--help"};
    EXPECT_EXIT(parse_command_line_or_exit(2, help), ::testing::ExitedWithCode(0), "");
}

}  // namespace
