/*
 * Defines zorvane-editor's command line as a table of eight rows, each with an option name, a
 * value placeholder (none for a flag), a setter that writes into EditorOptions and returns an
 * error text or an empty string, a help line, and for some a function that gives the default shown
 * in it. read_editor_options passes the table to read_tool_options and turns how the reading ended
 * into an exit code: -1 to go on, 0 after --help, 2 after a usage error. editor_usage builds both
 * the synopsis and the help from the same table, so a new row changes reading and usage together.
 */
#include "editor_options.h"

#include <cstdio>

#include "platform/numbers.h"

// The array's size must match the rows listed; flags have a null value name and a setter that
// ignores its argument.
const ToolOption<EditorOptions> editor_options[8] = {
    {"--port", "P",
     [](EditorOptions& o, const char* v) -> std::string {
         long long number = 0;
         // 0 is accepted here: the help line gives it as "any free port", which the session's
         // listen then picks.
         if (!parse_decimal_integer(v, 0, 65535, number)) return "bad port '" + std::string(v) + "'";
         o.port = static_cast<long>(number);
         return "";
     },
     "listen for the demo on local port P (default {default}; 0: any free port)",
     [] { return std::to_string(EditorOptions().port); }},
    {"--base", "DIR",
     [](EditorOptions& o, const char* v) -> std::string {
         o.base = v;
         // The value is stored first and an empty string is refused afterwards, so "--base ''" is
         // a usage error rather than the current folder.
         return o.base.empty() ? "empty --base" : "";
     },
     "folder of the track files (default {default})", [] { return EditorOptions().base; }},
    {"--bpm", "B",
     [](EditorOptions& o, const char* v) -> std::string {
         // A tempo of zero or below is refused along with text that does not parse, because the
         // screen divides rows by the tempo to show seconds.
         if (!parse_decimal_double(v, o.bpm) || o.bpm <= 0) return "bad tempo '" + std::string(v) + "'";
         return "";
     },
     "beats a minute, for the time shown (default {default})",
     [] {
         char text[32];
         // "%g" drops trailing zeros, so a default of 120.0 prints as "120" in the help.
         snprintf(text, sizeof text, "%g", EditorOptions().bpm);
         return std::string(text);
     }},
    {"--script", "FILE",
     [](EditorOptions& o, const char* v) -> std::string {
         o.script_file = v;
         return "";
     },
     "run the actions of FILE instead of the screen (see README.md)"},
    {"--osc-port", "P",
     [](EditorOptions& o, const char* v) -> std::string {
         long long number = 0;
         // Unlike --port, 0 is refused: an osc_port of 0 is how EditorOptions says there is no
         // OSC, so it cannot also ask for a free port.
         if (!parse_decimal_integer(v, 1, 65535, number)) return "bad OSC port '" + std::string(v) + "' (1..65535)";
         o.osc_port = static_cast<long>(number);
         return "";
     },
     "take OSC controller messages on UDP port P (default: no OSC)"},
    {"--osc-host", "H",
     [](EditorOptions& o, const char* v) -> std::string {
         o.osc_host = v;
         return o.osc_host.empty() ? "empty --osc-host" : "";
     },
     "listen for OSC at address H (0.0.0.0: every interface; default: this machine only)"},
    {"--midi", nullptr,
     [](EditorOptions& o, const char*) -> std::string {
         // A flag: its value argument is never read.
         o.midi = true;
         return "";
     },
     "take MIDI controllers through the ALSA sequencer (port zorvane-editor:0)"},
    {"--midi-7bit", nullptr,
     [](EditorOptions& o, const char*) -> std::string {
         o.midi_7bit = true;
         return "";
     },
     "MIDI controllers 32 to 63 are controls of their own, never the fine half of 0 to 31 (boxes whose buttons send them)"},
};

std::string editor_usage() {
    // The first line is the synopsis from the table, then one help entry per row.
    return "usage: zorvane-editor " + tool_option_synopsis(editor_options) + "\n" + tool_option_help(editor_options);
}

int editor_usage_error(const std::string& problem) {
    fprintf(stderr, "zorvane-editor: %s\n%s", problem.c_str(), editor_usage().c_str());
    // 2 is the exit code of every usage error; callers return it directly.
    return 2;
}

int read_editor_options(int argc, char** argv, EditorOptions& options) {
    // Reading starts at argv[1], past the program name. An argument that is no option in the table
    // is handed to the lambda: "--help" stops the reading, anything else is refused.
    const OptionsRead read = read_tool_options(argc, argv, 1, editor_options, options, [&](int i) {
        return std::string(argv[i]) == "--help" ? OtherArgument::Stop : OtherArgument::Refused;
    });
    switch (read.kind) {
    // Done means every argument was read: -1 tells main to go on.
    case OptionsRead::Done: return -1;
    case OptionsRead::Stopped: fputs(editor_usage().c_str(), stdout); return 0;
    case OptionsRead::BadValue: return editor_usage_error(read.problem);
    // A missing value falls through to the message after the switch, which names the option that
    // needed one.
    case OptionsRead::MissingValue: break;
    case OptionsRead::Refused: return editor_usage_error("unknown option '" + read.argument + "'");
    }
    return editor_usage_error("'" + read.argument + "' is not an option that stands alone");
}
