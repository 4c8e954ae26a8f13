// Director: construction and loading, the letterbox, the frame (scenes, post chain, present,
// capture) and the end of the show.
//
// Index of this file:
// [SECTION] The scene table and helpers
// [SECTION] The show's state
// [SECTION] Construction, warm-up and release
// [SECTION] The letterbox
// [SECTION] Music time and the end of the show
// [SECTION] What the tracks select
// [SECTION] The frame
// [SECTION] Frame times and the capture preview
// [SECTION] Authoring: keys, live reload, frame statistics, the overlay
// [SECTION] The director's interface
#include "scenes/director.h"

#include <GL/glew.h>
#include <SDL/SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <string>

#include "authoring/authoring.h"
#include "capture/capture.h"
#include "effects/effect/effect.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "scenes/scene_attractor_fun/attractor_fun.h"
#include "scenes/scene_icecubes/icecubes.h"
#include "scenes/scene_modulators/modulators.h"
#include "scenes/scene_radial_fun/radial_fun.h"
#include "scenes/scene_reflection_cubes/reflection_cubes.h"
#include "scenes/scene_ribbons/ribbons.h"
#include "scenes/scene_ssaotest/scene_ssaotest.h"
#include "scenes/scene_stagelights/stagelights.h"
#include "scenes/scene_text_billboards/text_billboards.h"
#include "scenes/scene/scene.h"
#include "scenes/scene_names.h"
#include "util/ascii/asciiengine.h"
#include "util/camera/camera.h"
#include "util/fbo/fbo.h"
#include "util/text/text.h"

//-----------------------------------------------------------------------------
// [SECTION] The scene table and helpers
//-----------------------------------------------------------------------------

