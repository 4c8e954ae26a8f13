// Stills: a PNG of the picture at regular intervals of music time, named by that time.
#include <cmath>
#include <cstdio>
#include <string>

#include "capture/capture_output.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/png_writer.h"

namespace {

// A hair below a whole frame: music times computed two ways agree to far better than this.
constexpr double TIME_TOLERANCE = 1e-6;

class StillsOutput : public CaptureOutput {
public:
    explicit StillsOutput(const CaptureSetup& setup) : folder(setup.name), every(setup.run->shots_every) {
        if (!create_directories((folder + "/").c_str()))
            ZV_FATAL("Failed to create the folder %s for the stills", folder.c_str());
        // The first still falls on the first multiple of the interval at or after the start.
        next_seconds = std::ceil(setup.from_seconds / every - TIME_TOLERANCE) * every;
        log_line("Writing stills every %g s into %s", every, folder.c_str());
    }

    void add(const CaptureFrame& frame, PictureSource& picture) override {
        const double now = frame.seconds;
        if (now + TIME_TOLERANCE < next_seconds) return;
        while (next_seconds <= now + TIME_TOLERANCE) next_seconds += every;

        char name[32];
        snprintf(name, sizeof name, "t%08.3f.png", now);
        const std::string path = folder + "/" + name;
        const uint8_t* pixels = picture.pixels(PixelOrder::Rgb);
        std::string error;
        if (!write_png_rgb_bottom_up(path.c_str(), pixels, picture.width(), picture.height(), error))
            ZV_FATAL("Failed to write the still %s: %s", path.c_str(), error.c_str());
        ++written;
        const std::string scenes = frame.scenes ? frame.scenes() : std::string();
        log_line("Wrote still %s scenes %s", path.c_str(), scenes.empty() ? "none" : scenes.c_str());
    }

    void report() override { log_line("Wrote %d stills", written); }

    bool finish(bool, std::vector<ReplacingFile>&) override { return true; }

private:
    std::string folder;
    double every;
    double next_seconds = 0.0;  // the music time of the next still
    int32_t written = 0;
};

}  // namespace

std::unique_ptr<CaptureOutput> open_stills_output(const CaptureSetup& setup) {
    return std::make_unique<StillsOutput>(setup);
}
