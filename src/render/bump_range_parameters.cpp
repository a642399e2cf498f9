// The bump and parallax ranges' parameters: transforms, lights and textures by role.
#include "render/bump_range_parameters.h"

#include "engine/engine_context.h"
#include "image/texture_manager.h"
#include "platform/d3d9/d3d9_api.h"
#include "render/render_call.h"
#include "render/vertex_buffer_container.h"

namespace {

// Carries each range's textures to the effect by way of the device: SetRoleTexture puts a texture
// on its role's stage, HoldRoleTexture reads it back with a reference, SetHeldRoleTextures hands
// the held entries over by name and ReleaseHeldRoleTextures drops them after the draw. Several
// roles share a stage, so a role has to be held before the next one is set. SetBumpTransforms and
// SetBumpLights write the remaining parameters, which do not depend on the range.
struct RoleSource {
    const char* parameter;
    DWORD stage;
    bool secondManager;
};

// Indexed by BumpRole, so the rows must stay in the enum's order; code 7 ranges use the first
// four.
constexpr RoleSource kRoles[kParallaxRoleCount] = {
    {"tex", 1, true},   {"lightmap", 0, false}, {"vectors", 0, true},
    {"bump", 1, false}, {"displace", 0, false}, {"horizon", 0, false},
};

// Four of the roles derive from one id by offset: with firstTextureId 12 and textureIdOffsetC 100
// the bump map is 112. The swap and third ids are taken as they stand.
std::int32_t RoleTextureId(const EngineContext& engine, const DrawRange& range, BumpRole role) {
    switch (role) {
        case BR_TEX:
            return range.swapTextureId;
        case BR_LIGHTMAP:
            return range.firstTextureId + engine.textureIdOffsetA;
        case BR_VECTORS:
            return range.thirdTextureId;
        case BR_BUMP:
            return range.firstTextureId + engine.textureIdOffsetC;
        case BR_DISPLACE:
            return range.firstTextureId + engine.textureIdOffsetD;
        case BR_HORIZON:
            return range.firstTextureId + engine.textureIdOffsetE;
    }
    return kNoTextureBound;
}

}  // namespace

D3DXMATRIX SetBumpTransforms(IDirect3DDevice9* device, ID3DXEffect* effect) {
    const D3DXMATRIX view = DeviceTransform(device, D3DTS_VIEW);
    const D3DXMATRIX world = DeviceTransform(device, D3DTS_WORLD);
    const D3DXMATRIX projection = DeviceTransform(device, D3DTS_PROJECTION);
    D3DXMATRIX viewProjection;
    // Direct3D transforms row vectors, so the view comes first in the product.
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    effect->SetMatrix("matWorld", &world);
    effect->SetMatrix("matViewProj", &viewProjection);
    return view;
}

void SetBumpLights(ID3DXEffect* effect, const EngineContext& engine,
                   const VertexBufferContainer& container, bool noFalloff) {
    static const char* const kLightNames[3] = {"vecLight1", "vecLight2", "vecLight3"};
    static const char* const kFalloffNames[3] = {"vecVar1", "vecVar2", "vecVar3"};
    for (int k = 0; k < 3; ++k) {
        const std::int32_t slot = container.bumpLightIndex[k];
        // Both vectors start at zero and are sent even for an index outside the table, so values
        // from an earlier container do not linger in the effect.
        D3DXVECTOR4 position{0, 0, 0, 0};
        D3DXVECTOR4 falloff{0, 0, 0, 0};
        if (slot >= 0 && slot < kLightSlotCount) {
            const LightRecord& light = engine.lights[slot];
            position = {light.position.x, light.position.y, light.position.z, 0.0f};
            if (!noFalloff) falloff = {light.falloff, light.falloff, light.falloff, 0.0f};
        }
        effect->SetVector(kLightNames[k], &position);
        effect->SetVector(kFalloffNames[k], &falloff);
    }
}

void SetRoleTexture(EngineContext& engine, const DrawRange& range, BumpRole role) {
    const RoleSource& source = kRoles[role];
    const TextureManager* manager =
        source.secondManager ? engine.secondTextureManager : engine.textureManager;
    const TextureObject* object =
        manager != nullptr ? manager->GetSlotTexture(RoleTextureId(engine, range, role)) : nullptr;
    // A null texture is set too, which empties the stage; otherwise HoldRoleTexture would pick up
    // what an earlier role left there.
    engine.device->SetTexture(source.stage,
                              object != nullptr ? object->GetDeviceTexture() : nullptr);
}

void HoldRoleTexture(EngineContext& engine, BumpRole role) {
    IDirect3DBaseTexture9*& held = engine.heldTextures[role];
    // The old pointer is dropped without a Release, so the entry must have been released already.
    // GetTexture adds the reference that ReleaseHeldRoleTextures gives back.
    held = nullptr;
    if (FAILED(engine.device->GetTexture(kRoles[role].stage, &held))) held = nullptr;
}

void HoldBlackTextures(EngineContext& engine, int count) {
    static constexpr DWORD kReadBackStages[kParallaxRoleCount] = {1, 0, 1, 0, 0, 0};
    // Both stages get the same texture, so an entry reads back black whichever stage it names, and
    // each read adds its own reference.
    engine.device->SetTexture(1, engine.blackTexture);
    engine.device->SetTexture(0, engine.blackTexture);
    for (int entry = 0; entry < count; ++entry) {
        IDirect3DBaseTexture9*& held = engine.heldTextures[entry];
        held = nullptr;
        if (FAILED(engine.device->GetTexture(kReadBackStages[entry], &held))) held = nullptr;
    }
}

void SetHeldRoleTextures(ID3DXEffect* effect, const EngineContext& engine, int count) {
    for (int entry = 0; entry < count; ++entry)
        effect->SetTexture(kRoles[entry].parameter, engine.heldTextures[entry]);
}

void ReleaseHeldRoleTextures(EngineContext& engine, int count) {
    for (int entry = 0; entry < count; ++entry) {
        IDirect3DBaseTexture9*& held = engine.heldTextures[entry];
        if (held != nullptr) held->Release();
        held = nullptr;
    }
}
