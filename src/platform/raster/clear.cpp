#include "platform/raster/clear.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Writes (texel & keep) | value into every pixel of r (inside the surface).
void fill(Surface& s, const Rect& r, uint32_t value, uint32_t keep) {
    if (r.empty()) return;
    if (s.bytes_per_pixel() == 2)
        fill_rect<uint16_t>(s, r, uint16_t(value));
    else if (keep)
        fill_masked(s, r, value, keep);
    else
        fill_rect<uint32_t>(s, r, value);
}

}  // namespace

uint32_t quantize_depth(float z, uint32_t bits) {
    if (!(z > 0.0f)) return 0;  // also NaN
    if (z >= 1.0f) return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    if (bits >= 32) return uint32_t(std::floor(double(z) * 4294967295.0 + 0.5));
    float max = float((1u << bits) - 1);
    return uint32_t(std::floor(z * max + 0.5f));
}

bool depth_stencil_texel(Format f, bool depth, float z, bool stencil, uint32_t stencil_value,
                         uint32_t& value, uint32_t& keep) {
    if (!is_depth_format(f)) return false;
    if (!has_stencil(f)) stencil = false;
    if (!depth && !stencil) return false;
    const uint32_t d = quantize_depth(std::clamp(z, 0.0f, 1.0f), depth_bits(f));
    keep = 0;
    switch (f) {
        case Format::D16:
        case Format::D32:
            value = d;
            return true;
        case Format::D24X8:
            value = d << 8;
            return true;
        case Format::D24S8: {
            const uint32_t s = stencil_value & 0xFF;
            value = (depth ? d << 8 : 0) | (stencil ? s : 0);
            keep = (depth ? 0 : 0xFFFFFF00u) | (stencil ? 0 : 0xFFu);
            return true;
        }
        default:
            return false;
    }
}

void clear_colour(Surface& target, const Rect& rect, uint32_t argb) {
    Rect r = intersect(rect, target.bounds());
    if (r.empty() || !is_colour_format(target.format())) return;
    fill(target, r, argb_to_texel(target.format(), argb), 0);
}

void clear_depth_stencil(Surface& target, const Rect& rect, bool depth, float z, bool stencil,
                         uint32_t stencil_value) {
    Rect r = intersect(rect, target.bounds());
    uint32_t value, keep;
    if (r.empty() ||
        !depth_stencil_texel(target.format(), depth, z, stencil, stencil_value, value, keep))
        return;
    fill(target, r, value, keep);
}

void write_resting_rows(const RestingClear& resting, int32_t first_row, int32_t end_row) {
    const auto rests = [](const uint8_t* row, int32_t bx) {
        return (row[bx >> 2] >> (bx & 3)) & 1;
    };
    for (int32_t by = first_row; by < end_row; ++by) {
        uint8_t* row = resting.blocks + size_t(by) * size_t(resting.row_bytes());
        for (int32_t bx = 0; bx < resting.blocks_x;) {
            if (!row[bx >> 2]) {
                bx = (bx | 3) + 1;
                continue;
            }
            if (!rests(row, bx)) {
                ++bx;
                continue;
            }
            int32_t end = bx + 1;
            while (end < resting.blocks_x && rests(row, end)) ++end;
            fill(*resting.target, Rect{4 * bx, 2 * by, 4 * end, 2 * by + 2}, resting.texel,
                 resting.keep);
            bx = end;
        }
        std::fill(row, row + resting.row_bytes(), uint8_t(0));
    }
}

// ---------------------------------------------------------------- held clears

TileClears::TileClears(const Rect& tile, bool hold, const RestingClear* resting)
    : tile_(tile), hold_(hold), resting_(hold && resting && resting->target ? resting : nullptr) {
    if (!resting_) return;
    const Rect r = resting_blocks();
    bool any = false;
    for (int32_t by = r.y0; by < r.y1; ++by) {
        const uint8_t* row = resting_->blocks + size_t(by) * size_t(resting_->row_bytes());
        uint32_t held = 0;
        if (r.x1 - r.x0 == 4) {
            // Four bytes of four bits each into 16 bits (little-endian).
            std::memcpy(&held, row + r.x0, 4);
            held = (held | held >> 4) & 0x00FF00FFu;
            held = (held | held >> 8) & 0xFFFFu;
        } else {
            for (int32_t g = r.x0; g < r.x1; ++g) held |= uint32_t(row[g]) << (4 * (g - r.x0));
        }
        depth_.blocks[by - r.y0] = uint16_t(held);
        any |= held != 0;
    }
    if (!any) return;
    loaded_ = true;
    depth_.target = resting_->target;
    depth_.texel = resting_->texel;
    depth_.keep = resting_->keep;
}

// The tile's bytes of the table: columns of four blocks, rows of blocks.
Rect TileClears::resting_blocks() const {
    return Rect{tile_.x0 >> 4, tile_.y0 >> 1, std::min(tile_.x1 >> 4, resting_->row_bytes()),
                std::min(tile_.y1 >> 1, resting_->blocks_y)};
}

void TileClears::clear_colour(Surface& target, const Rect& rect, uint32_t argb) {
    const Rect r = intersect(intersect(rect, tile_), target.bounds());
    if (r.empty() || !is_colour_format(target.format())) return;
    const uint32_t texel = argb_to_texel(target.format(), argb);
    if (!hold_) return fill(target, r, texel, 0);
    // A held clear of the same target that this one covers would never be seen.
    if (colour_.target && !(colour_.target == &target && contains(r, colour_.rect))) write_colour();
    colour_ = HeldColour{&target, r, texel};
}

