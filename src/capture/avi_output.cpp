// The AVI capture: the AVI writer behind the capture outputs' interface.
#include <string>

#include "capture/capture_output.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "scenes/aviwriter.h"

namespace {

// The writer is opened in the constructor, and any refusal ends the run with a fatal report. Each
// add writes one BGR video frame and then that frame's audio samples. finish closes the writer and
// replaces the earlier files only when the capture was whole.
class AviOutput : public CaptureOutput {
public:
    explicit AviOutput(const CaptureSetup& setup) : name(setup.name) {
        if (!writer.open(name.c_str(), static_cast<float>(setup.frames_per_second), -1, 100))
            ZV_FATAL("Failed to open video file %s\n%s", name.c_str(), writer.open_failure().c_str());
        writer.set_video_size(setup.width, setup.height);
        writer.set_audio_format(setup.audio);
        log_line("Dumping to video file %s", name.c_str());
    }

    void add(const CaptureFrame& frame, PictureSource& picture) override {
        // A refused video frame or audio block ends the run, and a frame with no sample values
        // never calls add_audio.
        if (!writer.add_video_frame(picture.pixels(PixelOrder::Bgr))) stop_on_failure();
        if (frame.sample_values > 0 && !writer.add_audio(frame.samples, frame.sample_frames)) stop_on_failure();
        log_line("Dumped frame %d and wrote %llu samples of audio", frame.number,
                 static_cast<unsigned long long>(frame.sample_values));
    }

    bool finish(bool whole, std::vector<ReplacingFile>& kept) override {
        std::string error;
        writer.close();
        // kept is filled before any replacement, so a capture that was cut short still tells the
        // caller which partial files hold its frames. It then returns false and leaves the earlier
        // files untouched.
        kept = writer.files_written();
        if (whole && !writer.replace_earlier(error))
            ZV_FATAL("Failed to write video file %s\n%s; the capture is kept in %s", name.c_str(), error.c_str(),
                     joined_names(writer.files_written()).c_str());
        log_line("Finished AVI writing");
        return whole;
    }

private:
    // Ends the run after the writer refused a frame or audio, with its reason when it has one.
    [[noreturn]] void stop_on_failure() {
        const std::string failure = writer.write_failure();
        // When the writer gives no reason, the run ends with a generic report.
        if (failure.empty()) ZV_FATAL("Failed assert success");
        // Close first: the file keeps the frames that reached it, with headers and index.
        const std::string file = writer.file_name();
        writer.close();
        ZV_FATAL("Failed to write video file %s: %s. The capture stops here; the frames written before are kept in %s.",
                 file.c_str(), failure.c_str(), joined_names(writer.files_written()).c_str());
    }

    std::string name;
    AviWriter writer;
};

}  // namespace

// No file is touched until the AviOutput constructor opens the writer.
std::unique_ptr<CaptureOutput> open_avi_output(const CaptureSetup& setup) { return std::make_unique<AviOutput>(setup); }

// Only the writer's first file name is checked, so a bad target fails before any frame is
// rendered.
bool check_avi_output(const CaptureSetup& setup, std::string& reason) {
    return ReplacingFile::check(AviWriter::first_file_name(setup.name.c_str()), reason);
}