namespace {

const char* const active_scene_tracks[3] = {"ActiveScene1st", "ActiveScene2nd", "ActiveScene3rd"};

template <class SceneType>
std::unique_ptr<Scene> make_scene() {
    return std::make_unique<SceneType>();
}

struct SceneEntry {
    const char* name;  // the class name, as stills and logs show it
    std::unique_ptr<Scene> (*create)();
};

// The scene table, in the order the ActiveScene tracks number it; its names are the ones the
// editor shows without building a scene.
constexpr SceneEntry SCENE_TABLE[] = {
    {SCENE_NAMES[0], make_scene<Ssaotest>},
    {SCENE_NAMES[1], make_scene<IceCubes>},
    {SCENE_NAMES[2], make_scene<AttractorFun>},
    {SCENE_NAMES[3], make_scene<RadialFun>},
    {SCENE_NAMES[4], make_scene<TextBillboards>},
    {SCENE_NAMES[5], make_scene<StageLights>},
    {SCENE_NAMES[6], make_scene<Ribbons>},
    {SCENE_NAMES[7], make_scene<ReflectionCubes>},
    {SCENE_NAMES[8], make_scene<Modulators>},
};
static_assert(std::size(SCENE_TABLE) == SCENE_NAMES.size(), "a name for every scene");
constexpr int SCENE_COUNT = static_cast<int>(std::size(SCENE_TABLE));

// The scene table's class names, by index; null outside the table.
const char* scene_name(int index) { return index >= 0 && index < SCENE_COUNT ? SCENE_TABLE[index].name : nullptr; }

// The fixed-function state every post effect starts from.
void restore_default_gl_state() {
    static const Scene defaults;
    defaults.apply_gl_state();
}

// A hair below a whole frame: music times computed two ways agree to far better than this.
constexpr double TIME_TOLERANCE = 1e-6;

double milliseconds_since(uint64_t start) {
    uint64_t frequency = 0;
    if (!performance_frequency(&frequency) || frequency == 0) return 0.0;
    return static_cast<double>(performance_counter() - start) * 1000.0 / static_cast<double>(frequency);
}

// The picture inside a surface of that size, letterboxed to the aspect ratio.
void letterbox(int width, int height, float aspect, int32_t& picture_width, int32_t& picture_height) {
    // The products and quotients in double precision: 400 / (16/9 as a float) is just below
    // 225, which single precision would round up to 225 before the truncation.
    if (aspect < static_cast<float>(width) / static_cast<float>(height)) {
        picture_width = static_cast<int32_t>(static_cast<double>(aspect) * height);
        picture_height = height;
    } else {
        picture_height = static_cast<int32_t>(width / static_cast<double>(aspect));
        picture_width = width;
    }
    // A window a pixel or two across still shows a picture of at least one pixel each way:
    // render targets cannot be empty.
    picture_width = std::max<int32_t>(1, picture_width);
    picture_height = std::max<int32_t>(1, picture_height);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The show's state
//-----------------------------------------------------------------------------

// How long the frames of a frame-exact run took to draw, the readback and file writing left out.
struct FrameTimes {
    int32_t frames = 0;
    double total_ms = 0.0;
    double worst_ms = 0.0;
    int32_t worst_frame = -1;

    void add(int32_t frame, double ms);
    double mean_ms() const { return frames ? total_ms / frames : 0.0; }
};

class Director::Show {
public:
    Show(int window_width, int window_height, float aspect, Capturing capture, TrackSource tracks,
         const DirectorRun& run);
    ~Show();

    void reshape(int width, int height);
    void start();
    void frame();
    bool finish();
    void key_down(int key);
    std::vector<int> active_scenes() const;
    std::vector<std::pair<int, float>> active_effects() const;
    void picture_rectangle(int out[4]) const;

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
    // Frames drawn from the start, which a frame-exact run that starts inside a stretch of a
    // scene that carries state puts before --from: they count up from -preroll to 0, the
    // first frame written.
    int32_t frame_number = 0;
    int32_t preroll = 0;
    std::vector<bool> drawn_last_frame;  // by scene index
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
    int32_t plan_preroll();
    bool warm_up_step();
    size_t warm_up_steps_done = 0;
    void preview();
    double frame_seconds() const;
    double seconds_of_frame(int64_t frame) const;  // music time of a frame of this run
    int64_t frames_to_capture() const;
    bool past_until();
    double music_seconds() const;
    void start_authoring();
    void draw_over_picture();
};

//-----------------------------------------------------------------------------
// [SECTION] Construction, warm-up and release
//-----------------------------------------------------------------------------

Director::Show::Show(int window_w, int window_h, float aspect, Capturing capturing, TrackSource tracks,
                     const DirectorRun& run)
    : aspect(aspect), sync_client(tracks == TrackSource::Editor), capture(capturing == Capturing::Yes),
      capture_width(window_w), capture_height(window_h), run(run) {
    if (run.start_clock) run.start_clock();
    if (capture && (run.capture_width > 0 || run.supersample > 1)) {
        offscreen = true;
        supersample = std::max(1, run.supersample);
        if (run.capture_width > 0) {
            capture_width = run.capture_width;
            capture_height = run.capture_height;
        }
        PictureReader::check_size(capture_width, capture_height, supersample);
    }
    // The cameras refuse larger pictures, which would end the run only after the whole load.
    int32_t picture_w = 0, picture_h = 0;
    letterbox(offscreen ? capture_width * supersample : window_w, offscreen ? capture_height * supersample : std::max(1, window_h),
              aspect, picture_w, picture_h);
    if (picture_w > CAMERA_MAX_PICTURE_SIZE || picture_h > CAMERA_MAX_PICTURE_SIZE)
        ZV_FATAL("Can't draw the show at %dx%d: its cameras take pictures of at most %dx%d\n"
                 "A smaller --size, --capture-size or --supersample draws it",
                 picture_w, picture_h, CAMERA_MAX_PICTURE_SIZE, CAMERA_MAX_PICTURE_SIZE);
    if (offscreen) {
        output = std::make_unique<Fbo>(capture_width * supersample, capture_height * supersample, FboType::Rgba8NoMipmaps);
        output->release_depth_buffer();
        if (glGetError() == GL_OUT_OF_MEMORY)
            ZV_FATAL("Not enough memory to capture at %dx%d", capture_width * supersample, capture_height * supersample);
    }
    overlay_font = std::make_unique<Text>("data/common/fonts/courier_new.ttf", 48);
    shader_set.create();
    scene_target = std::make_unique<Fbo>(512, 512, FboType::Rgba8);
    for (auto& target : post_targets) target = std::make_unique<Fbo>(512, 512, FboType::Rgba8NoMipmaps);
    // The scenes draw into the first alone; the second only ever takes one screen-filling quad
    // of the post chain, which a cleared depth buffer lets through everywhere.
    post_targets[1]->release_depth_buffer();
    ascii_engine = std::make_unique<AsciiEngine>();
    // The soundtrack decodes on another thread while the scenes load.
    music = std::make_unique<Music>(MUSIC_FILE, static_cast<float>(SOUNDTRACK_BPM), 0.0f, capture ? CaptureAudio::Yes : CaptureAudio::No,
                                    tracks, SoundtrackDecoding::InBackground);

    active_scene_values[0] = music->add_sync_value(active_scene_tracks[0], 0, true);
    active_scene_values[1] = music->add_sync_value(active_scene_tracks[1], -1, true);
    active_scene_values[2] = music->add_sync_value(active_scene_tracks[2], -1, true);

    post_effects.push_back(std::make_unique<Effects::Dither>());
    post_effects.push_back(std::make_unique<Effects::Fade>());
    post_effects.push_back(std::make_unique<Effects::Radblur>());
    post_effects.push_back(std::make_unique<Effects::Hsl>());
    post_effects.push_back(std::make_unique<Effects::Film>());
    for (const auto& effect : post_effects) {
        PostEffectValues values;
        values.order = music->add_sync_value(("pp" + effect->name()).c_str(), -1, true);
        const auto& names = effect->param_names();
        for (size_t j = 0; j < names.size(); ++j)
            values.params.push_back(
                music->add_sync_value(("pp" + names[j]).c_str(), effect->get_param(static_cast<int>(j)), true));
        post_effect_values.push_back(std::move(values));
    }

    reshape(window_w, window_h);

    for (const SceneEntry& entry : SCENE_TABLE) {
        scenes.push_back(entry.create());
        Scene& scene = *scenes.back();
        scene.set_time_window(0, 5000);
        scene.set_music(music.get());
        scene.set_shader_set(&shader_set);
        scene.set_scene_target(scene_target.get());
        scene.set_ascii_engine(ascii_engine.get());
        scene.set_frame_info(&frame_info);
        scene.set_aspect(aspect);
        scene.init();
        scene.reshape(viewport_width, viewport_height);
    }
    drawn_last_frame.assign(scenes.size(), false);
    music->finish_loading();
    open_outputs();
    start_authoring();
}

// What the start time and the stills or the capture need of the soundtrack is known once it
// has been decoded.
void Director::Show::open_outputs() {
    fps = std::max(1, run.frames_per_second);
    from_seconds = std::max(0.0, run.from_seconds);
    if (from_seconds > 0 && from_seconds >= music_seconds() && run.start_past_the_end)
        run.start_past_the_end(from_seconds, music_seconds());
    const AudioFormat& format = music->audio_format;
    // A start on the frame grid (a whole number of frames from 0) is counted in frames, so that a
    // capture from B continues one that ended at B with the very same frames and samples.
    const double start_frame = from_seconds * fps;
    grid_frame = std::fabs(start_frame - std::round(start_frame)) < 1e-6 ? std::llround(start_frame) : -1;
    from_sample = grid_frame >= 0 ? static_cast<uint64_t>(grid_frame) * format.samples_per_second / static_cast<uint64_t>(fps) * format.channels
                                  : static_cast<uint64_t>(std::llround(from_seconds * format.samples_per_second)) * format.channels;
    if (capture) preroll = plan_preroll();
    frame_number = -preroll;
    if (capture) {
        CaptureTiming timing;
        timing.fps = fps;
        timing.from_seconds = from_seconds;
        timing.grid_frame = grid_frame;
        timing.from_sample = from_sample;
        timing.frames = frames_to_capture();
        recorder = std::make_unique<Capture>(run, capture_width, capture_height, supersample, timing, *music);
    }
}

// How many frames before --from a frame-exact run draws without writing them, so that it
// draws every frame from --from on exactly as a run from the start does: a scene that carries
// state draws afresh from the first frame of each stretch it is drawn in, so a stretch that
// runs into the start is drawn from its first frame; and ten frames more, which the music's
// beat average reaches back (a flare decays by it).
int32_t Director::Show::plan_preroll() {
    if (from_seconds <= 0) return 0;
    // As far back as the music goes: frames at music time 0 or later.
    const int64_t available = grid_frame >= 0 ? grid_frame : static_cast<int64_t>(std::floor(from_seconds * fps + TIME_TOLERANCE));
    // The tracks are read where the frames fall; the warm-up after this then draws where it would have.
    const int32_t position = music->get_position_bytes();
    const auto drawn_at = [this](int64_t frame) {
        std::vector<bool> drawn(scenes.size(), false);
        music->set_time(static_cast<float>(seconds_of_frame(frame)));
        for (int index : active_scenes())
            if (index >= 0 && index < static_cast<int>(scenes.size())) drawn[static_cast<size_t>(index)] = true;
        return drawn;
    };
    // The stretches that run into the start, followed back to the first frame of the longest.
    std::vector<bool> open = available > 0 ? drawn_at(-1) : std::vector<bool>(scenes.size(), false);
    for (size_t s = 0; s < open.size(); ++s) open[s] = open[s] && scenes[s]->carries_state();
    const auto any_open = [&open] { return std::find(open.begin(), open.end(), true) != open.end(); };
    int64_t stretch = 0;
    int longest = -1;
    while (any_open()) {
        ++stretch;  // frame -stretch belongs to every open stretch
        if (stretch >= available) break;
        const std::vector<bool> drawn = drawn_at(-stretch - 1);
        for (size_t s = 0; s < open.size(); ++s) {
            if (!open[s] || drawn[s]) continue;
            open[s] = false;
            longest = static_cast<int>(s);
        }
    }
    for (size_t s = 0; s < open.size(); ++s)
        if (open[s]) longest = static_cast<int>(s);  // as far back as the music goes
    music->set_position_bytes(position);
    const int64_t frames = std::min<int64_t>(available, stretch + 10);
    if (longest >= 0)
        log_line("Drawing from %.3f s, %lld frames before %.3f s, without writing them: %s is drawn from the "
                 "first frame of its stretch",
                 seconds_of_frame(-frames), static_cast<long long>(frames), from_seconds, scene_name(longest));
    return static_cast<int32_t>(frames);
}

// The frames from the start to --until or to the end of the music: those whose time
// from + n / fps falls before it.
int64_t Director::Show::frames_to_capture() const {
    double end = music_seconds();
    if (run.until_seconds >= 0) end = std::min(end, run.until_seconds);
    return std::max<int64_t>(0, static_cast<int64_t>(std::ceil((end - from_seconds) * fps - TIME_TOLERANCE)));
}

namespace {

// A quarter of a picture's side, for the warm-up; a power of two stays one and any other size
// does not become one, since the driver compiles for textures of either kind apart.
int warm_up_side(int side) {
    const auto power_of_two = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    int quarter = std::max(1, side / 4);
    if (!power_of_two(side))
        while (power_of_two(quarter)) ++quarter;
    return quarter;
}

}  // namespace

// Drivers compile a program's code and allocate a texture's storage on first use, and compile
// again for each new combination of state around a program (blending, the target's format, a
// texture's kind). Drawing every scene in every state its tracks can give it, and every effect
// into every kind of target it can meet, before the show keeps that out of it, where it would
// stall the frame a scene or an effect first appears in. It runs a scene or an effect at a time
// between the loading screen's fade-out frames, whose 500 ms would otherwise be spent waiting.
// The code compiled is the same at any size, so the frames are a quarter of the picture each way
// (on a software rasteriser a sixteenth of the time) wherever a scene can be sized back, and the
// scene is then sized for the show again. Every step leaves the default state behind for the
// loading screen's next frame. False once every step is done.
bool Director::Show::warm_up_step() {
    // The scenes, the effects, and the picture presented with no effect on.
    const size_t steps = scenes.size() + post_effects.size() + 1;
    if (warm_up_steps_done >= steps) return false;
    const size_t step = warm_up_steps_done++;
    const int w = warm_up_side(viewport_width), h = warm_up_side(viewport_height);
    if (step < scenes.size()) {
        Scene& scene = *scenes[step];
        post_targets[0]->bind(true);
        scene.apply_gl_state();
        const bool lasting = scene.reshape_is_lasting();
        scene.reshape(lasting ? viewport_width : w, lasting ? viewport_height : h);
        scene.warm_up();
        post_targets[0]->unbind();
        if (!lasting) scene.reshape(viewport_width, viewport_height);
        restore_default_gl_state();
        return true;
    }
    // An effect draws into the other post target, which has a depth buffer when the first has
    // none and none when it has one, or, last in the chain, into the window or the off-screen
    // output; presenting draws into those last two.
    const auto draw_into = [&](Fbo* target, Fbo& source, const std::function<void()>& bind_program) {
        if (target) target->bind(true);
        glViewport(0, 0, w, h);
        restore_default_gl_state();
        bind_program();
        source.draw();
        if (target) target->unbind();
        restore_default_gl_state();
    };
    Fbo* last = offscreen ? output.get() : nullptr;
    if (step < scenes.size() + post_effects.size()) {
        Effects::PostProc& effect = *post_effects[step - scenes.size()];
        const auto apply = [&] { effect.apply(w, h, 0.0f); };
        draw_into(post_targets[1].get(), *post_targets[0], apply);
        draw_into(post_targets[0].get(), *post_targets[1], apply);
        draw_into(last, *post_targets[0], apply);
    } else {
        draw_into(last, *post_targets[0], [this] {
            glColor4f(1, 1, 1, 1);
            shader_set.entry(PRESENT_PROGRAM)->bind();
        });
    }
    return warm_up_steps_done < steps;
}

void Director::check_outputs(const DirectorRun& run, Capturing capture, int window_width, int window_height) {
    if (capture == Capturing::Yes)
        Capture::check(run, run.capture_width > 0 ? run.capture_width : window_width,
                       run.capture_width > 0 ? run.capture_height : window_height);
    std::string reason;
    if (!run.stats_file.empty() && !can_write_file(run.stats_file, reason))
        ZV_FATAL("Failed to open the stats file %s\n%s", run.stats_file.c_str(), reason.c_str());
}

bool Director::Show::finish() {
    if (finished) return true;
    finished = true;
    authoring.collect_last_frames();
    if (capture && frame_times.frames > 0)
        log_line("Rendered %d frames: mean %.2f ms, worst %.2f ms (frame %d, %.3f s)", frame_times.frames,
                 frame_times.mean_ms(), frame_times.worst_ms, frame_times.worst_frame,
                 seconds_of_frame(frame_times.worst_frame));
    // A capture is whole when the director itself ended the run after its last frame; anything
    // else that ended it (Escape, a closed window, SIGINT or SIGTERM, which SDL turns into the
    // same quit) cut it short, and the earlier file of that name stays as it was.
    const bool whole = !recorder || recorder->finish(quit_posted, frame_number);
    std::string reason;
    if (!authoring.close_stats(reason))
        ZV_FATAL("Failed to finish the stats file %s\n%s", run.stats_file.c_str(), reason.c_str());
    return whole;
}

Director::Show::~Show() {
    finish();
    for (auto& scene : scenes) {
        scene->release();
        scene.reset();
    }
    music.reset();
}

//-----------------------------------------------------------------------------
// [SECTION] The letterbox
//-----------------------------------------------------------------------------


void Director::Show::reshape(int width, int height) {
    if (height == 0) height = 1;
    window_width = width;
    window_height = height;
    // Off screen the picture keeps the capture's size, whatever the window does.
    if (offscreen) {
        width = output->width;
        height = output->height;
    }
    surface_width = width;
    surface_height = height;
    letterbox(width, height, aspect, viewport_width, viewport_height);
    scene_target->resize(viewport_width, viewport_height);
    ascii_engine->reshape(viewport_width, viewport_height, aspect);
    for (auto& target : post_targets) target->resize(viewport_width, viewport_height);
    overlay_font->Reshape(window_width, window_height);
}

void Director::Show::picture_rectangle(int out[4]) const {
    out[0] = (surface_width - viewport_width) / 2;
    out[1] = (surface_height - viewport_height) / 2;
    out[2] = viewport_width;
    out[3] = viewport_height;
}

//-----------------------------------------------------------------------------
// [SECTION] Music time and the end of the show
//-----------------------------------------------------------------------------

void Director::Show::start() {
    // The one seed of the C generator behind random_range and random_unit, for the whole run.
    srand(tick_count_ms());
    const auto warm_up = [this] { return warm_up_step(); };
    if (run.fade_out_loading) run.fade_out_loading(warm_up);
    else
        while (warm_up()) {
        }
    music->set_volume(volume);
    music->start();
    while (music->get_beat() < 0) {
    }
    if (capture) {
        music->set_position_bytes(0);
        music->toggle_pause();
    }
    if (from_seconds > 0) music->set_time(static_cast<float>(seconds_of_frame(frame_number)));
}

void Director::Show::post_quit() {
    SDL_Event quit;
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    quit_posted = true;
}

double Director::Show::music_seconds() const {
    const AudioFormat& f = music->audio_format;
    return f.channels && f.samples_per_second
               ? static_cast<double>(music->sample_count) / f.channels / f.samples_per_second
               : 0.0;
}

// --until: the show ends before the first frame at or past that music position, as if the
// music had ended there; also in editor mode. A --from past the end of the music ends it too
// when the application has not refused it already.
bool Director::Show::past_until() {
    const double now = capture ? frame_seconds() : music->get_seconds();
    if (from_seconds > 0 && from_seconds >= music_seconds()) return true;
    // The stream of a capture reports its end only after a frame has taken its last samples, one
    // frame too late: that frame would be written without sound, past the end of the music.
    if (capture && frame_number >= frames_to_capture()) return true;
    return run.until_seconds >= 0 && now >= run.until_seconds;
}

double Director::Show::frame_seconds() const { return seconds_of_frame(frame_number); }

double Director::Show::seconds_of_frame(int64_t frame) const {
    if (grid_frame >= 0) return static_cast<double>(grid_frame + frame) / fps;
    return from_seconds + static_cast<double>(frame) / fps;
}

//-----------------------------------------------------------------------------
// [SECTION] What the tracks select
//-----------------------------------------------------------------------------

std::vector<int> Director::Show::active_scenes() const {
    std::vector<int> result;
    for (SyncValueHandle value : active_scene_values) {
        const float whole = std::trunc(music->get_sync_value(value));
        // Compared as floats: a NaN or a value beyond int has no conversion and selects nothing.
        const bool fits = whole >= -2147483648.0f && whole < 2147483648.0f;
        result.push_back(fits ? static_cast<int>(whole) : -1);
    }
    return result;
}

std::vector<std::pair<int, float>> Director::Show::active_effects() const {
    std::vector<std::pair<int, float>> result;
    for (size_t i = 0; i < post_effects.size(); ++i) {
        const float value = music->get_sync_value(post_effect_values[i].order);
        if (value >= 0) result.emplace_back(static_cast<int>(i), value);
    }
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return result;
}

//-----------------------------------------------------------------------------
// [SECTION] The frame
//-----------------------------------------------------------------------------

void Director::Show::frame() {
    if (run.tick_clock) run.tick_clock();
    authoring.take_saved_files(*music, sync_client);
    music->update();
    frame_info.frame_number = frame_number;
    if (!quit_posted && ((!sync_client && !music->is_alive()) || past_until())) post_quit();
    if (quit_posted) return;
    const uint64_t frame_start = performance_counter();
    const double now_seconds = capture ? frame_seconds() : music->get_seconds();
    authoring.begin_frame(frame_number >= 0);

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);

    int current = 0;
    post_targets[current]->bind(true);
    std::vector<bool> drawn(scenes.size(), false);
    for (int index : active_scenes()) {
        if (index < 0 || index >= static_cast<int>(scenes.size())) continue;
        Scene& scene = *scenes[static_cast<size_t>(index)];
        if (!drawn[static_cast<size_t>(index)] && !drawn_last_frame[static_cast<size_t>(index)]) scene.restart();
        drawn[static_cast<size_t>(index)] = true;
        scene.apply_gl_state();
        scene.reshape(post_targets[current]->width, post_targets[current]->height);
        authoring.begin_part(index);
        scene.render();
        authoring.end_part();
    }
    drawn_last_frame = std::move(drawn);
    post_targets[current]->unbind();

    if (offscreen) output->bind(true);
    int picture[4];
    picture_rectangle(picture);
    const auto effects = active_effects();
    if (effects.empty()) {
        // Presenting copies the picture: whatever blending the last scene left on would mix it
        // with the cleared window and darken every translucent pixel.
        restore_default_gl_state();
        glColor4f(1, 1, 1, 1);
        shader_set.entry(PRESENT_PROGRAM)->bind();
        glViewport(picture[0], picture[1], picture[2], picture[3]);
        glScissor(picture[0], picture[1], picture[2], picture[3]);
        post_targets[current]->draw();
    }
    for (size_t k = 0; k < effects.size(); ++k) {
        Effects::PostProc& effect = *post_effects[static_cast<size_t>(effects[k].first)];
        const auto& params = post_effect_values[static_cast<size_t>(effects[k].first)].params;
        for (size_t j = 0; j < params.size(); ++j) effect.set_param(static_cast<int>(j), music->get_sync_value(params[j]));
        authoring.begin_part(SCENE_COUNT + effects[k].first);
        restore_default_gl_state();
        effect.apply(viewport_width, viewport_height, music->get_beat());
        if (k + 1 < effects.size()) {
            const int next = (current + 1) % 2;
            post_targets[next]->bind(true);
            post_targets[current]->draw();
            post_targets[next]->unbind();
            current = next;
        } else {
            glViewport(picture[0], picture[1], picture[2], picture[3]);
            glScissor(picture[0], picture[1], picture[2], picture[3]);
            post_targets[current]->draw();
        }
        authoring.end_part();
    }

    if (capture && frame_number >= 0) {
        // The driver may still be drawing: wait for it, so that the time is the frame's own.
        glFinish();
        frame_times.add(frame_number, milliseconds_since(frame_start));
        recorder->add_frame(frame_number, frame_seconds(), [this] {
            std::string selected;
            for (int index : active_scenes()) {
                const char* scene = scene_name(index);
                if (!scene) continue;
                if (!selected.empty()) selected += "+";
                selected += scene;
            }
            return selected;
        });
    }
    if (offscreen) {
        output->unbind();
        preview();
    }
    // After the capture has read the picture: what the author sees over it is never in a file.
    draw_over_picture();
    SDL_GL_SwapBuffers();
    if (frame_number == -preroll && run.first_frame_shown) run.first_frame_shown();
    authoring.end_frame(frame_number, now_seconds, milliseconds_since(frame_start));
    ++frame_number;
    if (recorder && frame_number > 0) recorder->shown(frame_number);

    if (capture) {
        const int32_t before = music->get_position_bytes();
        music->set_time(static_cast<float>(frame_seconds()));
        if (music->get_position_bytes() == before) {
            post_quit();
            log_line("  Finished dumping, quit event posted");
        }
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Frame times and the capture preview
//-----------------------------------------------------------------------------

void FrameTimes::add(int32_t frame, double ms) {
    ++frames;
    total_ms += ms;
    if (worst_frame < 0 || ms > worst_ms) {
        worst_ms = ms;
        worst_frame = frame;
    }
}

// The window shows the off-screen picture scaled to fit, letterboxed.
void Director::Show::preview() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    restore_default_gl_state();
    glViewport(0, 0, window_width, window_height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const double scale = std::min(static_cast<double>(window_width) / output->width,
                                  static_cast<double>(window_height) / output->height);
    const int w = std::max(1, static_cast<int>(output->width * scale)), h = std::max(1, static_cast<int>(output->height * scale));
    glViewport((window_width - w) / 2, (window_height - h) / 2, w, h);
    glColor4f(1, 1, 1, 1);
    shader_set.entry(PRESENT_PROGRAM)->bind();
    output->draw();
    ShaderProgram::unbind_all();
}

//-----------------------------------------------------------------------------
// [SECTION] Authoring: keys, live reload, frame statistics, the overlay
//-----------------------------------------------------------------------------

void Director::Show::start_authoring() {
    std::vector<std::string> parts;
    for (const SceneEntry& entry : SCENE_TABLE) parts.push_back(entry.name);
    for (const auto& effect : post_effects) parts.push_back(effect->name());
    std::string reason;
    if (!authoring.start(std::move(parts), run.overlay, run.stats_file, run.watch, reason))
        ZV_FATAL("Failed to open the stats file %s\n%s", run.stats_file.c_str(), reason.c_str());
}

// The show's part of the overlay: where the music is and what the tracks select.
void Director::Show::draw_over_picture() {
    OverlayView view;
    if (!authoring.overlay_shown()) {
        authoring.draw(view, *overlay_font, window_width, window_height);
        return;
    }
    view.music_seconds = capture ? frame_seconds() : music->get_seconds();
    view.row = capture ? view.music_seconds * (music->bpm / 60.0) * music->rows_per_beat : music->get_row();
    view.beat = view.row / music->rows_per_beat;
    view.paused = music->is_paused() && !capture;
    for (int index : active_scenes()) {
        const char* name = scene_name(index);
        if (name) view.scenes += (view.scenes.empty() ? "" : " + ") + std::string(name);
    }
    for (const auto& [index, value] : active_effects())
        view.effects += (view.effects.empty() ? "" : ", ") + post_effects[static_cast<size_t>(index)]->name();
    authoring.draw(view, *overlay_font, window_width, window_height);
}

void Director::Show::key_down(int key) {
    // An editor drives the music itself, and a capture's music follows its frames.
    const bool transport = run.authoring && !sync_client && !capture;
    authoring.key_down(key, transport ? music.get() : nullptr, music_seconds());
}

//-----------------------------------------------------------------------------
// [SECTION] The director's interface
//-----------------------------------------------------------------------------

Director::Director(int window_width, int window_height, float aspect, Capturing capture, TrackSource tracks,
                   const DirectorRun& run)
    : show(std::make_unique<Show>(window_width, window_height, aspect, capture, tracks, run)) {}
Director::~Director() = default;

void Director::reshape(int width, int height) { show->reshape(width, height); }
void Director::start() { show->start(); }
void Director::frame() { show->frame(); }
bool Director::finish() { return show->finish(); }
void Director::key_down(int key, int, int) { show->key_down(key); }
Music& Director::music() { return *show->music; }
int32_t Director::frame_number() const { return show->frame_number; }
bool Director::ended() const { return show->quit_posted; }
std::vector<int> Director::active_scenes() const { return show->active_scenes(); }
std::vector<std::pair<int, float>> Director::active_effects() const { return show->active_effects(); }
std::string Director::effect_name(int index) const {
    return index >= 0 && static_cast<size_t>(index) < show->post_effects.size()
               ? show->post_effects[static_cast<size_t>(index)]->name()
               : std::string();
}
void Director::picture_rectangle(int out[4]) const { show->picture_rectangle(out); }

std::unique_ptr<Scene> Director::replace_scene(int index, std::unique_ptr<Scene> scene) {
    if (index < 0 || static_cast<size_t>(index) >= show->scenes.size()) return scene;
    return std::exchange(show->scenes[static_cast<size_t>(index)], std::move(scene));
}
