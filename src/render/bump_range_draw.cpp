// The bump ranges of code 7 containers: each range's lightmap, texture, light
// vectors and bump map through FX_BUMP_PS, or FX_BUMP_VS_LIGHTS when "b" asks
// for the container's three lights, with the technique the bump rule chose.
// While "J" holds the z-pass shadow pass the ranges draw depth only, through
// FX_BUMP_PS "T5" with black textures.
#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3dx9/d3dx9_api.h"
#include "render/builtin_effects.h"
#include "render/bump_range_parameters.h"
#include "render/render_call.h"
#include "render/vertex_buffer_container.h"

namespace {

// The code 7 choice when none is cached: the effect "b" names with the bump
// rule's technique, kept until a shadow pass or the next ST_BUMP.
ID3DXEffect* ChooseBumpEffect(EngineContext& engine) {
    ID3DXEffect* effect =
        engine.builtinEffects[engine.settings.Get("b") != 0 ? FX_BUMP_VS_LIGHTS : FX_BUMP_PS];
    effect->SetTechnique(effect->GetTechniqueByName(engine.BumpTechniqueName()));
    engine.activeBumpEffect = effect;
    return effect;
}

// Depth only; the choice is made again once "J" leaves the shadow pass.
ID3DXEffect* ShadowPassEffect(EngineContext& engine) {
    ID3DXEffect* effect = engine.builtinEffects[FX_BUMP_PS];
    effect->SetTechnique(effect->GetTechniqueByName("T5"));
    engine.activeBumpEffect = nullptr;
    return effect;
}

}  // namespace

bool DrawBumpRanges(RenderCall& call) {
    EngineContext& engine = call.engine;
    VertexBufferContainer& container = call.container;
    // Made as a pair, each only when missing: a refused FX_BUMP_PS leaves the
    // FX_BUMP_VS_LIGHTS made before it for the next draw.
    if (!CreateBuiltinEffectIfMissing(engine, FX_BUMP_VS_LIGHTS) ||
        !CreateBuiltinEffectIfMissing(engine, FX_BUMP_PS))
        return false;
    const bool shadowPass = engine.settings.Get("J") == TG_SHADOW_ZPASS;
    ID3DXEffect* effect = shadowPass                           ? ShadowPassEffect(engine)
                          : engine.activeBumpEffect != nullptr ? engine.activeBumpEffect
                                                               : ChooseBumpEffect(engine);

    call.device->SetIndices(container.indexBuffer);
    if (engine.settings.Get("b") != 0 && !shadowPass)
        SetBumpLights(effect, engine, container, false);
    SetBumpTransforms(call.device, effect);

    if (shadowPass) {
        HoldBlackTextures(engine, kBumpRoleCount);
        SetHeldRoleTextures(effect, engine, kBumpRoleCount);
        effect->SetBool("transparent", FALSE);
        ForEachRangeByLayer(call, [&call, effect](const DrawRange& range) {
            DrawWithEffect(call, effect, RangeDraw(call.container, range));
            return true;
        });
        ReleaseHeldRoleTextures(engine, kBumpRoleCount);
        return true;
    }
    return ForEachRangeByLayer(call, [&call, &engine, effect](const DrawRange& range) {
        for (BumpRole role : {BR_TEX, BR_LIGHTMAP, BR_VECTORS, BR_BUMP}) {
            SetRoleTexture(engine, range, role);
            HoldRoleTexture(engine, role);
        }
        SetHeldRoleTextures(effect, engine, kBumpRoleCount);
        effect->SetBool("transparent", range.layer != 0 ? TRUE : FALSE);
        DrawWithEffect(call, effect, RangeDraw(call.container, range));
        ReleaseHeldRoleTextures(engine, kBumpRoleCount);
        return true;
    });
}
