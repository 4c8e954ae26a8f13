// The entry point's start-up sequence and shutdown order.
#include "main/startup.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "main/extensions.h"
#include "main/frame_clock.h"
#include "main/frame_loop.h"
#include "main/loading_screen.h"
#include "main/options.h"
#include "main/setup_dialog.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "scenes/director.h"
#include "util/data/data.h"

// Fails fatally if SDL cannot start video. Otherwise it returns the display's bits per pixel, or 0
// when SDL gives no format; open_gl_window passes that depth to SDL_SetVideoMode.
int init_sdl_video() {
    if (SDL_Init(SDL_INIT_VIDEO) < 0) ZV_FATAL("Video initialization failed: %s", SDL_GetError());
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    return info && info->vfmt ? info->vfmt->BitsPerPixel : 0;
}

std::vector<std::pair<SDL_GLattr, int>> gl_attributes_for(const Settings& s) {
    return {
        {SDL_GL_RED_SIZE, 8},
        {SDL_GL_GREEN_SIZE, 8},
        {SDL_GL_BLUE_SIZE, 8},
        {SDL_GL_ALPHA_SIZE, 8},
        {SDL_GL_DOUBLEBUFFER, 1},
        {SDL_GL_MULTISAMPLEBUFFERS, s.antialias_samples > 0 ? 1 : 0},
        {SDL_GL_MULTISAMPLESAMPLES, s.antialias_samples},
        {SDL_GL_SWAP_CONTROL, s.vsync},
    };
}

// Capturing or acting as sync client always forces a window. The caller stores the result in
// settings.video_flags, which is what open_gl_window reads.
uint32_t window_flags_for(const Settings& s) {
    uint32_t flags = s.video_flags | SDL_OPENGL | SDL_RESIZABLE;
    if (s.capture) flags &= ~SDL_FULLSCREEN_BIT;
    if (s.sync_client) flags &= ~SDL_FULLSCREEN_BIT;
    return flags;
}

// Attributes must be set before SDL_SetVideoMode creates the context, and glewInit needs that
// context, so this order cannot change.
void open_gl_window(const Settings& s, int depth) {
    for (const auto& attribute : gl_attributes_for(s))
        SDL_GL_SetAttribute(attribute.first, attribute.second);
    setenv("SDL_VIDEO_CENTERED", "1", 1);
    if (!SDL_SetVideoMode(s.width, s.height, depth, s.video_flags))
        ZV_FATAL("Video mode set failed: %s", SDL_GetError());
    SDL_WM_SetCaption("Zorvane", nullptr);
    GLenum error = glewInit();
    if (error != GLEW_OK)
        ZV_FATAL("GLEW Error: %s", reinterpret_cast<const char*>(glewGetErrorString(error)));
}

namespace {
// Discards events queued while the window opened, so the frame loop starts on an empty queue.
void drain_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

// The director is released while SDL is still up. The archive's progress callback is cleared
// before SDL_Quit, so no later archive access redraws the loading screen.
void shut_down(std::unique_ptr<Director> director) {
    director.reset();
    set_datafile_progress(nullptr, nullptr);
    SDL_Quit();
}
}  // namespace

