// A block of pixels: a render target, a depth-stencil buffer or one level of a
// texture. Storage is 64-byte aligned; rows are `pitch()` bytes apart, the pitch
// the device reports when a surface is locked. Surfaces are shared (std::shared_ptr)
// so that a draw still waiting in the pipeline keeps a released resource alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/raster/format.h"

namespace raster {

// A rectangle of pixels, x1 and y1 exclusive.
struct Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Rect intersect(const Rect& a, const Rect& b);
// Whether every pixel of `inner` lies in `outer` (an empty `inner` lies in any).
bool contains(const Rect& outer, const Rect& inner);

class Surface {
public:
    static constexpr uint32_t kMaxSize = 8192;

    // A zero-filled surface, or null for an unknown format or a size of 0 or above kMaxSize.
    static std::shared_ptr<Surface> create(Format format, uint32_t width, uint32_t height);

    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();

    Format format() const { return format_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t pitch() const { return pitch_; }
    uint32_t bytes_per_pixel() const { return raster::bytes_per_pixel(format_); }
    size_t size_bytes() const { return size_t(pitch_) * height_; }
    Rect bounds() const { return Rect{0, 0, int32_t(width_), int32_t(height_)}; }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint8_t* row(uint32_t y) { return data_ + size_t(y) * pitch_; }
    const uint8_t* row(uint32_t y) const { return data_ + size_t(y) * pitch_; }

    // Colour surfaces: one pixel as a D3DCOLOR (0xAARRGGBB; alpha 0xFF without an
    // alpha channel), and the whole surface to or from RGBA8 (bytes R, G, B, A).
    uint32_t argb_at(uint32_t x, uint32_t y) const;
    void set_argb(uint32_t x, uint32_t y, uint32_t argb);
    void read_rgba8(uint8_t* out, size_t out_pitch) const;
    // Colour surfaces: rows y0 to y1 - 1 (within the surface) as 32-bit pixels into
    // rows `out_pitch` bytes apart, 32-bit formats as stored and 16-bit ones widened
    // to D3DCOLOR values.
    void read_argb_rows(uint32_t y0, uint32_t y1, uint8_t* out, size_t out_pitch) const;
    void write_rgba8(const uint8_t* in, size_t in_pitch);

    // Depth surfaces: depth as stored (an integer of depth_bits()), as 0..1, and stencil.
    uint32_t depth_bits_at(uint32_t x, uint32_t y) const;
    float depth_at(uint32_t x, uint32_t y) const;
    uint8_t stencil_at(uint32_t x, uint32_t y) const;

    // Copies pixels and format of a surface of the same size and format.
    void copy_from(const Surface& other);

private:
    Surface(Format format, uint32_t width, uint32_t height, uint32_t pitch, uint8_t* data);
    uint32_t texel_at(uint32_t x, uint32_t y) const;

    Format format_;
    uint32_t width_, height_, pitch_;
    uint8_t* data_;
};

using SurfacePtr = std::shared_ptr<Surface>;

}  // namespace raster
