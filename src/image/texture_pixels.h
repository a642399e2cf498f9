// The pixel work of texture creation, apart from any device: the mip level
// count, nearest-neighbour resampling, the ordered dither of the 16-bit path,
// texel packing into the device formats and the five-tap halving filter.
// Pixels are 8-bit RGBA (bytes R, G, B, A), rows packed.
#pragma once

#include <cstdint>

// Levels of a texture's chain: 1 without a mip chain; otherwise 1 + the
// position of the lowest set bit of the smaller side among bits 1 to 31, so
// that every level but the last halves evenly. A smaller side with no such bit
// (0 or 1) gets one level.
std::uint32_t MipLevelCount(std::uint32_t width, std::uint32_t height, std::uint32_t mip);

// Resamples src (srcWidth x srcHeight) into dst (width x height) by nearest
// neighbour: 8.8 fixed-point column steps, one division per row. All sizes
// must be at least 1.
void ResampleNearest(const std::uint8_t* src, std::uint32_t srcWidth, std::uint32_t srcHeight,
                     std::uint8_t* dst, std::uint32_t width, std::uint32_t height);

// The 2 x 2 ordered dither of the 16-bit path, applied in place to a buffer
// resampled as ResampleNearest does it: the pattern follows the parities of
// each texel's source column and row. Red and blue are rounded to steps of 8,
// green to steps of 4; alpha is left alone.
void DitherForSixteenBits(std::uint8_t* pixels, std::uint32_t srcWidth, std::uint32_t srcHeight,
                          std::uint32_t width, std::uint32_t height);

// One channel's dithered value: the level is the value's low bits, and xOdd and
// yOdd the parities of the source column and row.
std::uint8_t DitherRedBlue(std::uint8_t value, bool xOdd, bool yOdd);
std::uint8_t DitherGreen(std::uint8_t value, bool xOdd, bool yOdd);

// One RGBA texel in a device format.
std::uint32_t PackArgb32(const std::uint8_t* rgba);
std::uint16_t PackR5G6B5(const std::uint8_t* rgba);
std::uint16_t PackX1R5G5B5(const std::uint8_t* rgba);
std::uint16_t PackA4R4G4B4(const std::uint8_t* rgba);

// Halves an image of 3- or 4-byte pixels: a new[] buffer of (height / 2) x
// (width / 2) pixels that the caller frees with delete[]. Output pixel (i, j)
// is (4 x centre + left + right + up + down) / 8 around source pixel (2i, 2j),
// where left and up fall back to the centre on the first column and row. An
// image under 2 pixels in either side gives an empty buffer; another pixel size
// gives null.
std::uint8_t* HalveImage(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                         std::uint32_t bytesPerPixel);
