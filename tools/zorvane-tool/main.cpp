// zorvane-tool: the authors' inspection and build tool. It links the engine itself, runs in
// batch mode, prints results to standard output and reports failures with the engine's own
// fatal messages (exit 1). Usage errors exit 2; errors of the tool itself print one line on
// standard error and exit 1.
#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "main/extensions.h"
#include "main/setup_dialog.h"
#include "main/startup.h"
#include "platform/clock.h"

namespace {

// A row of the command table: a one- or two-word name matched against argv[1] and argv[2], and
// bounds on the number of arguments after those words, with 1 << 20 as the upper bound for
// list-taking commands. run receives only those arguments, so its argv[0] is the first word after
// the command.
struct Subcommand {
    const char* name;
    std::string arguments;
    const char* summary;
    int min_args, max_args;
    int (*run)(int argc, char** argv);
};

// The resolutions the setup dialog offers on this display, small to large; the one it
// preselects is marked.
int run_modes(int, char**) {
    // Video is started before SDL_ListModes can ask the display anything, and both ways out of
    // this function call SDL_Quit.
    init_sdl_video();
    Settings settings;
    SetupDialog dialog(settings);
    if (!dialog.init(SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_HWSURFACE))) {
        fprintf(stderr, "zorvane-tool: the display offers no full-screen mode\n");
        SDL_Quit();
        return 1;
    }
    const auto& items = dialog.combo_items(ID_RESOLUTION);
    // Only the row whose index equals the dialog's preselected index gets " (default)"; the cast
    // lets the size_t index be compared with the int selection.
    for (size_t i = 0; i < items.size(); ++i)
        printf("%s%s\n", items[i].c_str(),
               static_cast<int>(i) == dialog.combo_selection(ID_RESOLUTION) ? " (default)" : "");
    SDL_Quit();
    return 0;
}

// The required extensions this driver lacks, one a line; none printed when all are there.
int run_extensions(int, char**) {
    // missing_required_extensions is asked after a context is current, so the window comes first.
    open_tool_gl_context();
    for (const auto& name : missing_required_extensions()) printf("%s\n", name.c_str());
    SDL_Quit();
    return 0;
}

// Built on first use: the arguments of the commands with options come from their tables.
const std::vector<Subcommand>& subcommands() {
    // As a function-local static, the list is built on the first call, so the option-table
    // functions such as track_plot_arguments run then rather than during static initialisation;
    // its order is the order help prints.
    static const std::vector<Subcommand> list = {
        {"modes", "", "list the resolutions the setup dialog offers", 0, 0, run_modes},
        {"extensions", "", "list the required OpenGL extensions the driver lacks", 0, 0,
         run_extensions},
        {"archive list", "FILE", "one line per entry: <size><TAB><name>", 1, 1, run_archive_list},
        {"archive extract", "FILE DIR", "write every entry to DIR/<name>", 2, 2, run_archive_extract},
        {"archive pack", "OUT PATH...", "pack files and folders into a new archive", 2, 1 << 20,
         run_archive_pack},
        {"archive verify", "FILE", "check a whole archive and print its sizes", 1, 1,
         run_archive_verify},
        {"huff compress", "IN OUT", "compress a file into one raw Huffman block", 2, 2,
         run_huff_compress},
        {"huff decompress", "IN OUT", "expand one raw Huffman block", 2, 2, run_huff_decompress},
        {"track dump", "FILE", "one line per key: <row> <value> <interpolation>", 1, 1, run_track_dump},
        {"track make", "OUT", "a track file from such lines on standard input", 1, 1, run_track_make},
        {"track eval", "FILE ROW...", "the track's value at each row", 2, 1 << 20, run_track_eval},
        {"track thin", "TAKE TOLERANCE", "a take's keys, thinned to TOLERANCE (or 'default'), as track make reads them",
         2, 2, run_track_thin},
        {"track plot", track_plot_arguments(), "the named tracks (or all) over music time as SVG", 1,
         1 << 20, run_track_plot},
        {"stats plot", "FILE OUT.svg", "a --stats file's frame times over music time as SVG, stacked by part", 2, 2,
         run_stats_plot},
        {"sync client", sync_client_arguments(),
         "a headless editor-mode client", 1, 1 << 20, run_sync_client},
        {"music info", "FILE", "channels, rate, samples and length of a soundtrack", 1, 1, run_music_info},
        {"midi dump", "FILE", "the tempo, tracks and note events of a MIDI file", 1, 1, run_midi_dump},
        {"midi values", "XML BEAT...", "every track's note values at each beat", 2, 1 << 20, run_midi_values},
        {"image decode", "FILE OUT.pam", "decode an image as a texture load does, into a PAM", 2, 2, run_image_decode},
        {"scene info", scene_info_arguments(), "counts and bounding box of a COLLADA scene, or of its converted form in A",
         1, 5, run_scene_info},
        {"scene check", "FILE", "what the engine ignores or draws otherwise in a COLLADA scene, a line each", 1, 1,
         run_scene_check},
        {"scene pack", "OUT FILE...", "convert COLLADA scenes as a write-mode run does into a new archive", 2, 1 << 20,
         run_scene_pack},
        {"scene render", scene_render_arguments(), "draw a COLLADA scene into a PAM", 2, 7, run_scene_render},
    };
    return list;
}

