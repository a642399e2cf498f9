// The object renderer: EngineContext::RenderContainer draws the engine's
// current container. It sets up the vertex stream and the fixed-function
// stages by the container's vertex format, draws along the path its kind and
// flags choose, and resets texture stages 0 and 1 at the end.
#include <bit>

#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "platform/d3d9/d3d9_api.h"
#include "render/render_call.h"
#include "render/vertex_buffer_container.h"

namespace {

constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;  // 0x112
constexpr UINT kLitStride = 32;

// What a format's set-up does besides setting the stream.
enum class SetUpExtra {
    None,
    UnbindStage0,  // stage 0 draws untextured
    TexCoords01,   // the two-texture effects read sets 0, 1
    TexCoords10,   // ... or 1, 0
    WrapSampler1,  // sampler 1 wraps, without mip filtering
    Material,      // the default material
    LitTweening,   // code 5: its own steps
};

struct FormatSetUp {
    std::uint32_t code;
    UINT stride;
    DWORD fvf;
    SetUpExtra extra;
};

// Codes from 32 up are the skinned twins: their position (0xE with 0x1000) is
// three coordinates and then the weights, the last one holding four bone bytes.
// clang-format off
constexpr FormatSetUp kFormatSetUps[] = {
    {0, 24, 0x142, SetUpExtra::None},
    {1, 24, 0x142, SetUpExtra::None},
    {2, 16, 0x42, SetUpExtra::UnbindStage0},
    {3, 24, 0x142, SetUpExtra::None},
    {4, 32, 0x242, SetUpExtra::TexCoords01},
    {5, kLitStride, kLitFvf, SetUpExtra::LitTweening},
    {6, 32, 0x242, SetUpExtra::TexCoords10},
    {7, 40, 0x342, SetUpExtra::WrapSampler1},
    {9, 60, 0x452, SetUpExtra::WrapSampler1},
    {32, 44, 0x114E, SetUpExtra::None},
    {33, 44, 0x114E, SetUpExtra::None},
    {34, 36, 0x104E, SetUpExtra::UnbindStage0},
    {35, 44, 0x114E, SetUpExtra::None},
    {36, 52, 0x124E, SetUpExtra::TexCoords01},
    {37, 52, 0x111E, SetUpExtra::Material},
    {38, 52, 0x124E, SetUpExtra::TexCoords10},
    {39, 60, 0x134E, SetUpExtra::WrapSampler1},
    {41, 80, 0x145E, SetUpExtra::WrapSampler1},
};
// clang-format on

// Null for codes 8 and 40 and every code outside the table: such a container
// has no stream the renderer can describe.
const FormatSetUp* FindFormatSetUp(std::uint32_t code) {
    for (const FormatSetUp& setUp : kFormatSetUps)
        if (setUp.code == code) return &setUp;
    return nullptr;
}

// The two morph declarations: 32-byte lit vertices in stream 0 and the first
// morph target in stream 1. The first (fixed-function tweening) blends the
// texture coordinates too; the second (shaders) carries position and normal only.
constexpr D3DVERTEXELEMENT9 kTweeningElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
    {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1},
    {1, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};
constexpr D3DVERTEXELEMENT9 kEffectMorphElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
    {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1},
    D3DDECL_END(),
};

}  // namespace

IDirect3DVertexDeclaration9* MorphDeclaration(EngineContext& engine, int which) {
    IDirect3DVertexDeclaration9*& declaration = engine.morphDeclarations[which];
    if (declaration == nullptr)
        engine.device->CreateVertexDeclaration(
            which == 0 ? kTweeningElements : kEffectMorphElements, &declaration);
    return declaration;
}

void SetMorphStreams(IDirect3DDevice9* device, const VertexBufferContainer& mesh) {
    device->SetStreamSource(0, mesh.vertexBuffer, 0, kLitStride);
    device->SetStreamSource(1, mesh.morphTargets[0], 0, kLitStride);
}

