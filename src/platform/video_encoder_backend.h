// The encoders' side of VideoEncoder, across the module boundary: the module
// (zorvane-encoders.so, beside the program or installed in its own folder) exports a factory
// and a stamp by the names below.
// Depends on: platform/video_encoder (the settings).
#pragma once

#include <cstdint>
#include <string>

#include "platform/video_encoder.h"

constexpr const char* ENCODER_MODULE_NAME = "zorvane-encoders.so";
constexpr const char* ENCODER_FACTORY_NAME = "zorvane_make_encoder_backend";
constexpr const char* ENCODER_STAMP_NAME = "zorvane_encoder_stamp";

// Called from one thread at a time; each returns false with the reason in `error`.
class EncoderBackend {
public:
    virtual ~EncoderBackend() = default;  // finishes an open file
    virtual bool open(const VideoEncoderSettings& settings, std::string& error) = 0;
    virtual bool add_video_frame(const uint8_t* pixels, std::string& error) = 0;
    virtual bool add_audio(const int16_t* samples, int sample_frames, std::string& error) = 0;
    virtual bool finish(std::string& error) = 0;
};

// What a module must say of itself (its stamp function returns it) before the program calls its
// factory: the version and interface digest both were built from (ZORVANE_ENCODER_STAMP, set
// by the build) and the sizes of what crosses the boundary. A module from another build would
// read the settings with another layout.
inline std::string encoder_stamp() {
    return std::string(ZORVANE_ENCODER_STAMP) + " layout " + std::to_string(sizeof(VideoEncoderSettings)) + "/" +
           std::to_string(sizeof(std::string)) + "/" + std::to_string(sizeof(EncoderBackend));
}
