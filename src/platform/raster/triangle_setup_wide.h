// Triangle set-up of eight triangles at once, one triangle a lane: winding, culling,
// bounds, edge functions, the depth and 1/w planes and the attribute planes. Built once per SIMD
// form (triangle_setup_avx2.cpp, triangle_setup_baseline.cpp); every lane does the scalar set-up's
// IEEE operations in the same order, and the edge functions are exact, so both forms and the scalar
// set-up give the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/raster/triangle_setup.h"

namespace raster::setup_wide {

constexpr uint32_t kLanes = 8;
// Room past a triangle's planes that the last group of four attributes may write.
constexpr size_t kPlaneSlack = 3 * 3;

// Up to eight triangles whose vertices all lie inside every clip plane (so within
// the guard band, which keeps every product of the edge functions below 2^53).
// Lanes past `count` repeat lane 0.
struct Batch {
    const ScreenVertex* screen;  // the draw's, by vertex number
    uint32_t n[3][kLanes];       // the vertex numbers of each lane's corners
    uint32_t count;
};

// What the lanes share: the draw's clip rectangle, culling and depth bias, the draw
// the records name, and its vertices' attributes in the program's order, when the
// set-up works out their planes.
struct Rules {
    Rect clip;
    uint32_t cull_mode;
    float depth_bias, slope_scale_bias;
    uint16_t draw;
    const ClipVertex* vertices;  // null: the caller works out the attribute planes
    uint32_t attrs;              // the program's attributes
    uint32_t attr_bits;          // one bit per program attribute among the first 32
};

// Where a batch's records and attribute planes go: the live lanes' records, packed in
// lane order, with room for eight, and their planes, 3 * attrs floats each from
// `plane_offset` of the chunk's planes on, with room for eight and kPlaneSlack floats.
struct Output {
    Triangle* records;
    float* planes;  // the chunk's planes
    uint32_t plane_offset;
};

// What the lanes' attribute planes need, lane by lane, of the triangles that draw
// something (bit l of `live`), and the union of their bounds (set when any lane is live).
// Vertices 1 and 2 of a lane whose bit is set in `ccw` traded places, as the scalar set-up
// orders them clockwise; the values are those of the ordered vertices.
struct Lanes {
    alignas(32) float dx1[kLanes], dy1[kLanes], dx2[kLanes], dy2[kLanes], inv_det[kLanes];
    alignas(32) float rhw0[kLanes], rhw1[kLanes], rhw2[kLanes];
    uint32_t live, ccw, perspective;
    int32_t x0, y0, x1, y1;  // the union of the live lanes' bounds
};

// Sets up a batch: the live lanes' records, whole (but for their attribute offsets and
// constant masks when the rules name no vertices), their attribute planes when they
// do, and what the caller needs to work the planes out itself.
using SetupFn = void (*)(const Rules& rules, const Batch& batch, Lanes& lanes, const Output& out);
SetupFn setup_avx2();
SetupFn setup_baseline();

}  // namespace raster::setup_wide
