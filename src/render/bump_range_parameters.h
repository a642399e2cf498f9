// What the bump and parallax ranges hand their effects: the transforms, the
// container's three lights, and each range's textures by role, set on a stage
// and read back into the engine's held entries.
#pragma once

#include "platform/d3dx9/d3dx9_api.h"

class EngineContext;
struct DrawRange;
struct VertexBufferContainer;

// The roles in the order of the held entries they fill.
enum BumpRole : int {
    BR_TEX = 0,       // second manager, the swap id, read back from stage 1
    BR_LIGHTMAP = 1,  // first manager, first id + offset A, stage 0
    BR_VECTORS = 2,   // second manager, the third id, stage 0
    BR_BUMP = 3,      // first manager, first id + offset C, stage 1
    BR_DISPLACE = 4,  // first manager, first id + offset D, stage 0
    BR_HORIZON = 5,   // first manager, first id + offset E, stage 0
};
inline constexpr int kBumpRoleCount = 4;      // code 7 ranges: tex to bump
inline constexpr int kParallaxRoleCount = 6;  // code 9 ranges: all six

// "matWorld" and "matViewProj" from the device; answers the view.
D3DXMATRIX SetBumpTransforms(IDirect3DDevice9* device, ID3DXEffect* effect);

// "vecLight1" to "vecLight3" := the positions of the container's three lights
// with w 0, "vecVar1" to "vecVar3" := their falloff (f, f, f, 0), or zero
// with `noFalloff`. A light index outside the table gives zero for both.
void SetBumpLights(ID3DXEffect* effect, const EngineContext& engine,
                   const VertexBufferContainer& container, bool noFalloff);

// The range's texture of the role (null when its id names none) set on the
// role's stage directly, so the engine's record of the stage and the sampler
// states stay; then, for HoldRoleTexture, read back into the role's entry.
void SetRoleTexture(EngineContext& engine, const DrawRange& range, BumpRole role);
void HoldRoleTexture(EngineContext& engine, BumpRole role);
// The black texture on stages 1 and 0, read back into held entries 0 to
// count - 1 (stages 1, 0, 1, 0, 0, 0).
void HoldBlackTextures(EngineContext& engine, int count);

// Held entries 0 to count - 1 to the effect under their roles' names, and
// their release after the draw.
void SetHeldRoleTextures(ID3DXEffect* effect, const EngineContext& engine, int count);
void ReleaseHeldRoleTextures(EngineContext& engine, int count);
