// Where a frame-exact run's frames and samples go: an AVI capture, an encoded one (MP4, MKV) or
// PNG stills. Each format is one implementation of CaptureOutput, made by its own file; which
// one a run uses is decided in one place, capture/capture.cpp.
// Depends on: platform/files (ReplacingFile), the run record, util/music (AudioFormat).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "scenes/director_run.h"
#include "util/music/music.h"

// The byte order of a pixel read back: what each output's file takes as it is.
enum class PixelOrder { Bgr, Rgb };

// The finished picture of the frame, read back only when an output asks for it (a stills run
// reads only the frames it keeps): width x height pixels of 3 bytes, rows bottom-up, no gap.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    virtual const uint8_t* pixels(PixelOrder order) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

// One frame of the run and its slice of the soundtrack.
struct CaptureFrame {
    int32_t number = 0;     // counted from the run's first frame
    double seconds = 0.0;   // its music time
    const int16_t* samples = nullptr;  // interleaved signed 16-bit
    uint64_t sample_values = 0;        // all channels' values together
    int sample_frames = 0;
    // The scenes the frame shows, "A+B", for a log line that names them.
    std::function<std::string()> scenes;
};

// What an output is made from: the run's options and the soundtrack's format.
struct CaptureSetup {
    const DirectorRun* run = nullptr;
    std::string name;  // the capture file, or the stills folder
    int width = 0, height = 0;
    int frames_per_second = 1;
    double from_seconds = 0.0;
    AudioFormat audio{};
};

class CaptureOutput {
public:
    virtual ~CaptureOutput() = default;
    // The frame's picture and samples into the output; a failure to write is a fatal report
    // that says what was kept.
    virtual void add(const CaptureFrame& frame, PictureSource& picture) = 0;
    // Said once the last frame is in, before the progress line ends.
    virtual void report() {}
    // Ends the output. A `whole` run's files take the place of earlier ones; otherwise they stay
    // under their partial names, listed in `kept`. False when the run was cut short and that
    // matters to the output (stills are whole whenever they stop). Failures are fatal reports.
    virtual bool finish(bool whole, std::vector<ReplacingFile>& kept) = 0;
};

// "a.01.partial-4711.avi, a.02.partial-4711.avi", or with `targets` the files they replace.
std::string joined_names(const std::vector<ReplacingFile>& files, bool targets = false);

// The formats. Each opens its file (a fatal report when it cannot) and logs where it writes.
std::unique_ptr<CaptureOutput> open_avi_output(const CaptureSetup& setup);
std::unique_ptr<CaptureOutput> open_encoded_output(const CaptureSetup& setup);
std::unique_ptr<CaptureOutput> open_stills_output(const CaptureSetup& setup);
// Before anything loads: false with the reason when the file could not be written.
bool check_avi_output(const CaptureSetup& setup, std::string& reason);
bool check_encoded_output(const CaptureSetup& setup, std::string& reason);
