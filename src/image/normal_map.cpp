/*
 * Turns height differences into unit normals packed as bytes. BuildNormalMap picks each texel's
 * neighbours and NormalTexel does the arithmetic, with NormalByte packing each component; no state
 * is kept between texels.
 */
#include "image/normal_map.h"

#include "engine/math_vector.h"

namespace {

constexpr float kPerHeightStep = 0.003921569f;  // 1 / 255

// trunc(component x 127 + 128), held to a byte even for a non-finite scale.
std::uint8_t NormalByte(float component) {
    const float value = component * 127.0f + 128.0f;
    // Negated so that NaN, which fails every comparison, gives 0 instead of reaching the cast.
    if (!(value >= 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return std::uint8_t(value);
}

}  // namespace

void NormalTexel(std::uint8_t here, std::uint8_t right, std::uint8_t below, float scale,
                 std::uint8_t* rgba) {
    Vector3 normal;
    // A step from 0 to 255 at scale 1 gives x = 1; with y = 0 it normalises to about 0.707, stored
    // as 217.
    normal.Set(float(int(right) - int(here)) * kPerHeightStep * scale,
               float(int(below) - int(here)) * kPerHeightStep * scale, 1.0f);
    normal.Normalize();
    rgba[0] = NormalByte(normal.x);
    rgba[1] = NormalByte(normal.y);
    rgba[2] = NormalByte(normal.z);
    rgba[3] = 255;
}

void BuildNormalMap(const std::uint8_t* heights, std::uint32_t width, std::uint32_t height,
                    float scale, std::uint8_t* rgba) {
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = heights + std::size_t(y) * width;
        // The last row takes row 0 as the one below, which also keeps the read inside heights.
        const std::uint8_t* rowBelow = heights + std::size_t(y + 1 == height ? 0 : y + 1) * width;
        for (std::uint32_t x = 0; x < width; ++x, rgba += 4) {
            const std::uint32_t right = x + 1 == width ? 0 : x + 1;
            NormalTexel(row[x], row[right], rowBelow[x], scale, rgba);
        }
    }
}
