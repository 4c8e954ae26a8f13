// A frame-exact run's capture: the output its options choose (an AVI file, an MP4 or MKV, or
// PNG stills), the read-back of each finished picture, each frame's slice of the soundtrack,
// the progress line, and the end that keeps an earlier capture unless this one is whole.
// Depends on: capture/capture_output and the outputs, capture/picture_reader, platform/progress_line,
// util/music.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/capture_output.h"
#include "capture/picture_reader.h"
#include "platform/progress_line.h"
#include "scenes/director_run.h"
#include "util/music/music.h"

// Where a run's frames fall in the soundtrack: frame n of the run shows music time
// (grid_frame + n) / fps on the frame grid, from_seconds + n / fps off it.
struct CaptureTiming {
    int fps = 1;
    double from_seconds = 0.0;
    int64_t grid_frame = -1;  // the start's frame number from music time 0 on the grid; -1 else
    uint64_t from_sample = 0;  // the start in sample values of the decoded music
    int64_t frames = 0;        // the frames the run captures
};

class Capture {
public:
    // Opens the output; a file or folder that cannot be written is a fatal report. `music` is
    // decoded and outlives the capture.
    Capture(const DirectorRun& run, int width, int height, int supersample, const CaptureTiming& timing,
            const Music& music);
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // The picture of the framebuffer bound now and frame `number`'s samples go to the output.
    // `scenes` names what the frame shows, for the outputs that log it.
    void add_frame(int32_t number, double seconds, const std::function<std::string()>& scenes);
    // After frame `done` - 1 is on screen.
    void shown(int32_t done);
    // Ends the output; false, after saying how many frames it holds, when the run stopped
    // before the last frame (`whole` false) and the output keeps only part of the capture.
    bool finish(bool whole, int32_t frames_written);

    // What the constructor would refuse, found before anything is loaded: fatal reports.
    static void check(const DirectorRun& run, int width, int height);

private:
    CaptureTiming timing;
    const Music& music;
    PictureReader reader;
    std::unique_ptr<CaptureOutput> output;
    std::unique_ptr<ProgressLine> progress;
};