// "archive list" takes two words of the command line, "modes" one.
int command_words(const Subcommand& command) { return strchr(command.name, ' ') ? 2 : 1; }

// Reads argv[1] unconditionally, so it needs argc >= 2, which main ensures before looping. A
// two-word name never matches its group word alone.
bool matches(const Subcommand& command, int argc, char** argv) {
    std::string words = argv[1];
    if (command_words(command) == 2) {
        if (argc < 3) return false;
        words += std::string(" ") + argv[2];
    }
    // For "archive list x.pak", words becomes "archive list" and matches that row.
    return words == command.name;
}

void print_usage(FILE* out) {
    fprintf(out, "usage: zorvane-tool <command> [arguments]\n\ncommands:\n");
    for (const auto& command : subcommands()) {
        std::string synopsis = std::string(command.name) +
                               (command.arguments.empty() ? "" : " " + command.arguments);
        // Synopses are padded to 30 columns; a longer one pushes its summary further right.
        fprintf(out, "  %-30s %s\n", synopsis.c_str(), command.summary);
    }
}

}  // namespace

int main(int argc, char** argv) {
    line_buffer_standard_output();
    // Set before any command runs, so the engine code the commands call already sees batch mode.
    setenv("ZORVANE_BATCH", "1", 1);
    // Help and version are recognised only as the first argument, and before the missing-command
    // check.
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "help") == 0)) {
        print_usage(stdout);
        return 0;
    }
    if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
        printf("zorvane-tool %s\n", ZORVANE_VERSION);
        return 0;
    }
    if (argc < 2) {
        fprintf(stderr, "zorvane-tool: missing command\n");
        print_usage(stderr);
        return 2;
    }
    for (const auto& command : subcommands()) {
        if (!matches(command, argc, argv)) continue;
        // For "track eval f.trk 0 16", first is 3 and count is 2, within 2 to 1 << 20, so run gets
        // argv + 3.
        int first = 1 + command_words(command);
        int count = argc - first;
        // A count outside the row's bounds exits 2 through wrong_arguments without calling run.
        if (count < command.min_args || count > command.max_args) return wrong_arguments(command.name, command.arguments);
        return command.run(count, argv + first);
    }
    // A group's name alone, or with a word it does not have: name the ones it has.
    std::string group_commands;
    // The trailing space makes this a prefix of two-word names only; "track" yields "dump, make,
    // eval, thin, plot", while a one-word name such as "modes" never counts as a group.
    const std::string group = std::string(argv[1]) + " ";
    for (const auto& command : subcommands())
        if (strncmp(command.name, group.c_str(), group.size()) == 0)
            group_commands += (group_commands.empty() ? "" : ", ") + std::string(command.name + group.size());
    if (!group_commands.empty()) {
        // Fewer than three arguments means the group word came alone.
        if (argc < 3)
            fprintf(stderr, "zorvane-tool: '%s' needs a subcommand: %s\n", argv[1], group_commands.c_str());
        else
            fprintf(stderr, "zorvane-tool: '%s' has no subcommand '%s'; it has: %s\n", argv[1], argv[2],
                    group_commands.c_str());
    } else {
        fprintf(stderr, "zorvane-tool: unknown command '%s'\n", argv[1]);
    }
    print_usage(stderr);
    // Every unmatched command line ends here with the usage on standard error and exit 2.
    return 2;
}
