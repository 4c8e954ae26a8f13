// zorvane-editor's command line: its options and their defaults, one table row each, from which
// both the reading and the usage text come.
#pragma once

#include <string>

#include "tool_options.h"
#include "util/music/music.h"
#include "util/sync/protocol.h"
#include "util/sync/sync.h"

struct EditorOptions {
    long port = SYNC_EDITOR_PORT;
    std::string base = Music::SYNC_BASE_PATH;
    double bpm = SOUNDTRACK_BPM;
    std::string script_file;  // empty: the screen
    // Live controllers: OSC on this UDP port (0: no OSC) at this address (empty: loopback
    // only), and MIDI through the ALSA sequencer.
    long osc_port = 0;
    std::string osc_host;
    bool midi = false;
    bool midi_7bit = false;  // no 14-bit pairs of controllers N and N+32
};

extern const ToolOption<EditorOptions> editor_options[8];

// What --help prints, and a usage error after its first line.
std::string editor_usage();

// Reads the command line into `options`: -1 to go on, or the exit code after --help or a usage
// error (on standard error).
int read_editor_options(int argc, char** argv, EditorOptions& options);

// Prints "zorvane-editor: <problem>" and the usage on standard error; returns 2.
int editor_usage_error(const std::string& problem);
