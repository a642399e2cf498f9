// Primitive assembly, clipping, culling and triangle set-up for a range of one
// draw's primitives: from processed vertices to triangles ready to bin.
#pragma once

#include <cstdint>

#include "platform/raster/render_types.h"
#include "platform/raster/vertex_processing.h"

namespace raster {

// A vertex projected to the screen: fixed-point position (kSubpixelBits of
// fraction), the same as floats, depth and 1/w. Worked out once per vertex that
// lies inside every clip plane; clipped polygons project their own vertices.
struct ScreenVertex {
    int32_t x, y;
    float fx, fy, z, rhw;
};

// A draw's indices as the application gave them: 16 or 32 bits each, `count`
// of them readable; vertex number = index + bias, valid below the draw's vertex count.
struct IndexSource {
    const uint8_t* bytes = nullptr;  // null: consecutive vertices
    uint32_t size = 2;
    uint32_t count = 0;
    int64_t bias = 0;
};

// How set-up treats the triangles that need no clipping: eight at once (AVX2 where
// the processor has it, or the baseline form), or one at a time. All give the same bits.
enum class SetupPath : uint8_t { Wide, WideBaseline, Scalar };

struct SetupParams {
    const VertexSetup* vertex_setup;
    const ClipVertex* vertices;  // attributes in the program's order, from prepare_vertices()
    const uint8_t* outcodes;     // per vertex, from prepare_vertices()
    const ScreenVertex* screen;  // per vertex whose outcode is 0, from prepare_vertices()
    uint32_t vertex_count;
    IndexSource indices;
    uint32_t primitive_type;
    const PixelProgram* program;
    Rect clip_rect;      // viewport, scissor and target, intersected
    uint32_t cull_mode;  // cull::None, Cw, Ccw
    bool flat;           // SHADEMODE FLAT
    float depth_bias, slope_scale_bias;
    uint32_t wrap[kStageCount];  // WRAPn flags of the coordinate set each stage reads
    uint16_t draw;
    SetupPath path = SetupPath::Wide;
};

// Bit n: the vertex lies outside clip plane n; kNotFinite: its position is not finite.
constexpr uint32_t kNotFinite = 0x80;

// The clip planes of a draw's set-up: a point is inside plane n when
// dot(p[n].n, pos) + p[n].d >= 0. In front of the eye, near, far, and the guard band.
struct ClipPlane {
    float n[4], d;
};
constexpr uint32_t kMaxClipPlanes = 7;
struct ClipPlanes {
    ClipPlane p[kMaxClipPlanes];
    uint32_t count = 0;
};
ClipPlanes make_clip_planes(const VertexSetup& setup);

// Readies vertices [begin, end) for set-up: their outcodes for the set-up's clip
// planes, the screen positions of those inside all of them, and their attributes
// reordered in place into the program's order (attr[k] becomes the program's
// attribute k), so that set-up reads them straight.
void prepare_vertices(const VertexSetup& setup, const PixelProgram& program, ClipVertex* vertices,
                      uint32_t begin, uint32_t end, uint8_t* outcodes, ScreenVertex* screen);

// Processes vertices [begin, end) of a draw (process_vertices()) and readies them
// for set-up (prepare_vertices()). A compiled vertex shader does both in one pass:
// it reads the vertex data straight into its registers and writes the program's
// attributes in order, the outcodes and the screen positions, bit for bit as the
// two steps would. `vertices`, `outcodes` and `screen` are indexed by vertex number.
void shade_and_prepare_vertices(const VertexSetup& setup, const PixelProgram& program,
                                const VertexData& data, uint32_t begin, uint32_t end,
                                ClipVertex* vertices, uint8_t* outcodes, ScreenVertex* screen);

// Number of primitives a type and vertex count give (0 for points and lines,
// which the pipeline does not draw).
uint32_t vertices_for(uint32_t primitive_type, uint32_t primitive_count);

// Sets up primitives [first, end) into `out` (cleared first). Returns how many of
// them the eight-wide set-up took.
uint32_t setup_primitives(const SetupParams& params, uint32_t first, uint32_t end,
                          TriangleChunk& out);

}  // namespace raster
