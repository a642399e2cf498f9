// The halving of an image that builds each mip level of a texture from the
// level above, as the texture manager does it; the tests use it to see what the
// feather looks like at a distance.
#pragma once

#include <cstdint>
#include <vector>

namespace assets_test {

// One mip step of a w x h image of `channels` bytes per pixel: output pixel
// (row i, column j) is (4 centre + left + right + up + down) / 8 around source
// pixel (2i, 2j), with the centre standing in for the missing left neighbour in
// the first column and the missing upper neighbour in the first row.
inline std::vector<uint8_t> HalveImage(const std::vector<uint8_t>& src, uint32_t w, uint32_t h,
                                       uint32_t channels) {
    const uint32_t ow = w / 2, oh = h / 2;
    std::vector<uint8_t> out(size_t(ow) * oh * channels);
    auto at = [&](uint32_t row, uint32_t col, uint32_t c) {
        return uint32_t(src[(size_t(row) * w + col) * channels + c]);
    };
    for (uint32_t i = 0; i < oh; ++i) {
        for (uint32_t j = 0; j < ow; ++j) {
            for (uint32_t c = 0; c < channels; ++c) {
                const uint32_t centre = at(2 * i, 2 * j, c);
                const uint32_t left = j > 0 ? at(2 * i, 2 * j - 1, c) : centre;
                const uint32_t up = i > 0 ? at(2 * i - 1, 2 * j, c) : centre;
                const uint32_t right = at(2 * i, 2 * j + 1, c);
                const uint32_t down = at(2 * i + 1, 2 * j, c);
                out[(size_t(i) * ow + j) * channels + c] =
                    uint8_t((4 * centre + left + right + up + down) >> 3);
            }
        }
    }
    return out;
}

}  // namespace assets_test
