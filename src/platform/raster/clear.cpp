#include "platform/raster/clear.h"

#include <algorithm>
#include <cmath>

namespace raster {
namespace {

template <typename T>
void fill_rect(Surface& s, const Rect& r, T value) {
    for (int32_t y = r.y0; y < r.y1; ++y) {
        T* row = reinterpret_cast<T*>(s.row(uint32_t(y))) + r.x0;
        std::fill(row, row + (r.x1 - r.x0), value);
    }
}

void fill_masked(Surface& s, const Rect& r, uint32_t value, uint32_t keep_mask) {
    for (int32_t y = r.y0; y < r.y1; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(s.row(uint32_t(y))) + r.x0;
        for (int32_t x = 0; x < r.x1 - r.x0; ++x) row[x] = (row[x] & keep_mask) | value;
    }
}

}  // namespace

uint32_t quantize_depth(float z, uint32_t bits) {
    if (!(z > 0.0f)) return 0;  // also NaN
    if (z >= 1.0f) return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    if (bits >= 32) return uint32_t(std::floor(double(z) * 4294967295.0 + 0.5));
    float max = float((1u << bits) - 1);
    return uint32_t(std::floor(z * max + 0.5f));
}

void clear_colour(Surface& target, const Rect& rect, uint32_t argb) {
    Rect r = intersect(rect, target.bounds());
    if (r.empty() || !is_colour_format(target.format())) return;
    uint32_t texel = argb_to_texel(target.format(), argb);
    if (target.bytes_per_pixel() == 4)
        fill_rect<uint32_t>(target, r, texel);
    else
        fill_rect<uint16_t>(target, r, uint16_t(texel));
}

void clear_depth_stencil(Surface& target, const Rect& rect, bool depth, float z, bool stencil,
                         uint32_t stencil_value) {
    Rect r = intersect(rect, target.bounds());
    Format f = target.format();
    if (r.empty() || !is_depth_format(f)) return;
    if (!has_stencil(f)) stencil = false;
    if (!depth && !stencil) return;
    uint32_t d = quantize_depth(std::clamp(z, 0.0f, 1.0f), depth_bits(f));
    switch (f) {
        case Format::D16:
            fill_rect<uint16_t>(target, r, uint16_t(d));
            break;
        case Format::D32:
            fill_rect<uint32_t>(target, r, d);
            break;
        case Format::D24X8:
            fill_rect<uint32_t>(target, r, d << 8);
            break;
        case Format::D24S8: {
            uint32_t s = stencil_value & 0xFF;
            if (depth && stencil)
                fill_rect<uint32_t>(target, r, d << 8 | s);
            else if (depth)
                fill_masked(target, r, d << 8, 0xFFu);
            else
                fill_masked(target, r, s, 0xFFFFFF00u);
            break;
        }
        default:
            break;
    }
}

}  // namespace raster
