// Vertex processing: a vertex shader when the draw has one; else fixed-function: fetch through the
// vertex elements, world, view and projection, tweening, lighting, texture-coordinate selection;
// and pre-transformed vertices passed through. Produces clip-space vertices.
#pragma once

#include <cstdint>

#include "platform/raster/draw_state.h"
#include "platform/raster/render_types.h"
#include "platform/raster/vertex_shader.h"

namespace raster {

// Where one vertex element sits, or stream < 0 when the layout lacks it.
struct ElementRef {
    int32_t stream = -1;
    uint32_t offset = 0;
    uint8_t type = 0;
};

// The vertices a draw copied: vertex i of stream s starts at data[s] + i * stride[s].
struct VertexData {
    const uint8_t* data[kMaxStreams] = {};
    size_t size[kMaxStreams] = {};
    uint32_t stride[kMaxStreams] = {};
};

struct CameraLight {
    uint32_t type;
    float diffuse[3], specular[3], ambient[3];
    float position[3],
        direction[3];  // camera space; direction towards the light for directional lights
    float range, att0, att1, att2, theta_cos, phi_cos, falloff;
};

// A draw's vertex processing, decoded once.
struct VertexSetup {
    ElementRef position, positiont, position1, normal, normal1, diffuse, specular,
        texcoord[kStageCount];
    bool pretransformed = false;
    bool tweening = false;
    float tween = 0.0f;
    Matrix world_view, world_view_projection,
        normal_matrix;  // normal_matrix: inverse-transpose of world_view
    bool lighting = false, normalize = false, specular_enable = false, local_viewer = true,
         color_vertex = true;
    uint32_t diffuse_source = 1, specular_source = 2, ambient_source = 0, emissive_source = 0;
    float global_ambient[3] = {};
    Material material{};
    CameraLight lights[kMaxLights];
    uint32_t light_count = 0;
    uint32_t stage_set[kStageCount] = {};  // vertex coordinate set each stage reads
    bool stage_transform[kStageCount] = {};
    Matrix texture_transform[kStageCount];
    // A vertex shader in place of the fixed-function steps above: its code, the
    // element each input register reads, and its constants with its def values applied.
    const VertexShaderCode* shader = nullptr;
    ElementRef shader_inputs[kVertexShaderInputs];
    VertexConstants shader_constants;
    VertexShaderPath shader_path = VertexShaderPath::Compiled;  // the SIMD form the pixels use
    // Stages whose texture coordinates the draw's pixel program reads; the
    // fixed-function path leaves the others' attributes unwritten.
    uint32_t stages_read = (1u << kStageCount) - 1;
    // Screen mapping: screen = clip / w * scale + offset.
    float scale[3], offset[3];
};

void prepare_vertex_setup(const DrawState& state, VertexSetup& out);

// Processes local vertices [begin, end).
void process_vertices(const VertexSetup& setup, const VertexData& data, uint32_t begin,
                      uint32_t end, ClipVertex* out);

// Expands one element to four components as Direct3D does (missing ones 0, 0, 0, 1).
void fetch_element(uint8_t type, const uint8_t* p, float out[4]);
uint32_t element_size(uint8_t type);

}  // namespace raster