void TileClears::clear_depth_stencil(Surface& target, const Rect& rect, bool depth, float z,
                                     bool stencil, uint32_t stencil_value) {
    const Rect r = intersect(intersect(rect, tile_), target.bounds());
    uint32_t value, keep;
    if (r.empty() ||
        !depth_stencil_texel(target.format(), depth, z, stencil, stencil_value, value, keep))
        return;
    if (!hold_) return fill(target, r, value, keep);
    // The whole blocks inside r are held; the pixels around them are written now.
    const Rect inner{(r.x0 + 3) & ~3, (r.y0 + 1) & ~1, r.x1 & ~3, r.y1 & ~1};
    const uint16_t columns =
        inner.empty()
            ? 0
            : uint16_t((1u << ((inner.x1 - tile_.x0) >> 2)) - (1u << ((inner.x0 - tile_.x0) >> 2)));
    // Blocks held with this clear's own value stay held, whether it covers them or not;
    // so a clear of the value that rests adds to it rather than writing it.
    const bool same = depth_.target == &target && depth_.texel == value && depth_.keep == keep;
    if (depth_.target && !same) {
        // Held blocks that this clear overwrites whole would never be seen; the others
        // are written before it.
        if (depth_.target == &target && keep == 0)
            for (int32_t y = inner.y0; y < inner.y1; y += 2)
                depth_.blocks[(y - tile_.y0) >> 1] &= uint16_t(~columns);
        write_depth();
    }
    if (inner.empty()) return fill(target, r, value, keep);
    fill(target, Rect{r.x0, r.y0, r.x1, inner.y0}, value, keep);
    fill(target, Rect{r.x0, inner.y1, r.x1, r.y1}, value, keep);
    fill(target, Rect{r.x0, inner.y0, inner.x0, inner.y1}, value, keep);
    fill(target, Rect{inner.x1, inner.y0, r.x1, inner.y1}, value, keep);
    depth_.target = &target;
    depth_.texel = value;
    depth_.keep = keep;
    for (int32_t y = inner.y0; y < inner.y1; y += 2) depth_.blocks[(y - tile_.y0) >> 1] |= columns;
}

void TileClears::before_colour_write(bool overwritten) {
    if (!overwritten) write_colour();
    colour_.target = nullptr;
}

void TileClears::write_block(int32_t x, int32_t y) {
    fill(*depth_.target, Rect{x, y, x + 4, y + 2}, depth_.texel, depth_.keep);
    release_block(x, y);
}

void TileClears::finish() {
    if (colour_.target) write_colour();
    if (!resting_) {
        if (depth_.target) write_depth();
        return;
    }
    // The tile's bytes of the table say afterwards which of its blocks rest: those that
    // hold the resting clear's value when it stores them, and no others.
    const bool rests = resting_->store && depth_.target == resting_->target &&
                       depth_.texel == resting_->texel && depth_.keep == resting_->keep;
    if (depth_.target && !rests) write_depth();
    // Bytes that started empty stay so unless blocks rest.
    if (!rests && !loaded_) return;
    const Rect r = resting_blocks();
    for (int32_t by = r.y0; by < r.y1; ++by) {
        uint8_t* row = resting_->blocks + size_t(by) * size_t(resting_->row_bytes());
        const uint32_t held = rests ? depth_.blocks[by - r.y0] : 0;
        if (r.x1 - r.x0 == 4) {
            // 16 bits into four bytes of four bits each (little-endian).
            uint32_t bytes = (held | held << 8) & 0x00FF00FFu;
            bytes = (bytes | bytes << 4) & 0x0F0F0F0Fu;
            std::memcpy(row + r.x0, &bytes, 4);
            continue;
        }
        for (int32_t g = r.x0; g < r.x1; ++g) row[g] = uint8_t((held >> (4 * (g - r.x0))) & 0xF);
    }
    if (!rests) return;
    for (uint16_t& blocks : depth_.blocks) blocks = 0;
    depth_.target = nullptr;
}

void TileClears::write_colour() {
    fill(*colour_.target, colour_.rect, colour_.texel, 0);
    colour_.target = nullptr;
}

// The runs of held blocks as rectangles, each over the rows of blocks that hold the same
// blocks (all of them, in a tile that no draw touched).
void TileClears::write_depth() {
    constexpr int32_t kRows = kMaxTileSize / 2;
    for (int32_t row = 0, end; row < kRows; row = end) {
        const uint32_t held = depth_.blocks[row];
        for (end = row + 1; end < kRows && depth_.blocks[end] == held;) ++end;
        const int32_t y0 = tile_.y0 + 2 * row, y1 = tile_.y0 + 2 * end;
        for (uint32_t bits = held; bits;) {
            const int first = __builtin_ctz(bits), n = __builtin_ctz(~(bits >> first));
            fill(*depth_.target, Rect{tile_.x0 + 4 * first, y0, tile_.x0 + 4 * (first + n), y1},
                 depth_.texel, depth_.keep);
            bits &= ~(((1u << n) - 1) << first);
        }
    }
    for (uint16_t& blocks : depth_.blocks) blocks = 0;
    depth_.target = nullptr;
}

}  // namespace raster
