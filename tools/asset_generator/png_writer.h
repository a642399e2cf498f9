// Writes 8-bit, non-interlaced PNG files of colour type 0 (grey) or 2 (RGB).
//
// Each row gets the filter (None, Sub, Up, Average or Paeth) whose output has the
// smallest sum of absolute values, the usual heuristic; the zlib stream is split
// over several IDAT chunks. No ancillary chunks are written.
#pragma once

#include <cstdint>

#include "byte_buffer.h"

namespace assets {

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;  // 1 grey, 3 RGB
    ByteBuffer pixels;      // rows top-down, channels bytes per pixel

    Image(uint32_t w, uint32_t h, uint32_t c)
        : width(w), height(h), channels(c), pixels(size_t(w) * h * c) {}

    uint8_t* At(uint32_t x, uint32_t y) { return &pixels[(size_t(y) * width + x) * channels]; }
};

// Largest IDAT data length; smaller streams are still split in two.
inline constexpr size_t kMaxIdatBytes = 8192;

ByteBuffer EncodePng(const Image& image);

}  // namespace assets
