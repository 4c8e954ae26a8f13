// Read-back of the finished picture for a capture or a still: from the framebuffer bound when
// the frame is done, drawn `supersample` times the capture's size each way when supersampled
// and filtered down to it.
// Depends on: GL (glReadPixels), capture/capture_output (PictureSource).
#pragma once

#include <cstdint>
#include <vector>

#include "capture/capture_output.h"

class PictureReader : public PictureSource {
public:
    PictureReader(int width, int height, int supersample);

    // Makes the next pixels() read the framebuffer again.
    void next_frame() { read = false; }
    // Read from the framebuffer once a frame; asked again in the same order, the same pixels.
    const uint8_t* pixels(PixelOrder order) override;
    int width() const override { return picture_width; }
    int height() const override { return picture_height; }

    // Sizes the driver cannot draw are refused before anything loads: a fatal report.
    static void check_size(int width, int height, int supersample);

private:
    int picture_width, picture_height, supersample;
    bool read = false;  // this frame's picture, in read_order
    PixelOrder read_order = PixelOrder::Bgr;
    std::vector<uint8_t> pixel_buffer;
    std::vector<uint8_t> large_buffer;  // the supersampled picture
};

// Each pixel of `out` (width x height, 3 bytes a pixel) the rounded mean of its k x k block of
// `large` (width * k x height * k): a box filter, the same on every run.
void box_filter(const uint8_t* large, int width, int height, int k, uint8_t* out);
