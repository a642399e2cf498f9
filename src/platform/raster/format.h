// Pixel formats the pipeline stores and samples. The numeric values are
// Direct3D 9's D3DFORMAT codes, so the device passes its formats straight through.
#pragma once

#include <cstdint>

namespace raster {

enum class Format : uint32_t {
    Unknown = 0,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    D32 = 71,
    D24S8 = 75,
    D24X8 = 77,
    D16 = 80,
};

// Bytes per pixel, or 0 for a format the pipeline does not know.
constexpr uint32_t bytes_per_pixel(Format f) {
    switch (f) {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
        case Format::D32:
        case Format::D24S8:
        case Format::D24X8:
            return 4;
        case Format::R5G6B5:
        case Format::X1R5G5B5:
        case Format::A1R5G5B5:
        case Format::A4R4G4B4:
        case Format::D16:
            return 2;
        default:
            return 0;
    }
}

constexpr bool is_depth_format(Format f) {
    return f == Format::D32 || f == Format::D24S8 || f == Format::D24X8 || f == Format::D16;
}

constexpr bool is_colour_format(Format f) {
    return bytes_per_pixel(f) != 0 && !is_depth_format(f);
}

constexpr bool has_alpha_channel(Format f) {
    return f == Format::A8R8G8B8 || f == Format::A1R5G5B5 || f == Format::A4R4G4B4;
}

// Bits of depth a depth format stores (0 for colour formats).
constexpr uint32_t depth_bits(Format f) {
    switch (f) {
        case Format::D32:
            return 32;
        case Format::D24S8:
        case Format::D24X8:
            return 24;
        case Format::D16:
            return 16;
        default:
            return 0;
    }
}

constexpr bool has_stencil(Format f) {
    return f == Format::D24S8;
}

// Colour conversions between a format's texel and a D3DCOLOR (0xAARRGGBB).
// Narrow channels widen by bit replication, which equals round(c * 255 / max);
// a format without alpha reads alpha 0xFF.
constexpr uint32_t expand5(uint32_t v) {
    return (v << 3) | (v >> 2);
}
constexpr uint32_t expand6(uint32_t v) {
    return (v << 2) | (v >> 4);
}
constexpr uint32_t expand4(uint32_t v) {
    return v * 17;
}

constexpr uint32_t texel_to_argb(Format f, uint32_t t) {
    switch (f) {
        case Format::A8R8G8B8:
            return t;
        case Format::X8R8G8B8:
            return t | 0xFF000000u;
        case Format::R5G6B5:
            return 0xFF000000u | expand5((t >> 11) & 31) << 16 | expand6((t >> 5) & 63) << 8 |
                   expand5(t & 31);
        case Format::X1R5G5B5:
        case Format::A1R5G5B5: {
            uint32_t a = (f == Format::X1R5G5B5 || (t & 0x8000)) ? 0xFFu : 0u;
            return a << 24 | expand5((t >> 10) & 31) << 16 | expand5((t >> 5) & 31) << 8 |
                   expand5(t & 31);
        }
        case Format::A4R4G4B4:
            return expand4((t >> 12) & 15) << 24 | expand4((t >> 8) & 15) << 16 |
                   expand4((t >> 4) & 15) << 8 | expand4(t & 15);
        default:
            return 0;
    }
}

// Round-to-nearest narrowing of an 8-bit channel to `bits` bits.
constexpr uint32_t narrow8(uint32_t c, uint32_t bits) {
    uint32_t max = (1u << bits) - 1;
    return (c * max + 127) / 255;
}

constexpr uint32_t argb_to_texel(Format f, uint32_t c) {
    uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    switch (f) {
        case Format::A8R8G8B8:
            return c;
        case Format::X8R8G8B8:
            return c | 0xFF000000u;
        case Format::R5G6B5:
            return narrow8(r, 5) << 11 | narrow8(g, 6) << 5 | narrow8(b, 5);
        case Format::X1R5G5B5:
            return 0x8000u | narrow8(r, 5) << 10 | narrow8(g, 5) << 5 | narrow8(b, 5);
        case Format::A1R5G5B5:
            return (a >= 128 ? 0x8000u : 0u) | narrow8(r, 5) << 10 | narrow8(g, 5) << 5 |
                   narrow8(b, 5);
        case Format::A4R4G4B4:
            return narrow8(a, 4) << 12 | narrow8(r, 4) << 8 | narrow8(g, 4) << 4 | narrow8(b, 4);
        default:
            return 0;
    }
}

}  // namespace raster
