// zorvane-editor: the show's sync editor, a terminal tracker the demo connects to with
// --sync-client. See README.md, "Editing the show live"; its options are in editor_options.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor_options.h"
#include "platform/clock.h"
#include "screen.h"
#include "script.h"
#include "session.h"

// main reads options, then either parses a whole script and runs it against the session, or opens
// the terminal screen; every early failure returns 2 for a usage or file problem and 1 when the
// port cannot be listened on.
int main(int argc, char** argv) {
    line_buffer_standard_output();
    EditorOptions options;
    const int exit_code = read_editor_options(argc, argv, options);
    // read_editor_options gives -1 to go on, otherwise 0 after --help or 2 after a usage error.
    if (exit_code >= 0) return exit_code;
    const std::string& script_file = options.script_file;

    std::vector<ScriptAction> actions;
    if (!script_file.empty()) {
        // A folder opens like a file and reads as nothing: it would run no action at all.
        struct stat info;
        // If stat itself fails, the ifstream below fails too and reports errno, so only a path
        // that exists but is not a regular file is caught here.
        if (stat(script_file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            fprintf(stderr, "zorvane-editor: cannot read %s: %s\n", script_file.c_str(),
                    S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
            return 2;
        }
        std::ifstream in(script_file, std::ios::binary);
        if (!in) {
            fprintf(stderr, "zorvane-editor: cannot read %s: %s\n", script_file.c_str(), strerror(errno));
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        // The script is parsed in full before anything listens, so a bad script exits with 2 and
        // opens no port.
        if (!parse_script(text.str(), actions, error)) {
            fprintf(stderr, "zorvane-editor: %s: %s\n", script_file.c_str(), error.c_str());
            return 2;
        }
    } else if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        return editor_usage_error("the screen needs a terminal; use --script FILE without one");
    }

    EditorSession session(options.base, options.bpm);
    // The cast keeps the value: --port was checked to lie within 0..65535.
    if (!session.listen(static_cast<uint16_t>(options.port))) {
        fprintf(stderr, "zorvane-editor: cannot listen on port %ld: %s\n", options.port, strerror(errno));
        return 1;
    }
    // A control input that cannot open is said once; the editor is whole without it.
    std::string inputs, why;
    if (options.osc_port > 0) {
        if (session.desk().open_osc(options.osc_host, static_cast<uint16_t>(options.osc_port), why))
            inputs += "OSC on UDP port " + std::to_string(session.desk().osc_port());
        else
            inputs += "no OSC input: " + why;
    }
    // --midi-7bit alone also opens MIDI; open_midi's second argument is then false, so no 14-bit
    // pairs are joined.
    if (options.midi || options.midi_7bit) {
        if (!inputs.empty()) inputs += "; ";
        if (session.desk().open_midi(why, !options.midi_7bit))
            inputs += "MIDI port " + session.desk().midi_port() + " (aconnect a controller to zorvane-editor)";
        else
            inputs += "no MIDI input: " + why;
    }
    // In script mode the inputs report goes to standard error, keeping standard output for event
    // lines; the screen gets it as its first message instead.
    if (!inputs.empty() && !script_file.empty()) fprintf(stderr, "zorvane-editor: %s\n", inputs.c_str());
    if (!script_file.empty()) {
        // Each event is printed and flushed at once, so a program reading the pipe sees it without
        // waiting for a buffer to fill.
        session.on_event = [](const std::string& line) {
            printf("%s\n", line.c_str());
            fflush(stdout);
        };
        // The first line printed is the port actually bound, which a reader needs when --port 0
        // picked one.
        printf("listening %u\n", static_cast<unsigned>(session.port()));
        fflush(stdout);
        session.load_base_folder();
        // run_script's result becomes the exit code.
        return run_script(session, actions, stdout);
    }
    return run_screen(session, options.bpm, inputs);
}
