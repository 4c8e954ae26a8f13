/*
 * PictureReader reads each finished frame back with glReadPixels into a packed buffer of 3-byte
 * pixels, and keeps it for that frame and pixel order until next_frame() clears the flag. When
 * supersampled, it reads the framebuffer at k times the size each way into large_buffer, and
 * box_filter averages each k x k block down into pixel_buffer. check_size compares the
 * supersampled size with the driver's texture, renderbuffer and viewport limits. It is a static
 * call, so it can refuse a size before the constructor ever runs.
 */
#include "capture/picture_reader.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>

#include "platform/fatal.h"

// A supersample of 0 or less is clamped to 1, meaning no supersampling. pixel_buffer is width x
// height x 3 bytes: 1920x1080 gives 6,220,800.
PictureReader::PictureReader(int width, int height, int supersample)
    : picture_width(width), picture_height(height), supersample(std::max(1, supersample)),
      pixel_buffer(static_cast<size_t>(width) * height * 3, 0) {}

const uint8_t* PictureReader::pixels(PixelOrder order) {
    // Reuse holds only for the same order: asking for Rgb after Bgr in one frame reads again and
    // overwrites the buffer.
    if (read && read_order == order) return pixel_buffer.data();
    read = true;
    read_order = order;
    const GLenum format = order == PixelOrder::Bgr ? GL_BGR : GL_RGB;
    // Rows of 3-byte pixels need not be a multiple of 4 bytes long: read them packed.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (supersample <= 1) {
        glReadPixels(0, 0, picture_width, picture_height, format, GL_UNSIGNED_BYTE, pixel_buffer.data());
        // Pack alignment goes back to 4, the GL default, on both paths.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return pixel_buffer.data();
    }
    const int k = supersample;
    // Grown as needed and kept across frames: 1920x1080 at k = 2 needs 3840 x 2160 x 3 =
    // 24,883,200 bytes.
    large_buffer.resize(static_cast<size_t>(picture_width) * k * static_cast<size_t>(picture_height) * k * 3);
    glReadPixels(0, 0, picture_width * k, picture_height * k, format, GL_UNSIGNED_BYTE, large_buffer.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    box_filter(large_buffer.data(), picture_width, picture_height, k, pixel_buffer.data());
    return pixel_buffer.data();
}

void box_filter(const uint8_t* large, int width, int height, int k, uint8_t* out) {
    const size_t large_width = static_cast<size_t>(width) * k;
    // With k = 3, area is 9; adding area / 2 rounds to the nearest, so a block sum of 5 gives (5 +
    // 4) / 9 = 1 rather than 0.
    const unsigned area = static_cast<unsigned>(k * k);
    std::vector<unsigned> sums(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        // One row of per-channel totals, reset for each output row and filled from its k source
        // rows.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < k; ++dy) {
            const uint8_t* row = large + (static_cast<size_t>(y) * k + dy) * large_width * 3;
            for (int x = 0; x < width; ++x)
                for (int dx = 0; dx < k; ++dx)
                    for (int c = 0; c < 3; ++c) sums[static_cast<size_t>(x) * 3 + c] += row[(static_cast<size_t>(x) * k + dx) * 3 + c];
        }
        uint8_t* line = out + static_cast<size_t>(y) * width * 3;
        for (size_t i = 0; i < sums.size(); ++i) line[i] = static_cast<uint8_t>((sums[i] + area / 2) / area);
    }
}

void PictureReader::check_size(int width, int height, int supersample) {
    GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const int limit_w = std::min({texture, renderbuffer, viewport[0]});
    const int limit_h = std::min({texture, renderbuffer, viewport[1]});
    // Products are taken in int64_t so a large size times supersample cannot overflow int before
    // the compare with the smallest limit on each axis.
    const int64_t w = static_cast<int64_t>(width) * supersample, h = static_cast<int64_t>(height) * supersample;
    if (w > limit_w || h > limit_h)
        ZV_FATAL("Can't capture at %dx%d%s: this driver draws pictures of at most %dx%d", width, height,
                 supersample > 1 ? (" supersampled " + std::to_string(supersample) + "x").c_str() : "", limit_w,
                 limit_h);
}
