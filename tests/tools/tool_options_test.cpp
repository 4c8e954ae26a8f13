// The tools' option tables: the reader they share, and the README against the usage texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "editor_options.h"
#include "tool_options.h"

namespace {

// Options the table below sets: a flag and a value option limited to 1 or 2.
struct Picked {
    bool loud = false;
    int level = 0;
};

// Each row is the option's name, the label of its value (nullptr for a flag that takes none) and a
// handler that returns "" on success or the problem text.
const ToolOption<Picked> picked_options[] = {
    {"--loud", nullptr, [](Picked& p, const char*) -> std::string { p.loud = true; return ""; }},
    {"--level", "N",
     [](Picked& p, const char* v) -> std::string {
         // Any value other than exactly "1" or "2" is refused, so v[0] below is always a digit.
         if (std::string(v) != "1" && std::string(v) != "2") return "one or two";
         p.level = v[0] - '0';
         return "";
     }},
};

// The reader's verdict together with what the handlers and the callback collected.
struct Reading {
    OptionsRead read;
    Picked picked;
    std::vector<std::string> others;
};

// The argv pointers point into args, which lives until read returns; others keeps copies.
Reading read(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    Reading r;
    // Reading starts at index 1, past the program name. Arguments that are not options go to the
    // callback: "stop" ends the reading, anything starting with "--" is refused, and the rest are
    // taken.
    r.read = read_tool_options(static_cast<int>(argv.size()), argv.data(), 1, picked_options, r.picked, [&](int i) {
        r.others.push_back(argv[i]);
        if (r.others.back() == "stop") return OtherArgument::Stop;
        return r.others.back().compare(0, 2, "--") == 0 ? OtherArgument::Refused : OtherArgument::Taken;
    });
    return r;
}

TEST(ToolOptions, ReaderTakesOptionsAndValuesAndStopsAtTheFirstProblem) {
    Reading r = read({"cmd", "a", "--level", "2", "--loud", "b", "--level", "1"});
    EXPECT_EQ(r.read.kind, OptionsRead::Done);
    EXPECT_TRUE(r.picked.loud);
    EXPECT_EQ(r.picked.level, 1);  // the last one wins
    EXPECT_EQ(r.others, (std::vector<std::string>{"a", "b"}));

    // A value is the next argument whatever it looks like: it is not read as an option too.
    r = read({"cmd", "--level", "--loud"});
    // --loud is taken as the value of --level and refused by its handler, so the flag is never
    // set.
    EXPECT_EQ(r.read.kind, OptionsRead::BadValue);
    EXPECT_EQ(r.read.argument, "--level");
    EXPECT_EQ(r.read.value, "--loud");
    EXPECT_EQ(r.read.problem, "one or two");
    EXPECT_FALSE(r.picked.loud);

    r = read({"cmd", "--loud", "--level"});
    EXPECT_EQ(r.read.kind, OptionsRead::MissingValue);
    // The index points at --level, the option left without a value.
    EXPECT_EQ(r.read.index, 2);

    r = read({"cmd", "a", "--nope", "b"});
    EXPECT_EQ(r.read.kind, OptionsRead::Refused);
    EXPECT_EQ(r.read.argument, "--nope");
    // The refused argument reaches the callback before being refused, so it is in others too.
    EXPECT_EQ(r.others, (std::vector<std::string>{"a", "--nope"}));

    r = read({"cmd", "stop", "--nope"});
    EXPECT_EQ(r.read.kind, OptionsRead::Stopped);
    // The index is that of the argument that stopped the reading.
    EXPECT_EQ(r.read.index, 1);
}

TEST(ToolOptions, EditorTakesItsControllerOptions) {
    auto editor = [](std::vector<std::string> args, EditorOptions& options) {
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        return read_editor_options(static_cast<int>(argv.size()), argv.data(), options);
    };
    EditorOptions options;
    // -1 means everything was read and the program goes on; a bad option gives 2, the exit code.
    EXPECT_EQ(editor({"zorvane-editor", "--midi", "--osc-port", "9000", "--osc-host", "0.0.0.0"}, options), -1);
    EXPECT_TRUE(options.midi && options.osc_port == 9000 && options.osc_host == "0.0.0.0");
    // 0 is how the options say "no OSC": it cannot be asked for.
    testing::internal::CaptureStderr();
    EXPECT_EQ(editor({"zorvane-editor", "--osc-port", "0"}, options), 2);
    EXPECT_EQ(editor({"zorvane-editor", "--osc-port", "65536"}, options), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bad OSC port '65536' (1..65535)"), std::string::npos);
}

// Collects the lines between the given "## " heading and the next one, without the headings; a
// heading that is not there gives an empty string.
std::string readme_section(const std::string& heading) {
    std::ifstream in(ZORVANE_SOURCE_DIR "/README.md");
    std::string section;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 3, "## ") == 0) inside = line == heading;
        else if (inside) section += line + "\n";
    }
    return section;
}

TEST(ToolOptions, ReadmeNamesTheEditorsOptionsAsItsUsageDoes) {
    const std::string readme = readme_section("## Editing the show live");
    ASSERT_FALSE(readme.empty());
    const std::string usage = editor_usage();
    for (const ToolOption<EditorOptions>& row : editor_options) {
        // The option as the usage prints it: its name, then its value label if it has one.
        const std::string shown = std::string(row.name) + (row.argument ? std::string(" ") + row.argument : "");
        EXPECT_NE(usage.find("[" + shown + "]"), std::string::npos) << shown;
        EXPECT_NE(readme.find("`" + shown + "`"), std::string::npos) << shown;
    }
}

TEST(ToolOptions, ReadmeTableShowsEachCommandsOptionsAsItsUsageDoes) {
    const std::string readme = readme_section("## zorvane-tool");
    ASSERT_FALSE(readme.empty());
    const std::pair<const char*, std::string> commands[] = {
        {"track plot", track_plot_arguments()},
        {"sync client", sync_client_arguments()},
        {"scene info", scene_info_arguments()},
        {"scene render", scene_render_arguments()},
    };
    for (const auto& [name, arguments] : commands) {
        // The README table cell for the command: the name and its argument text in code quotes
        // between cell bars.
        const std::string row = std::string("| `") + name + " " + arguments + "` |";
        EXPECT_NE(readme.find(row), std::string::npos) << row;
    }
}

}  // namespace
