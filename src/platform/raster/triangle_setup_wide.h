// Triangle set-up of eight triangles at once, one triangle a lane: winding, culling,
// bounds, edge functions and the depth and 1/w planes. Built once per SIMD form
// (triangle_setup_avx2.cpp, triangle_setup_baseline.cpp); every lane does the scalar
// set-up's IEEE operations in the same order, and the edge functions are exact, so
// both forms and the scalar set-up give the same bits.
#pragma once

#include <cstdint>

#include "platform/raster/triangle_setup.h"

namespace raster::setup_wide {

constexpr uint32_t kLanes = 8;

// Up to eight triangles whose vertices all lie inside every clip plane (so within
// the guard band, which keeps every product of the edge functions below 2^53).
// Lanes past `count` repeat lane 0.
struct Batch {
    const ScreenVertex* screen;  // the draw's, by vertex number
    uint32_t n[3][kLanes];       // the vertex numbers of each lane's corners
    uint32_t count;
};

// What the lanes share: the draw's clip rectangle, culling and depth bias.
struct Rules {
    Rect clip;
    uint32_t cull_mode;
    float depth_bias, slope_scale_bias;
};

// The set-up values, lane by lane, of the triangles that draw something (bit l of
// `live`), and the union of their bounds (set when any lane is live). Vertices 1 and 2 of a lane
// whose bit is set in `ccw` traded places, as the scalar set-up orders them clockwise; the planes
// are those of the ordered vertices.
struct Lanes {
    alignas(32) int64_t ec[3][kLanes];
    alignas(32) int32_t ea[3][kLanes];
    alignas(32) int32_t eb[3][kLanes];
    alignas(32) uint32_t x0y0[kLanes], x1y1[kLanes];  // pixel bounds, 16 bits each
    alignas(32) float dx1[kLanes], dy1[kLanes], dx2[kLanes], dy2[kLanes], inv_det[kLanes];
    alignas(32) float z0[kLanes], zdx[kLanes], zdy[kLanes];
    alignas(32) float w0[kLanes], wdx[kLanes], wdy[kLanes];
    uint32_t live, ccw, perspective;
    int32_t x0, y0, x1, y1;  // the union of the live lanes' bounds
};

using SetupFn = void (*)(const Rules& rules, const Batch& batch, Lanes& out);
SetupFn setup_avx2();
SetupFn setup_baseline();

}  // namespace raster::setup_wide
