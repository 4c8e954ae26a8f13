// The supersampled capture's filter: every output pixel from its own k x k block only, each
// channel apart, means rounded half up, and no overflow at full white.
#include "capture/picture_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(BoxFilter, EachPixelIsTheRoundedMeanOfItsOwnBlock) {
    // A 2x2 picture drawn 3 times larger: block (x, y) holds 40 * (2y + x) + 10 * channel, give or
    // take a ripple that sums to nothing over a block, so any pixel taken from a neighbouring
    // block or channel shows.
    const int width = 2, height = 2, k = 3;
    const int ripple[3][3] = {{-2, 1, 1}, {0, 3, -3}, {2, -1, -1}};
    std::vector<uint8_t> large(static_cast<size_t>(width * k) * height * k * 3);
    for (int y = 0; y < height * k; ++y)
        for (int x = 0; x < width * k; ++x)
            for (int c = 0; c < 3; ++c)
                large[(static_cast<size_t>(y) * width * k + x) * 3 + c] =
                    static_cast<uint8_t>(20 + 40 * (2 * (y / k) + x / k) + 10 * c + ripple[y % k][x % k]);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3, 0);
    box_filter(large.data(), width, height, k, out.data());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(out[(static_cast<size_t>(y) * width + x) * 3 + c], 20 + 40 * (2 * y + x) + 10 * c)
                    << "pixel " << x << "," << y << " channel " << c;
}

TEST(BoxFilter, RoundsHalfUpAndKeepsFullWhite) {
    // Blocks of 2x2: {0, 0, 1, 1} is 0.5 and rounds up, {0, 0, 0, 1} is 0.25 and rounds down,
    // {255 x 4} stays 255.
    const int k = 2;
    const uint8_t rows[2][3 * 3 * 2] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255},
        {1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 255, 255, 255, 255, 255, 255},
    };
    std::vector<uint8_t> large(rows[0], rows[0] + sizeof rows);
    std::vector<uint8_t> out(9, 7);
    box_filter(large.data(), 3, 1, k, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 255, 255, 255}));
}
