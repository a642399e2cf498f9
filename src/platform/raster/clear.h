// Fills a rectangle of a colour surface with one colour, or of a depth-stencil
// surface with one depth and/or stencil value, at memory speed. The rectangle is
// cut to the surface; write masks do not apply (Direct3D's Clear ignores them).
#pragma once

#include <cstdint>

#include "platform/raster/surface.h"

namespace raster {

// `argb` is a D3DCOLOR, converted to the surface's format.
void clear_colour(Surface& target, const Rect& rect, uint32_t argb);

// Writes depth `z` (clamped to 0..1) when `depth` is set and `stencil_value` when
// `stencil` is set and the format has stencil bits; the other part is kept.
void clear_depth_stencil(Surface& target, const Rect& rect, bool depth, float z, bool stencil,
                         uint32_t stencil_value);

// The stored integer for depth z (0..1) in a format of `bits` depth bits.
uint32_t quantize_depth(float z, uint32_t bits);

}  // namespace raster
