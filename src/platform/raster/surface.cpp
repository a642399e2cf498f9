/*
 * Allocates pixel blocks and converts their contents between the stored format and D3DCOLOR, RGBA8
 * or depth values. create() is the way in: it checks the size, fixes the pitch and hands zeroed
 * memory to a Surface, which frees it when the last shared pointer goes. Single-pixel reads go
 * through texel_at(), which checks bounds and yields the raw texel for the colour, depth and
 * stencil readers to interpret. Nothing here locks, so callers must keep writers apart from other
 * users of the same pixels.
 */
#include "platform/raster/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace raster {

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    // Rectangles that do not overlap would leave inverted corners; they become the all-zero
    // rectangle instead.
    if (r.empty()) return Rect{};
    return r;
}

bool contains(const Rect& outer, const Rect& inner) {
    return inner.empty() || (inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
                             inner.y1 <= outer.y1);
}

std::shared_ptr<Surface> Surface::create(Format format, uint32_t width, uint32_t height) {
    uint32_t bpp = raster::bytes_per_pixel(format);
    // The size limit also keeps the 32-bit pitch arithmetic below from overflowing.
    if (bpp == 0 || width == 0 || height == 0 || width > kMaxSize || height > kMaxSize)
        return nullptr;
    // Rows are padded to a multiple of 4 bytes: five 16-bit pixels take 10 bytes and get a pitch
    // of 12.
    uint32_t pitch = (width * bpp + 3u) & ~3u;
    // Spare bytes keep a 4-pixel-wide block load at the end of the last row inside the allocation.
    size_t bytes = (size_t(pitch) * height + 64 + 63) & ~size_t(63);
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding above,
    // and its memory must be released with free(), not delete.
    auto* data = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    if (!data) return nullptr;
    std::memset(data, 0, bytes);
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<Surface>(new Surface(format, width, height, pitch, data));
}

Surface::Surface(Format format, uint32_t width, uint32_t height, uint32_t pitch, uint8_t* data)
    : format_(format), width_(width), height_(height), pitch_(pitch), data_(data) {}

Surface::~Surface() {
    std::free(data_);
}

uint32_t Surface::texel_at(uint32_t x, uint32_t y) const {
    // Outside the surface the raw texel is 0, which argb_at() still converts by format, so its
    // result there need not be 0.
    if (x >= width_ || y >= height_) return 0;
    const uint8_t* p = row(y) + size_t(x) * bytes_per_pixel();
    if (bytes_per_pixel() == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t Surface::argb_at(uint32_t x, uint32_t y) const {
    return texel_to_argb(format_, texel_at(x, y));
}

void Surface::set_argb(uint32_t x, uint32_t y, uint32_t argb) {
    if (x >= width_ || y >= height_ || !is_colour_format(format_)) return;
    uint32_t t = argb_to_texel(format_, argb);
    uint8_t* p = row(y) + size_t(x) * bytes_per_pixel();
    if (bytes_per_pixel() == 4) {
        std::memcpy(p, &t, 4);
    } else {
        uint16_t v = uint16_t(t);
        std::memcpy(p, &v, 2);
    }
}

void Surface::read_rgba8(uint8_t* out, size_t out_pitch) const {
    for (uint32_t y = 0; y < height_; ++y) {
        uint8_t* o = out + y * out_pitch;
        for (uint32_t x = 0; x < width_; ++x) {
            uint32_t c = argb_at(x, y);
            o[4 * x + 0] = uint8_t(c >> 16);
            o[4 * x + 1] = uint8_t(c >> 8);
            o[4 * x + 2] = uint8_t(c);
            o[4 * x + 3] = uint8_t(c >> 24);
        }
    }
}

void Surface::read_argb_rows(uint32_t y0, uint32_t y1, uint8_t* out, size_t out_pitch) const {
    y1 = std::min(y1, height_);
    // Row y0 lands at the start of `out`, not y0 rows into it.
    for (uint32_t y = y0; y < y1; ++y, out += out_pitch) {
        if (bytes_per_pixel() == 4) {
            // Copies the pixels without the row's padding, as `out` has a pitch of its own.
            std::memcpy(out, row(y), size_t(width_) * 4);
            continue;
        }
        const uint8_t* in = row(y);
        for (uint32_t x = 0; x < width_; ++x) {
            uint16_t t;
            std::memcpy(&t, in + 2 * x, 2);
            const uint32_t c = texel_to_argb(format_, t);
            std::memcpy(out + 4 * x, &c, 4);
        }
    }
}

void Surface::write_rgba8(const uint8_t* in, size_t in_pitch) {
    for (uint32_t y = 0; y < height_; ++y) {
        const uint8_t* i = in + y * in_pitch;
        // On a surface without a colour format set_argb() returns at once, so nothing is written.
        for (uint32_t x = 0; x < width_; ++x)
            set_argb(x, y,
                     uint32_t(i[4 * x + 3]) << 24 | uint32_t(i[4 * x]) << 16 |
                         uint32_t(i[4 * x + 1]) << 8 | i[4 * x + 2]);
    }
}

uint32_t Surface::depth_bits_at(uint32_t x, uint32_t y) const {
    uint32_t t = texel_at(x, y);
    switch (format_) {
        case Format::D24S8:
        case Format::D24X8:
            // Depth fills the upper 24 bits: texel 0x80000012 has depth 0x800000 and low byte
            // 0x12, which stencil_at() returns for D24S8.
            return t >> 8;
        case Format::D32:
        case Format::D16:
            return t;
        default:
            return 0;
    }
}

float Surface::depth_at(uint32_t x, uint32_t y) const {
    uint32_t bits = depth_bits(format_);
    if (bits == 0) return 0.0f;
    // The shift is done in 64 bits because 1 << 32 does not fit in 32, and in double because a
    // float cannot hold 2^32 - 1 exactly.
    double max = double((uint64_t(1) << bits) - 1);
    return float(double(depth_bits_at(x, y)) / max);
}

uint8_t Surface::stencil_at(uint32_t x, uint32_t y) const {
    return format_ == Format::D24S8 ? uint8_t(texel_at(x, y) & 0xFF) : 0;
}

void Surface::copy_from(const Surface& other) {
    // A mismatch leaves this surface unchanged and reports nothing.
    if (other.format_ != format_ || other.width_ != width_ || other.height_ != height_) return;
    // Equal format and width give equal pitch, so one copy covers all rows with their padding.
    std::memcpy(data_, other.data_, size_bytes());
}

}  // namespace raster
