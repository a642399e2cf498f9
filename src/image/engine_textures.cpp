// The engine's texture operations: the EngineContext members that make,
// release, test and bind the textures of its texture manager.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/engine_context.h"
#include "image/normal_map.h"
#include "image/texture_manager.h"

namespace {

void SetAddressing(IDirect3DDevice9* device, DWORD stage, DWORD mode) {
    device->SetSamplerState(stage, D3DSAMP_ADDRESSU, mode);
    device->SetSamplerState(stage, D3DSAMP_ADDRESSV, mode);
}

// Sampler states stay on the device between binds, so a slot texture and an off-screen surface
// each set addressing and mip filter anew. The paths that bind null leave those states as they
// were.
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
        // Mip levels are blended only when mipChain is exactly 1 and "PC" is non-zero; otherwise
        // only the top level is sampled.
        const bool mipFiltered = object->mipChain == 1 && engine.settings.Get("PC") != 0;
        device->SetSamplerState(stage, D3DSAMP_MIPFILTER,
                                mipFiltered ? D3DTEXF_LINEAR : D3DTEXF_NONE);
        return;
    }
    // Keeps the index below inside secondaryTexture: with ten surfaces, id -10 gives index 9,
    // while -11 would give 10 and binds null instead.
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

void EngineContext::MakeNormalMap(std::int32_t slot, const std::uint8_t* heights,
                                  std::int32_t width, std::int32_t height, float scale) {
    if (width <= 0 || height <= 0 || heights == nullptr) return;
    // The nothrow form turns a failed allocation into null, so the slot keeps what it had. The
    // buffer is freed on return, so the texture must be filled from it before then.
    std::unique_ptr<std::uint8_t[]> texels(new (std::nothrow)
                                               std::uint8_t[std::size_t(width) * height * 4]);
    if (texels == nullptr) return;
    BuildNormalMap(heights, std::uint32_t(width), std::uint32_t(height), scale, texels.get());
    // Goes through MakeTexture, so the "X", "Y" and "D" settings apply to normal maps too.
    MakeTexture(slot, width, height, texels.get(), width, height, 0);
}

// The settings only add flags: a mip or clamp flag passed by the caller stays set even when its
// setting is 0.
void EngineContext::MakeTexture(std::int32_t slot, std::int32_t width, std::int32_t height,
                                const std::uint8_t* pixels, std::int32_t srcWidth,
                                std::int32_t srcHeight, std::uint32_t flags) {
    if (textureManager == nullptr) return;
    // Absent keys read non-zero, and so count as set.
    if (settings.Get("X") != 0) flags |= TEXFLAG_MIPMAPS;
    if (settings.Get("Y") != 0) flags |= TEXFLAG_CLAMP;
    const std::int32_t largest = settings.Get("D");
    // Each side is capped by itself, so proportions can change: 1024 x 256 with a cap of 512
    // becomes 512 x 256. The source size stays as given, since it describes the pixels.
    if (largest > 0) {
        width = std::min(width, largest);
        height = std::min(height, largest);
    }
    textureManager->CreateSlotTexture(slot, width, height, pixels, srcWidth, srcHeight, flags);
}

void EngineContext::ReleaseTextures() {
    if (textureManager != nullptr) textureManager->RemoveGroup();
}

bool EngineContext::HasTexture(std::int32_t id) const {
    return id >= 0 && textureManager != nullptr && textureManager->IsSlotUsed(id);
}

// The id is bound again even when unchanged, and is recorded even if it names no texture, so the
// next call compares against the last request.
void EngineContext::BindTexture(std::int32_t id) {
    // A texture change must not reach the quads queued under the previous one.
    if (id != boundTexture0) FlushQuadBatch();
    BindOnStage(*this, 0, id);
    boundTexture0 = id;
}

void EngineContext::BindTextureStage1(std::int32_t id) {
    BindOnStage(*this, 1, id);
    boundTexture1 = id;
}
