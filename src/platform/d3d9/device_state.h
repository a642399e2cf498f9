// Everything a device's Set... calls change, with Direct3D 9's defaults. Bound
// objects are held, so they stay alive while bound even after the application
// released them.
#pragma once

#include <array>
#include <map>

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3d9/object.h"
#include "platform/d3d9/resources.h"
#include "platform/d3d9/shaders.h"

namespace d3d9 {

constexpr DWORD kRenderStateCount = 256;
constexpr DWORD kStageCount = 8;          // texture stages with stage states
constexpr DWORD kStageStateCount = 33;    // D3DTSS_ numbers 1..32
constexpr DWORD kSamplerStateCount = 14;  // D3DSAMP_ numbers 1..13
constexpr DWORD kPixelSamplers = 16;
constexpr DWORD kSamplerSlots = kPixelSamplers + 5;  // and D3DDMAPSAMPLER, the four vertex samplers
constexpr DWORD kWorldMatrices = 256;
constexpr DWORD kStreams = 16;
constexpr DWORD kVertexShaderConstants = 256;  // the most any profile reports
constexpr DWORD kPixelShaderConstants = 8;     // ps.1.x

// The slot of a texture or sampler number (0..15, 256..260), or -1.
int sampler_slot(DWORD sampler);

struct StreamBinding {
    Held<VertexBuffer> buffer;
    UINT offset = 0;
    UINT stride = 0;
};

struct LightSlot {
    D3DLIGHT9 light;
    bool enabled = false;
};

struct DeviceState {
    std::array<DWORD, kRenderStateCount> render{};
    std::array<std::array<DWORD, kStageStateCount>, kStageCount> stage{};
    std::array<std::array<DWORD, kSamplerStateCount>, kSamplerSlots> sampler{};
    std::array<Held<Texture>, kSamplerSlots> textures;

    std::array<D3DMATRIX, kWorldMatrices> world;
    D3DMATRIX view, projection;
    std::array<D3DMATRIX, kStageCount> texture_transform;
    D3DMATERIAL9 material{};
    std::map<DWORD, LightSlot> lights;  // sparse: any index may be set

    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    Held<Surface> render_target;
    Held<Surface> depth_stencil;

    Held<VertexDeclaration> declaration;  // from SetVertexDeclaration or SetFVF
    DWORD fvf = 0;
    std::array<StreamBinding, kStreams> streams;
    Held<IndexBuffer> indices;

    Held<VertexShader> vertex_shader;
    Held<PixelShader> pixel_shader;
    std::array<std::array<float, 4>, kVertexShaderConstants> vs_constants{};
    std::array<std::array<float, 4>, kPixelShaderConstants> ps_constants{};
};

// Direct3D 9's defaults for a device created (or Reset) with or without an
// automatic depth buffer; no objects bound, viewport and scissor empty.
void set_default_states(DeviceState& state, bool auto_depth_stencil);

// The matrix a transform state names, or null for a state that does not exist.
D3DMATRIX* transform_slot(DeviceState& state, D3DTRANSFORMSTATETYPE type);
const D3DMATRIX* transform_slot(const DeviceState& state, D3DTRANSFORMSTATETYPE type);

}  // namespace d3d9
