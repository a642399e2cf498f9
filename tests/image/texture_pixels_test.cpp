// The pixel work of texture creation: level counts, resampling, dithering,
// packing and halving, on plain buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "image/texture_pixels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MipLevelCount, FollowsTheLowestSetBitOfTheSmallerSide) {
    struct Case {
        std::uint32_t w, h, mip, levels;
    };
    const Case cases[] = {
        {256, 256, 1, 9}, {256, 64, 1, 7},  {64, 256, 1, 7}, {12, 12, 1, 3}, {6, 6, 1, 2},
        {5, 5, 1, 3},     {256, 256, 0, 1}, {256, 1, 1, 1},  {1, 1, 1, 1},   {0, 8, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MipLevelCount(c.w, c.h, c.mip), c.levels)
            << c.w << " x " << c.h << " mip " << c.mip;
}

// An image whose texel i holds bytes (i, i, i, i), i in row-major order.
Bytes Numbered(std::uint32_t w, std::uint32_t h) {
    Bytes pixels(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
        for (int c = 0; c < 4; ++c) pixels[i * 4 + c] = std::uint8_t(i);
    return pixels;
}

// The source texel index that each destination texel took.
std::vector<int> SourceIndices(const Bytes& resampled) {
    std::vector<int> indices;
    for (std::size_t i = 0; i < resampled.size(); i += 4) indices.push_back(resampled[i]);
    return indices;
}

TEST(ResampleNearest, PicksNearestTexelsByFixedPointSteps) {
    Bytes row = Numbered(3, 1), two(2 * 4);
    ResampleNearest(row.data(), 3, 1, two.data(), 2, 1);
    EXPECT_EQ(SourceIndices(two), (std::vector<int>{0, 1}));

    Bytes square = Numbered(2, 2), four(4 * 4 * 4);
    ResampleNearest(square.data(), 2, 2, four.data(), 4, 4);
    EXPECT_EQ(SourceIndices(four),
              (std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3}));

    Bytes big = Numbered(8, 4), half(4 * 2 * 4);
    ResampleNearest(big.data(), 8, 4, half.data(), 4, 2);
    EXPECT_EQ(SourceIndices(half), (std::vector<int>{0, 2, 4, 6, 16, 18, 20, 22}));
}

TEST(Dither, RoundsLowBitsByTheSourceParities) {
    // Red 5 (level 4) always rounds up; red 1 (level 1) only at even, even.
    for (bool xOdd : {false, true})
        for (bool yOdd : {false, true}) {
            EXPECT_EQ(DitherRedBlue(5, xOdd, yOdd), 8);
            EXPECT_EQ(DitherRedBlue(1, xOdd, yOdd), (!xOdd && !yOdd) ? 8 : 0);
        }
    EXPECT_EQ(DitherRedBlue(2, true, true), 8);  // level 2: even-even and odd-odd
    EXPECT_EQ(DitherRedBlue(2, true, false), 0);
    EXPECT_EQ(DitherRedBlue(3, false, true), 8);  // level 3: all but odd x, even y
    EXPECT_EQ(DitherRedBlue(3, true, false), 0);
    EXPECT_EQ(DitherRedBlue(255, false, false), 255);  // capped
    EXPECT_EQ(DitherGreen(2, true, true), 4);
    EXPECT_EQ(DitherGreen(2, false, true), 0);
    EXPECT_EQ(DitherGreen(254, false, false), 255);

    // In a buffer: parities are those of the source texel, alpha stays.
    Bytes src(2 * 2 * 4, 1);
    Bytes texels(4 * 4 * 4);
    ResampleNearest(src.data(), 2, 2, texels.data(), 4, 4);
    DitherForSixteenBits(texels.data(), 2, 2, 4, 4);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            const std::uint8_t* t = &texels[(y * 4 + x) * 4];
            const bool evenEven = x < 2 && y < 2;
            EXPECT_EQ(t[0], evenEven ? 8 : 0) << x << "," << y;
            EXPECT_EQ(t[1], evenEven ? 4 : 0);
            EXPECT_EQ(t[3], 1);
        }
}

TEST(Pack, WritesEachDeviceFormat) {
    const std::uint8_t rgba[4] = {0xFF, 0x84, 0x0F, 0x7C};
    EXPECT_EQ(PackArgb32(rgba), 0x7CFF840Fu);
    EXPECT_EQ(PackR5G6B5(rgba), 0xF800 | (0x84 << 3) | 0x01);
    EXPECT_EQ(PackX1R5G5B5(rgba), 0x7C00 | (0x80 << 2) | 0x01);
    EXPECT_EQ(PackA4R4G4B4(rgba), 0x7000 | 0x0F00 | 0x80 | 0x0);
}

std::unique_ptr<std::uint8_t[]> Halve(const Bytes& src, std::uint32_t w, std::uint32_t h,
                                      std::uint32_t bpp) {
    return std::unique_ptr<std::uint8_t[]>(HalveImage(src.data(), w, h, bpp));
}

TEST(HalveImage, FiltersFiveTapsWithEdgesFallingBackToTheCentre) {
    Bytes uniform(6 * 4 * 3, 77);
    auto out = Halve(uniform, 6, 4, 3);
    for (int i = 0; i < 3 * 2 * 3; ++i) EXPECT_EQ(out[i], 77);

    // 2 x 2: (6 p00 + p01 + p10) / 8 in every channel.
    const Bytes two = {200, 0, 255, 9, 100, 0, 255, 9, 40, 8, 255, 9, 0, 0, 0, 0};
    out = Halve(two, 2, 2, 4);
    EXPECT_EQ(out[0], (6 * 200 + 100 + 40) / 8);
    EXPECT_EQ(out[1], 8 / 8);
    EXPECT_EQ(out[2], 255);  // 8 x 255 does not overflow
    EXPECT_EQ(out[3], 9);

    // Inside the image all four neighbours count: a 4 x 4 of numbered bytes.
    Bytes grid(16);
    for (int i = 0; i < 16; ++i) grid[i] = std::uint8_t(i * 10);
    Bytes rgb(16 * 3);
    for (int i = 0; i < 16; ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = grid[i];
    out = Halve(rgb, 4, 4, 3);
    // Output (1, 1) centres on source (2, 2) = 100: left 90, right 110, up 60, down 140.
    EXPECT_EQ(out[(1 * 2 + 1) * 3], (4 * 100 + 90 + 110 + 60 + 140) / 8);
    // Output (0, 1) centres on (0, 2) = 20: left 10, right 30, up = centre, down 60.
    EXPECT_EQ(out[1 * 3], (4 * 20 + 10 + 30 + 20 + 60) / 8);

    EXPECT_NE(Halve(uniform, 6, 1, 3), nullptr);  // empty, not written
    EXPECT_EQ(Halve(uniform, 6, 4, 2), nullptr);  // unknown pixel size
}

}  // namespace