namespace {

void SetUpLitFormat(RenderCall& call) {
    IDirect3DDevice9* device = call.device;
    VertexBufferContainer& container = call.container;
    device->SetFVF(kLitFvf);
    if (container.flags & CF_SHADOW_VOLUME) {
        device->SetStreamSource(0, container.vertexBuffer, 0, kLitStride);
        return;
    }
    // Without a morph target there is nothing to tween towards: the container
    // draws as it is.
    if ((container.flags & CF_MORPH) && HasMorphTarget(container)) {
        device->SetVertexDeclaration(MorphDeclaration(call.engine, 0));
        device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
        device->SetRenderState(D3DRS_TWEENFACTOR, std::bit_cast<DWORD>(container.tweenFactor));
        SetMorphStreams(call.device, call.container);
    } else {
        device->SetStreamSource(0, container.vertexBuffer, 0, kLitStride);
    }
    device->SetMaterial(&DefaultMaterial());
}

void WrapSampler1(IDirect3DDevice9* device) {
    device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

void SetUpFormat(RenderCall& call, const FormatSetUp& setUp) {
    IDirect3DDevice9* device = call.device;
    if (setUp.extra == SetUpExtra::LitTweening) {
        SetUpLitFormat(call);
        return;
    }
    if (setUp.extra == SetUpExtra::UnbindStage0) device->SetTexture(0, nullptr);
    if (setUp.extra == SetUpExtra::WrapSampler1) WrapSampler1(device);
    device->SetStreamSource(0, call.container.vertexBuffer, 0, setUp.stride);
    device->SetFVF(setUp.fvf);
    if (setUp.extra == SetUpExtra::Material) device->SetMaterial(&DefaultMaterial());
    if (setUp.extra == SetUpExtra::TexCoords01) {
        call.coord0 = 0;
        call.coord1 = 1;
    }
    if (setUp.extra == SetUpExtra::TexCoords10) {
        call.coord0 = 1;
        call.coord1 = 0;
    }
}

void SetUpStage0(const RenderCall& call) {
    IDirect3DDevice9* device = call.device;
    const DWORD op = DWORD(call.engine.stage0Op);
    device->SetTextureStageState(0, D3DTSS_COLOROP, op);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// The container drawn whole through its own effect, each pass drawing all of it.
bool DrawOwnEffect(RenderCall& call) {
    VertexBufferContainer& container = call.container;
    IDirect3DDevice9* device = call.device;
    if (container.effect == nullptr) return true;
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if ((container.flags & CF_MORPH) && HasMorphTarget(container)) {
        device->SetFVF(kLitFvf);
        device->SetVertexDeclaration(MorphDeclaration(call.engine, 1));
        SetMorphStreams(call.device, call.container);
    }
    device->SetIndices(container.indexBuffer);
    DrawWithEffect(call, container.effect, WholeContainerDraw(container));
    container.ReleaseHeldTextures();
    device->SetVertexDeclaration(nullptr);
    return true;
}

bool DrawPlain(const RenderCall& call) {
    call.device->SetIndices(call.container.indexBuffer);
    DrawIndexed(call.device, WholeContainerDraw(call.container));
    return true;
}

// False when a path ended the call at once.
bool DrawByPath(RenderCall& call) {
    const VertexBufferContainer& container = call.container;
    if (container.faceGrouped) return DrawRangePath(call);
    if (container.flags & CF_OWN_EFFECT) return DrawOwnEffect(call);
    if (container.flags & CF_SHADOW_VOLUME) return DrawShadowVolume(call);
    if (container.formatCode == VF_TEX2 || container.formatCode == VF_TEX2_SWAPPED)
        return DrawTwoTextureContainer(call);
    if (container.flags & CF_ENV_MAP) return DrawEnvironmentMappedContainer(call);
    return DrawPlain(call);
}

void CloseCall(const RenderCall& call) {
    IDirect3DDevice9* device = call.device;
    const std::uint32_t flags = call.container.flags;
    if (call.container.formatCode == VF_NORMAL_TEX && (flags & CF_MORPH) &&
        !(flags & CF_SHADOW_VOLUME))
        device->SetVertexDeclaration(nullptr);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}

}  // namespace

void EngineContext::RenderContainer() {
    if (currentContainer == nullptr || device == nullptr) return;
    RenderCall call{*this, *currentContainer, device, settings.Get("Stencil : Replace at End")};

    FlushQuadBatch();
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetVertexDeclaration(nullptr);
    // Drawing goes into the back buffer, or into an off-screen surface only
    // while those are enabled.
    if (secondaryEnabled == 0 && renderTarget != TG_BACK_BUFFER) return;

    // A target surface that was never made draws nothing; neither does a
    // format whose stream cannot be set up, which would otherwise draw another
    // container's vertices with this one's counts.
    const FormatSetUp* setUp = FindFormatSetUp(call.container.formatCode);
    if (setUp != nullptr && !TargetIsMissingSurface()) {
        SetUpFormat(call, *setUp);
        SetUpStage0(call);
        if (!DrawByPath(call)) return;
    }
    CloseCall(call);
}
