// The encoded captures, MP4 and MKV: the encoder writing under a partial name that replaces the
// earlier file once the capture is whole.
#include <string>

#include "capture/capture_output.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/video_encoder.h"

namespace {

// Settings shared by the check and the real open, without audio fields, so check_encoded_output
// judges only the video side. The ending that lower_case_ending gives picks MP4 for ".mp4" and MKV
// for any other ending.
VideoEncoderSettings encoder_settings(const CaptureSetup& setup) {
    VideoEncoderSettings settings;
    settings.path = setup.name;
    settings.container = lower_case_ending(setup.name) == ".mp4" ? VideoContainer::Mp4 : VideoContainer::Mkv;
    settings.width = setup.width;
    settings.height = setup.height;
    settings.frames_per_second = setup.frames_per_second;
    settings.crf = setup.run->crf;
    return settings;
}

class EncodedOutput : public CaptureOutput {
public:
    explicit EncodedOutput(const CaptureSetup& setup) : name(setup.name) {
        VideoEncoderSettings settings = encoder_settings(setup);
        // Only the real encoder gets the soundtrack's rate and channel count.
        settings.sample_rate = setup.audio.samples_per_second;
        settings.channels = setup.audio.channels;
        std::string error;
        // The ReplacingFile is created before the encoder opens, so the encoder writes under its
        // partial name and any earlier file called `name` stays untouched until finish replaces
        // it.
        if (!file.create(name, error)) ZV_FATAL("Failed to open video file %s\n%s", name.c_str(), error.c_str());
        settings.path = file.partial_name();
        if (!encoder.open(settings, error)) {
            // A failed encoder open removes the partial file first, so the fatal report leaves no
            // empty capture behind.
            file.remove_partial();
            ZV_FATAL("Failed to open video file %s\n%s", name.c_str(), error.c_str());
        }
        log_line("Dumping to video file %s", name.c_str());
    }

    void add(const CaptureFrame& frame, PictureSource& picture) override {
        std::string failure;
        // The output asks for BGR, so this call may be what reads the framebuffer for this frame.
        if (!encoder.add_video_frame(picture.pixels(PixelOrder::Bgr), failure)) stop_on_failure(failure);
        // A frame with no sample values skips the audio call. sample_frames counts per-channel
        // frames, while sample_values counts every channel's values.
        if (frame.sample_values > 0 && !encoder.add_audio(frame.samples, frame.sample_frames, failure))
            stop_on_failure(failure);
        log_line("Dumped frame %d and wrote %llu samples of audio", frame.number,
                 static_cast<unsigned long long>(frame.sample_values));
    }

    bool finish(bool whole, std::vector<ReplacingFile>& kept) override {
        std::string error;
        // The encoder is finished before any rename, so the file holds its index whether or not it
        // then replaces the target.
        if (!encoder.finish(error))
            ZV_FATAL("Failed to write video file %s: %s. The frames written before are kept in %s.", name.c_str(),
                     error.c_str(), file.partial_name().c_str());
        // Pushed whether or not the run is whole; a failed replace names the partial file from
        // this entry.
        kept.push_back(file);
        if (whole && !file.replace(error))
            ZV_FATAL("Failed to write video file %s\n%s; the capture is kept in %s", name.c_str(), error.c_str(),
                     kept.back().partial_name().c_str());
        log_line("Finished writing %s", whole ? name.c_str() : kept.back().partial_name().c_str());
        // A cut-short encoded capture returns false, as the CaptureOutput contract asks.
        return whole;
    }

private:
    // Ends in ZV_FATAL, so add never goes on after a failed write. The second error from finishing
    // is dropped because the report already carries the first one.
    [[noreturn]] void stop_on_failure(const std::string& failure) {
        // Finish what can be finished: the frames that reached the file stay playable where the
        // disk still takes the index.
        std::string ignored;
        encoder.finish(ignored);
        ZV_FATAL("Failed to write video file %s: %s. The capture stops here; the frames written before are kept in %s.",
                 name.c_str(), failure.c_str(), file.partial_name().c_str());
    }

    std::string name;
    ReplacingFile file;  // where the encoder writes, and the file it replaces
    VideoEncoder encoder;
};

}  // namespace

std::unique_ptr<CaptureOutput> open_encoded_output(const CaptureSetup& setup) {
    return std::make_unique<EncodedOutput>(setup);
}

bool check_encoded_output(const CaptureSetup& setup, std::string& reason) {
    // The encoder settings are checked first, and && stops at the first refusal, so `reason` holds
    // only that one.
    return VideoEncoder::check(encoder_settings(setup), reason) && ReplacingFile::check(setup.name, reason);
}
