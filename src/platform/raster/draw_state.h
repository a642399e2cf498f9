// Everything one draw needs, by value: the device fills a DrawState for each draw
// call and the pipeline keeps its own copy, so later state changes, locks and
// releases cannot reach a draw that is still waiting to be rendered.
//
// State arrays are indexed by the Direct3D 9 numbers (see state_values.h) and hold
// the DWORD values the application set (float states as float bits). Structures
// mirror the Direct3D 9 ones member for member, so the device can copy its own
// D3DMATRIX, D3DLIGHT9, D3DMATERIAL9, D3DVIEWPORT9 and D3DVERTEXELEMENT9 in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/raster/shared_bytes.h"
#include "platform/raster/state_values.h"
#include "platform/raster/surface.h"

namespace raster {

constexpr uint32_t kStageCount = 8;     // fixed-function texture stages and samplers
constexpr uint32_t kMaxMipLevels = 14;  // 8192 down to 1
constexpr uint32_t kMaxLights = 8;
constexpr uint32_t kMaxStreams = 16;
constexpr uint32_t kMaxVertexElements = 64;
constexpr uint32_t kMaxWorldMatrices = 4;
constexpr uint32_t kVertexShaderConstants = 96;
constexpr uint32_t kPixelShaderConstants = 8;

struct Matrix {  // row-major, row vectors: v' = v * M
    float m[4][4];
};
constexpr Matrix kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

struct ColorValue {
    float r, g, b, a;
};
struct Vector3 {
    float x, y, z;
};

struct Light {      // as D3DLIGHT9
    uint32_t type;  // light::Point, Spot, Directional
    ColorValue diffuse, specular, ambient;
    Vector3 position, direction;
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

struct Material {  // as D3DMATERIAL9
    ColorValue diffuse, ambient, specular, emissive;
    float power;
};

struct Viewport {  // as D3DVIEWPORT9
    uint32_t x, y, width, height;
    float min_z, max_z;
};

struct VertexElement {  // as D3DVERTEXELEMENT9
    uint16_t stream, offset;
    uint8_t type, method, usage, usage_index;
};

// One vertex stream. `data` needs to stay valid only during Pipeline::draw, which
// copies the vertices the draw references, unless they lie in the stream's shared
// block (DrawState::shared_streams): the draw then holds that block instead.
struct VertexStream {
    const uint8_t* data = nullptr;
    size_t size = 0;  // bytes readable from data
    uint32_t stride = 0;
};

// A texture bound to a stage: its levels, most detailed first.
struct TextureBinding {
    std::array<SurfacePtr, kMaxMipLevels> levels{};
    uint32_t level_count = 0;
};

// Programmable stages in the pipeline's own executable form (filled in by the
// shader translation; null runs the fixed-function pipeline).
struct ShaderProgram;

struct DrawState {
    // Render, texture stage and sampler states.
    std::array<uint32_t, rs::Count> render_states{};
    std::array<std::array<uint32_t, tss::Count>, kStageCount> stage_states{};
    std::array<std::array<uint32_t, ss::Count>, kStageCount> sampler_states{};
    std::array<TextureBinding, kStageCount> textures{};

    // Transforms: world matrices 0..3 (D3DTS_WORLDMATRIX(i)), view, projection, texture 0..7.
    std::array<Matrix, kMaxWorldMatrices> world{kIdentity, kIdentity, kIdentity, kIdentity};
    Matrix view = kIdentity, projection = kIdentity;
    std::array<Matrix, kStageCount> texture_transform{kIdentity, kIdentity, kIdentity, kIdentity,
                                                      kIdentity, kIdentity, kIdentity, kIdentity};

    std::array<Light, kMaxLights> lights{};
    std::array<bool, kMaxLights> light_enabled{};
    Material material{};

    Viewport viewport{0, 0, 0, 0, 0.0f, 1.0f};
    Rect scissor{};  // used when ScissorTestEnable is set

    SurfacePtr render_target;
    SurfacePtr depth_stencil;  // may be null

    // Vertex layout (from the FVF or the declaration) and streams.
    std::array<VertexElement, kMaxVertexElements> elements{};
    uint32_t element_count = 0;
    std::array<VertexStream, kMaxStreams> streams{};
    std::array<SharedBytesPtr, kMaxStreams> shared_streams{};  // null: copy the vertices

    // Indices: null for DrawPrimitive; else 16- or 32-bit indices, `index_data_size`
    // bytes readable from `indices`, the draw starting at element `start_index`.
    // Held, not copied, when they lie in `shared_indices`.
    const void* indices = nullptr;
    SharedBytesPtr shared_indices;
    size_t index_data_size = 0;
    uint32_t index_size = 2;
    uint32_t start_index = 0;

    // The primitives: type (prim::TriangleList, ...), count, and the vertices:
    // non-indexed draws read vertices start_vertex ... ; indexed ones vertex
    // base_vertex_index + index, with index in min_index ... min_index + num_vertices - 1.
    uint32_t primitive_type = prim::TriangleList;
    uint32_t primitive_count = 0;
    uint32_t start_vertex = 0;
    int32_t base_vertex_index = 0;
    uint32_t min_index = 0;
    uint32_t num_vertices = 0;

    // Shaders (null: fixed function) and their constants.
    std::shared_ptr<const ShaderProgram> vertex_shader, pixel_shader;
    std::array<std::array<float, 4>, kVertexShaderConstants> vs_constants{};
    std::array<std::array<float, 4>, kPixelShaderConstants> ps_constants{};
};

// A DrawState holding Direct3D 9's default render, stage and sampler states, with
// ZENABLE on (as for a device with an automatic depth buffer) and no targets.
DrawState default_draw_state();

// The pixels a viewport covers, its far corner held within the largest surface so
// that no sum of position and size wraps; a viewport may reach past its target.
Rect viewport_rect(const Viewport& v);

// Float states are stored as their bits.
uint32_t float_bits(float f);
float bits_float(uint32_t bits);

}  // namespace raster
