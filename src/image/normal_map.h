// The normal map of an 8-bit height map, apart from any device: each texel's
// normal from the height steps to its right and lower neighbours, which wrap
// around the edges, so that the map tiles.
#pragma once

#include <cstdint>

// One texel's normal as bytes R, G, B, A: (dx, dy, 1) normalised, where dx and
// dy are the height steps to the right and lower neighbours in units of 1/255,
// times scale; each component maps -1..1 to 1..255, and A is 255.
void NormalTexel(std::uint8_t here, std::uint8_t right, std::uint8_t below, float scale,
                 std::uint8_t* rgba);

// Fills rgba (width x height x 4 bytes) from heights (width x height bytes).
// Both sides must be at least 1.
void BuildNormalMap(const std::uint8_t* heights, std::uint32_t width, std::uint32_t height,
                    float scale, std::uint8_t* rgba);
