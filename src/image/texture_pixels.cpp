/*
 * Converts RGBA pixels on the CPU into the sizes and layouts that textures need. Dithering works
 * on a buffer the resampler has already filled, because it recomputes each texel's source column
 * and row with the same arithmetic. It must run before the 16-bit packers, which simply cut off
 * the low bits it rounds. No state is kept between calls, and only the halving filter allocates
 * memory.
 */
#include "image/texture_pixels.h"

#include <algorithm>
#include <new>

namespace {

// kDither[level][xOdd][yOdd]: how many of the four source parities round up at
// each level of the dropped low bits.
// clang-format off
constexpr std::uint8_t kDither[5][2][2] = {
    {{0, 0}, {0, 0}},
    {{1, 0}, {0, 0}},
    {{1, 0}, {0, 1}},
    {{1, 1}, {0, 1}},
    {{1, 1}, {1, 1}},
};
// clang-format on

std::uint8_t CappedByte(std::uint32_t value) {
    // Rounding up can pass the top: 255 becomes 248 + 8 = 256, which would wrap to 0 without the
    // cap.
    return std::uint8_t(std::min<std::uint32_t>(value, 255));
}

}  // namespace

std::uint32_t MipLevelCount(std::uint32_t width, std::uint32_t height, std::uint32_t mip) {
    if (mip == 0) return 1;
    const std::uint32_t smaller = std::min(width, height);
    // Bit 0 is not tested. For 48 x 64 the lowest set bit of 48 is bit 4, giving 5 levels: 48, 24,
    // 12, 6, 3.
    for (std::uint32_t bit = 1; bit < 32; ++bit) {
        if (smaller & (1u << bit)) return 1 + bit;
    }
    return 1;
}

void ResampleNearest(const std::uint8_t* src, std::uint32_t srcWidth, std::uint32_t srcHeight,
                     std::uint8_t* dst, std::uint32_t width, std::uint32_t height) {
    // The step is rounded down, so the last column stays inside the source row. From 100 to 300
    // columns it is 85, and column 3 reads source column 0 (255 >> 8).
    const std::uint64_t xStep = (std::uint64_t(srcWidth) * 256) / width;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint64_t srcRow = (std::uint64_t(y) * srcHeight) / height;
        const std::uint8_t* srcLine = src + srcRow * srcWidth * 4;
        std::uint64_t position = 0;  // x * xStep, in 8.8 fixed point
        for (std::uint32_t x = 0; x < width; ++x, position += xStep) {
            const std::uint8_t* texel = srcLine + (position >> 8) * 4;
            std::copy(texel, texel + 4, dst);
            dst += 4;
        }
    }
}

std::uint8_t DitherRedBlue(std::uint8_t value, bool xOdd, bool yOdd) {
    // Low bits 4 to 7 share the last level, which rounds up at every parity: 13 always becomes 16,
    // but 10 becomes 16 only where both parities agree, otherwise 8.
    const std::uint32_t level = std::min<std::uint32_t>(value & 7u, 4);
    return CappedByte((value & ~7u) + 8u * kDither[level][xOdd][yOdd]);
}

std::uint8_t DitherGreen(std::uint8_t value, bool xOdd, bool yOdd) {
    const std::uint32_t level = value & 3u;
    return CappedByte((value & ~3u) + 4u * kDither[level][xOdd][yOdd]);
}

void DitherForSixteenBits(std::uint8_t* pixels, std::uint32_t srcWidth, std::uint32_t srcHeight,
                          std::uint32_t width, std::uint32_t height) {
    // Keep this step and the row division identical to ResampleNearest, or the pattern follows the
    // wrong source texels.
    const std::uint64_t xStep = (std::uint64_t(srcWidth) * 256) / width;
    for (std::uint32_t y = 0; y < height; ++y) {
        const bool yOdd = ((std::uint64_t(y) * srcHeight) / height) & 1;
        std::uint64_t position = 0;
        for (std::uint32_t x = 0; x < width; ++x, position += xStep, pixels += 4) {
            const bool xOdd = (position >> 8) & 1;
            pixels[0] = DitherRedBlue(pixels[0], xOdd, yOdd);
            pixels[1] = DitherGreen(pixels[1], xOdd, yOdd);
            pixels[2] = DitherRedBlue(pixels[2], xOdd, yOdd);
        }
    }
}

std::uint32_t PackArgb32(const std::uint8_t* rgba) {
    return (std::uint32_t(rgba[3]) << 24) | (std::uint32_t(rgba[0]) << 16) |
           (std::uint32_t(rgba[1]) << 8) | rgba[2];
}

std::uint16_t PackR5G6B5(const std::uint8_t* rgba) {
    return std::uint16_t(((rgba[0] & 0xF8u) << 8) | ((rgba[1] & 0xFCu) << 3) | (rgba[2] >> 3));
}

std::uint16_t PackX1R5G5B5(const std::uint8_t* rgba) {
    // The top bit stays 0.
    return std::uint16_t(((rgba[0] & 0xF8u) << 7) | ((rgba[1] & 0xF8u) << 2) | (rgba[2] >> 3));
}

std::uint16_t PackA4R4G4B4(const std::uint8_t* rgba) {
    return std::uint16_t(((rgba[3] & 0xF0u) << 8) | ((rgba[0] & 0xF0u) << 4) | (rgba[1] & 0xF0u) |
                         (rgba[2] >> 4));
}

std::uint8_t* HalveImage(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                         std::uint32_t bytesPerPixel) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return nullptr;
    const std::uint32_t outWidth = width / 2;
    const std::uint32_t outHeight = height / 2;
    // A failed allocation also returns null instead of throwing.
    auto* out = new (std::nothrow) std::uint8_t[std::size_t(outWidth) * outHeight * bytesPerPixel];
    if (out == nullptr) return nullptr;
    const std::size_t rowBytes = std::size_t(width) * bytesPerPixel;
    std::uint8_t* dst = out;
    for (std::uint32_t i = 0; i < outHeight; ++i) {
        const std::uint8_t* row = pixels + std::size_t(2 * i) * rowBytes;
        const std::uint8_t* upRow = i == 0 ? row : row - rowBytes;
        // The row below and the pixel to the right need no edge case: 2i + 1 and 2j + 1 stay
        // inside because the halved sizes round down.
        const std::uint8_t* downRow = row + rowBytes;
        for (std::uint32_t j = 0; j < outWidth; ++j) {
            const std::size_t at = std::size_t(2 * j) * bytesPerPixel;
            const std::size_t leftAt = j == 0 ? at : at - bytesPerPixel;
            for (std::uint32_t c = 0; c < bytesPerPixel; ++c) {
                // The weights add up to 8, so the sum is at most 2040 and the shifted result fits
                // a byte.
                const std::uint32_t sum = 4u * row[at + c] + row[leftAt + c] +
                                          row[at + bytesPerPixel + c] + upRow[at + c] +
                                          downRow[at + c];
                *dst++ = std::uint8_t(sum >> 3);
            }
        }
    }
    return out;
}
