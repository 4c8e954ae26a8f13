// The director turns the running music into pictures: it loads the music, its sync tracks,
// the post effects and every scene; each frame it draws the scenes named by the three
// ActiveScene tracks into an off-screen target, passes the picture through the post effects
// the "pp" tracks switch on, in the order of their values, and presents it letterboxed. In
// capture mode (a capture file or stills) it hands every frame and its slice of audio to the
// capture and moves the music by exactly one frame's time (1/30 s unless told otherwise). It
// ends the show by posting one SDL_QUIT.
// Depends on: everything below it: music and sync, the program table, targets, text, post
// effects, the ASCII engine, scenes, the capture, authoring.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scenes/director_run.h"
#include "util/music/music.h"
#include "util/shaderprogram/program_table.h"

class Scene;
union SDL_Event;

class Director {
public:
    static constexpr const char* MUSIC_FILE = "data/common/music/quillory.xml";
    static constexpr ProgramId PRESENT_PROGRAM = ProgramId::UnlitTexture;

    // Loads the whole show. With Capturing::Yes every frame goes to the capture the run names;
    // with TrackSource::Editor the tracks come from the editor and the show never ends by itself.
    Director(int window_width, int window_height, float aspect, Capturing capture, TrackSource tracks,
             const DirectorRun& run = DirectorRun());
    ~Director();  // finish() first, when the run did not call it
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    void reshape(int width, int height);
    void start();
    // Draws the next frame and hands it to the capture; once the show has ended, nothing.
    void frame();
    // Ends the run's outputs: finishes the capture file and puts it in the place of an earlier
    // one, or, when the run stopped before the capture's last frame (a quit, a signal, a closed
    // window), keeps it under its partial name and says how many frames it holds; closes the
    // --stats file. False when the capture was cut short; a failure is a fatal report.
    bool finish();

    // What the run would refuse once loaded, found before anything is: a capture file that
    // cannot be created or replaced, an encoded capture whose size or encoders do not fit, a
    // --stats file that cannot be written. Fatal reports.
    static void check_outputs(const DirectorRun& run, Capturing capture, int window_width, int window_height);

    // Input hooks, as the frame loop calls them. F1 shows the overlay; with loose files and no
    // editor the transport keys move the music. The others do nothing.
    void key_down(int key, int, int);
    void key_up(int, int, int) {}
    void mouse_motion(const SDL_Event&) {}
    void mouse_button(const SDL_Event&) {}
    void set_mouse_capture(bool) {}

    // What the show plays now.
    Music& music();
    int32_t frame_number() const;  // frames drawn so far
    bool ended() const;            // the end of the show has posted its SDL_QUIT
    // The three ActiveScene values as scene indices, truncated toward zero; -1 for a value that
    // has no int (NaN, or beyond the range of int).
    std::vector<int> active_scenes() const;
    // The post effects switched on (track value 0 or more): (effect index, value), smallest
    // value first, equal values in list order.
    std::vector<std::pair<int, float>> active_effects() const;
    std::string effect_name(int index) const;
    // The centred picture rectangle in the window, or in the off-screen output: x, y, width, height.
    void picture_rectangle(int out[4]) const;
    // Puts `scene` in the table's place `index` and returns the one that was there: a scene
    // whose picture is known stands in for one of the show's.
    std::unique_ptr<Scene> replace_scene(int index, std::unique_ptr<Scene> scene);

private:
    class Show;  // everything loaded, and the run's state
    std::unique_ptr<Show> show;
};
