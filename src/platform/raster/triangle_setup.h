// Primitive assembly, clipping, culling and triangle set-up for a range of one
// draw's primitives: from processed vertices to triangles ready to bin.
#pragma once

#include <cstdint>

#include "platform/raster/render_types.h"
#include "platform/raster/vertex_processing.h"

namespace raster {

struct SetupParams {
  const VertexSetup* vertex_setup;
  const ClipVertex* vertices;
  const uint8_t* outcodes;  // per vertex, from clip_outcodes()
  uint32_t vertex_count;
  const uint32_t* indices;  // local vertex numbers, or null for consecutive vertices
  uint32_t primitive_type;
  const PixelProgram* program;
  Rect clip_rect;      // viewport, scissor and target, intersected
  uint32_t cull_mode;  // cull::None, Cw, Ccw
  bool flat;           // SHADEMODE FLAT
  float depth_bias, slope_scale_bias;
  uint32_t wrap[kStageCount];  // WRAPn flags of the coordinate set each stage reads
  uint16_t draw;
};

// Bit n: the vertex lies outside clip plane n; kNotFinite: its position is not finite.
constexpr uint32_t kNotFinite = 0x80;

// The outcodes of vertices [begin, end), for the set-up's clip planes.
void clip_outcodes(const VertexSetup& setup, const ClipVertex* vertices, uint32_t begin, uint32_t end,
                   uint8_t* out);

// Number of primitives a type and vertex count give (0 for points and lines,
// which the pipeline does not draw).
uint32_t vertices_for(uint32_t primitive_type, uint32_t primitive_count);

// Sets up primitives [first, end) into `out` (cleared first).
void setup_primitives(const SetupParams& params, uint32_t first, uint32_t end, TriangleChunk& out);

}  // namespace raster