// Returns 0 when the dialog is left without running or after --pack-only, otherwise 0 or 1
// depending on whether Director::finish reported the run whole. Usage errors, including --from
// past the music's end, exit with 2.
int zorvane_main(int argc, const char* const* argv, Shell& shell) {
    Settings& settings = shell.settings;
    RunOptions& run_options = shell.run_options;
    CommandLine options = parse_command_line_or_exit(argc, argv);
    apply_before_dialog(options, settings, run_options);

    // Before the dialog, whose mp3 button reads the archive too. A viewer has the release, not
    // the sources: the first way out is theirs.
    const std::string places = describe_datafile_places(settings.data_file_name, executable_folder());
    set_missing_datafile_hint((places + "\nThe archive comes with the player: unpack its release again, so that " +
                               settings.data_file_name + " is beside the program, or name the archive with --data FILE.\n"
                               "Authors make it with scripts/pack BUILD/zorvane in the source folder, or play the loose "
                               "files under data/ with --archive-mode loose.").c_str());

    int depth = init_sdl_video();
    int result = run_setup_dialog(!options.no_dialog, settings);
    // Any dialog answer other than run or AVI capture ends quietly with 0.
    if (result != ID_RUN && result != ID_GET_AVI) {
        SDL_Quit();
        return 0;
    }
    apply_after_dialog(options, settings);
    // A file the run could not write is reported now, not after the show has loaded.
    Director::check_outputs(run_options, settings.capture ? Capturing::Yes : Capturing::No, settings.width, settings.height);

    // Computed after apply_after_dialog, because --capture, --capture-file and --shots can set
    // capture, which forces a window.
    settings.video_flags = window_flags_for(settings);
    open_gl_window(settings, depth);
    check_required_extensions();
    check_gl_entry_points();
    if (settings.video_flags & SDL_FULLSCREEN_BIT) SDL_ShowCursor(SDL_DISABLE);
    drain_events();

    // Checked after the dialog and the command line, so neither can bring sync_client back in
    // write mode.
    if (run_options.archive_mode == DATAFILE_MODE_WRITE && settings.sync_client) {
        message_box("Warning", "Can't act as Sync Client in data file write mode!",
                    MessageBoxButtons::Ok, MessageBoxIcon::None);
        settings.sync_client = false;
    }
    set_datafile_mode(run_options.archive_mode);

    // The callback and begin() come before read_datafile, so the archive's requests redraw the
    // progress bar from the first one.
    set_datafile_progress(LoadingScreen::on_archive_request, &shell.loading_screen);
    shell.loading_screen.begin(settings.width, settings.height, settings.aspect());
    // Only read mode looks the archive up. Loose and write modes use the name as given.
    if (run_options.archive_mode == DATAFILE_MODE_READ) {
        settings.data_file_name = locate_datafile(settings.data_file_name, executable_folder());
        log_line("Reading data file %s", settings.data_file_name.c_str());
    }
    read_datafile(settings.data_file_name.c_str());
    // After read_datafile, since the logo is read through the archive.
    shell.loading_screen.load_logo();
    DirectorRun run = run_options;
    // These callbacks capture `shell` by reference, so `shell` must outlive the director; the
    // director is destroyed before this function returns.
    run.start_clock = [&shell] { shell.frame_clock.init(); };
    run.tick_clock = [&shell] { shell.frame_clock.tick(); };
    run.fade_out_loading = [&shell](const std::function<bool()>& work) { shell.loading_screen.fade_out(work); };
    run.first_frame_shown = [] { log_line("First frame shown %.3f s after the process started", seconds_since_process_start()); };
    run.start_past_the_end = [](double from, double length) {
        // snprintf truncates to 159 characters, and exit_with_usage_error never returns.
        char error[160];
        snprintf(error, sizeof error, "--from %g is at or past the end of the music (%.3f s)", from, length);
        exit_with_usage_error(error);
    };
    auto director = std::make_unique<Director>(settings.width, settings.height, settings.aspect(),
                                               settings.capture ? Capturing::Yes : Capturing::No,
                                               settings.sync_client ? TrackSource::Editor : TrackSource::Files, run);
    // Written after the director has been built. With --pack-only this is the last step before
    // shutdown.
    write_datafile(settings.data_file_name.c_str());
    if (run_options.pack_only) {
        shut_down(std::move(director));
        return 0;
    }

    director->reshape(settings.width, settings.height);
    director->start();

    FrameLoop loop;
    // The frame loop warps the pointer to this point, the window's centre.
    loop.warp_x = settings.width / 2;
    loop.warp_y = settings.height / 2;
    loop.run(*director, (settings.video_flags & SDL_FULLSCREEN_BIT) != 0);

    const bool whole = director->finish();
    shut_down(std::move(director));
    return whole ? 0 : 1;
}
