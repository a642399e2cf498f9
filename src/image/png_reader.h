// The engine's PNG reader: bit depth 8, not interlaced, colour types 0 (grey),
// 2 (RGB), 3 (palette) and 6 (RGBA), decoded into 8-bit rows top-down. RGB
// files get an alpha byte synthesised by an alpha mode.
//
// Files are untrusted: a file the reader cannot decode exactly is refused, with a
// cleared DecodedImage and nothing left allocated.
#pragma once

#include <cstddef>
#include <cstdint>

struct DecodedImage {
    uint8_t* pixels;  // heap buffer the caller releases with free(): 4 bytes R, G, B, A
                      // per pixel, or 1 byte per pixel when isGrey is 1
    uint32_t width;
    uint32_t height;
    uint32_t hasAlpha;  // 1 only for RGBA files
    uint32_t isGrey;    // 1 only for grey files
};

// How an RGB file's alpha byte is made from its r, g, b.
enum AlphaMode : uint8_t {
    ALPHA_OPAQUE = 0,     // 255
    ALPHA_BLACK_KEY = 1,  // 0 when r + g + b < 10, else 255
    ALPHA_LUMINANCE = 2,  // a ramp over the luminance: 0 below 0.2, 255 above 0.7
    ALPHA_128 = 3,
    ALPHA_70 = 4,
    ALPHA_150 = 5,
    ALPHA_255 = 6,
    ALPHA_MAGENTA_KEY = 7,  // near-magenta pixels become 0, 0, 0, 0; others alpha 255
};

// The reader accepts sides of 1 to 16384 pixels and at most 256 MiB of decoded
// rows (a build setting, WEXA_PNG_MAX_ROW_BYTES, lower for fuzzing), and reads no
// file over 1 GiB.
// Reads a PNG file into image; returns whether it succeeded. On failure (a file
// that cannot be opened, or that is not a regular file, included) the image holds a null pixel
// pointer, width and height 0 and both flags 0. Alpha modes above 7 write alpha 255.
bool LoadPng(const char* fileName, DecodedImage* image, uint8_t alphaMode);

// The same for a whole file held in memory.
bool DecodePng(const uint8_t* file, size_t size, DecodedImage* image, uint8_t alphaMode);
