// The director turns the running music into pictures: it loads the music, its sync tracks,
// the post effects and every scene; each frame it draws the scenes named by the three
// ActiveScene tracks into an off-screen target, passes the picture through the post effects
// the "pp" tracks switch on, in the order of their values, and presents it letterboxed. In
// capture mode (a capture file or stills) it hands every frame and its slice of audio to the
// capture and moves the music by exactly one frame's time (1/30 s unless told otherwise). It
// ends the show by posting one SDL_QUIT.
// Depends on: everything below it: music and sync, the program table, targets, text, post
// effects, the ASCII engine, scenes, the capture.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "authoring/authoring.h"
#include "capture/capture.h"
#include "effects/effect/effect.h"
#include "scenes/director_run.h"
#include "scenes/scene/scene.h"
#include "util/ascii/asciiengine.h"
#include "util/fbo/fbo.h"
#include "util/music/music.h"
#include "util/shaderprogram/program_table.h"
#include "util/text/text.h"

// How long the frames of a frame-exact run took to draw, the readback and file writing left out.
struct FrameTimes {
    int32_t frames = 0;
    double total_ms = 0.0;
    double worst_ms = 0.0;
    int32_t worst_frame = -1;

    void add(int32_t frame, double ms);
    double mean_ms() const { return frames ? total_ms / frames : 0.0; }
};

class Director {
public:
    static constexpr const char* MUSIC_FILE = "data/common/music/quillory.xml";
    static constexpr ProgramId PRESENT_PROGRAM = ProgramId::UnlitTexture;

    Director(int window_width, int window_height, float aspect, bool capture, bool sync_client,
             const DirectorRun& run = DirectorRun());
    ~Director();  // finish() first, when the run did not call it
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    void reshape(int width, int height);
    void start();
    void frame();
    // Ends the run's outputs: finishes the capture file and puts it in the place of an earlier
    // one, or, when the run stopped before the capture's last frame (a quit, a signal, a closed
    // window), keeps it under its partial name and says how many frames it holds; closes the
    // --stats file. False when the capture was cut short; a failure is a fatal report.
    bool finish();

    // What open_outputs would refuse, found before anything is loaded: a capture file that
    // cannot be created or replaced (a folder, a FIFO, a folder that cannot be written), an
    // encoded capture whose size or encoders do not fit, a --stats file that cannot be written.
    // Fatal reports.
    static void check_outputs(const DirectorRun& run, bool capture, int window_width, int window_height);

    // Input hooks. F1 shows the overlay; with loose files and no editor the transport keys
    // move the music (transport_row).
    void set_mouse_capture(bool) {}
    void key_down(int key, int, int);
    void key_up(int, int, int) {}
    void mouse_motion(const SDL_Event&) {}
    void mouse_button(const SDL_Event&) {}

    // The three ActiveScene values as scene indices, truncated toward zero; -1 for a value that
    // has no int (NaN, or beyond the range of int).
    std::vector<int> active_scenes() const;
    // The scene table's class names, by index; null outside the table.
    static const char* scene_name(int index);
    // The post effects switched on (track value 0 or more): (effect index, value), smallest
    // value first, equal values in list order.
    std::vector<std::pair<int, float>> active_effects() const;
    // The centred picture rectangle in the window, or in the off-screen output: x, y, width, height.
    void picture_rectangle(int out[4]) const;
    // The fixed-function state every post effect starts from.
    static void restore_default_gl_state();
    // Where a transport key moves the music from `row`: Left and Right to the start of the bar
    // before or after the one playing, Page Up and Page Down eight bars, Home to the start; -1
    // for any other key.
    static int32_t transport_row(int key, double row);

    std::vector<std::unique_ptr<Scene>> scenes;
    FrameInfo frame_info;
    std::unique_ptr<Text> overlay_font;
    int32_t window_width = 0, window_height = 0;
    // What the picture is letterboxed into: the window, or the off-screen output.
    int32_t surface_width = 0, surface_height = 0;
    int32_t viewport_width = 0, viewport_height = 0;
    float aspect;
    std::unique_ptr<Music> music;
    float volume = 1.0f;
    bool sync_client;
    ProgramTable shader_set;
    std::unique_ptr<Fbo> scene_target;
    std::unique_ptr<Fbo> post_targets[2];
    std::vector<std::unique_ptr<Effects::PostProc>> post_effects;
    std::unique_ptr<AsciiEngine> ascii_engine;
    int32_t frame_number = 0;
    bool capture;
    std::unique_ptr<Capture> recorder;  // with capture: where the frames and samples go
    int32_t capture_width, capture_height;
    // Frames per second of the capture or the stills: frame n shows music time n / fps.
    int fps = 1;  // the run record's, from open_outputs()
    // An off-screen capture draws into `output`, supersample times the capture size each way,
    // and previews it in the window.
    bool offscreen = false;
    int supersample = 1;
    std::unique_ptr<Fbo> output;
    DirectorRun run;
    // Where the show starts, in seconds and in sample values of the decoded music.
    double from_seconds = 0;
    uint64_t from_sample = 0;
    // The start's frame number counted from music time 0 when it falls on the frame grid; -1 else.
    int64_t grid_frame = -1;
    FrameTimes frame_times;
    // Set once SDL_QUIT is posted; from then on frame() does nothing.
    bool quit_posted = false;
    bool finished = false;

    Authoring authoring;  // the overlay, frame statistics and live reload

private:
    // The tracks read every frame, by handle rather than by name.
    SyncValueHandle active_scene_values[3];
    struct PostEffectValues {
        SyncValueHandle order;
        std::vector<SyncValueHandle> params;
    };
    std::vector<PostEffectValues> post_effect_values;

    void post_quit();
    void open_outputs();
    void warm_up();
    // The picture inside a surface of that size, letterboxed to the aspect ratio.
    static void letterbox(int width, int height, float aspect, int32_t& picture_width, int32_t& picture_height);
    void preview();
    double frame_seconds() const;
    double seconds_of_frame(int64_t frame) const;  // music time of a frame of this run
    int64_t frames_to_capture() const;
    bool past_until();
    double music_seconds() const;
    void start_authoring();
    void draw_over_picture();
};
