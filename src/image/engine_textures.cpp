#include "image/engine_textures.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/engine_context.h"
#include "image/normal_map.h"
#include "image/texture_manager.h"

namespace {

// Draws the screen-quad triangles waiting in the batch: a texture change must
// not reach quads queued under the previous texture.
void FlushPendingQuads(EngineContext& engine) {
    if (engine.quadBatchCount <= 0 || engine.device == nullptr || engine.quadBatch == nullptr) return;
    constexpr DWORD kQuadVertexFormat = 0x144;  // XYZRHW | DIFFUSE | TEX1
    constexpr UINT kQuadVertexStride = 28;
    engine.device->SetFVF(kQuadVertexFormat);
    engine.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(engine.quadBatchCount), engine.quadBatch,
                                   kQuadVertexStride);
    engine.quadBatchCount = 0;
}

void SetAddressing(IDirect3DDevice9* device, DWORD stage, DWORD mode) {
    device->SetSamplerState(stage, D3DSAMP_ADDRESSU, mode);
    device->SetSamplerState(stage, D3DSAMP_ADDRESSV, mode);
}

void BindOnStage(EngineContext& engine, DWORD stage, std::int32_t id) {
    IDirect3DDevice9* device = engine.device;
    if (device == nullptr) return;
    if (id >= 0) {
        TextureObject* object =
            engine.textureManager != nullptr ? engine.textureManager->GetSlotTexture(id) : nullptr;
        if (object == nullptr) {
            device->SetTexture(stage, nullptr);
            return;
        }
        device->SetTexture(stage, object->GetDeviceTexture());
        SetAddressing(device, stage, object->clamp != 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
        const bool mipFiltered = object->mipChain == 1 && engine.settings.Get("PC") != 0;
        device->SetSamplerState(stage, D3DSAMP_MIPFILTER, mipFiltered ? D3DTEXF_LINEAR : D3DTEXF_NONE);
        return;
    }
    if (id < -kSecondarySurfaceCount) {
        device->SetTexture(stage, nullptr);
        return;
    }
    device->SetTexture(stage, engine.secondaryTexture[-1 - id]);
    SetAddressing(device, stage, D3DTADDRESS_CLAMP);
    device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
}

}  // namespace

void MakeEngineNormalMap(EngineContext& engine, std::int32_t slot, const std::uint8_t* heights, std::int32_t width,
                         std::int32_t height, float scale) {
    if (width <= 0 || height <= 0 || heights == nullptr) return;
    std::unique_ptr<std::uint8_t[]> texels(new (std::nothrow) std::uint8_t[std::size_t(width) * height * 4]);
    if (texels == nullptr) return;
    BuildNormalMap(heights, std::uint32_t(width), std::uint32_t(height), scale, texels.get());
    MakeEngineTexture(engine, slot, width, height, texels.get(), width, height, 0);
}

void MakeEngineTexture(EngineContext& engine, std::int32_t slot, std::int32_t width, std::int32_t height,
                       const std::uint8_t* pixels, std::int32_t srcWidth, std::int32_t srcHeight,
                       std::uint32_t flags) {
    if (engine.textureManager == nullptr) return;
    // Absent keys read non-zero, and so count as set.
    if (engine.settings.Get("X") != 0) flags |= TEXFLAG_MIPMAPS;
    if (engine.settings.Get("Y") != 0) flags |= TEXFLAG_CLAMP;
    const std::int32_t largest = engine.settings.Get("D");
    if (largest > 0) {
        width = std::min(width, largest);
        height = std::min(height, largest);
    }
    engine.textureManager->CreateSlotTexture(slot, width, height, pixels, srcWidth, srcHeight, flags);
}

void ReleaseEngineTextures(EngineContext& engine) {
    if (engine.textureManager != nullptr) engine.textureManager->RemoveGroup();
}

bool EngineHasTexture(const EngineContext& engine, std::int32_t id) {
    return id >= 0 && engine.textureManager != nullptr && engine.textureManager->IsSlotUsed(id);
}

void BindEngineTexture(EngineContext& engine, std::int32_t id) {
    if (id != engine.boundTexture0) FlushPendingQuads(engine);
    BindOnStage(engine, 0, id);
    engine.boundTexture0 = id;
}

void BindEngineTextureStage1(EngineContext& engine, std::int32_t id) {
    BindOnStage(engine, 1, id);
    engine.boundTexture1 = id;
}
