// The two-texture draw, for a whole container of two coordinate sets or one of
// its draw ranges: the textures of stages 0 and 1 combined through the effect
// of the engine's stage operations, each read with the set the format gives it.
#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3dx9/d3dx9_api.h"
#include "render/builtin_effects.h"
#include "render/render_call.h"
#include "render/vertex_buffer_container.h"

namespace {

constexpr BuiltinEffect kTwoTextureEffects[] = {FX_BLEND_MOD_MOD, FX_BLEND_MOD_ADD,
                                                FX_BLEND_ADD_MOD, FX_BLEND_ADD_ADD};

// Each effect's technique is chosen once, when it is made. One whose search
// finds nothing is let go, so that the next call makes it and searches again
// rather than drawing a technique the device cannot run.
bool CreateTwoTextureEffects(EngineContext& engine) {
    for (BuiltinEffect slot : kTwoTextureEffects) {
        if (engine.builtinEffects[slot] != nullptr) continue;
        if (!CreateBuiltinEffectIfMissing(engine, slot)) return false;
        if (!ChooseTechniqueByValidity(engine.builtinEffects[slot])) {
            engine.builtinEffects[slot]->Release();
            engine.builtinEffects[slot] = nullptr;
            return false;
        }
    }
    return true;
}

// MODULATE or ADD on each stage; the engine stores no other operation.
BuiltinEffect EffectForStageOperations(std::int32_t stage0Op, std::int32_t stage1Op) {
    const bool add0 = stage0Op == D3DTOP_ADD;
    const bool add1 = stage1Op == D3DTOP_ADD;
    if (add0) return add1 ? FX_BLEND_ADD_ADD : FX_BLEND_ADD_MOD;
    return add1 ? FX_BLEND_MOD_ADD : FX_BLEND_MOD_MOD;
}

// A range drawn while "J" holds a shadow pass's target code is black and unblended.
bool DrawTwoTexture(RenderCall& call, const IndexedDraw& draw, bool range) {
    EngineContext& engine = call.engine;
    if (!CreateTwoTextureEffects(engine)) return false;
    if (range && engine.settings.Get("J") == TG_SHADOW_ZPASS) {
        call.device->SetTexture(1, engine.blackTexture);
        call.device->SetTexture(0, engine.blackTexture);
        call.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    HoldStageTextures(engine);
    ID3DXEffect* effect =
        engine.builtinEffects[EffectForStageOperations(engine.stage0Op, engine.stage1Op)];
    effect->SetTexture("tex1", engine.heldTextures[0]);
    effect->SetTexture("tex2", engine.heldTextures[1]);
    effect->SetInt("coord0", INT(call.coord0));
    effect->SetInt("coord1", INT(call.coord1));
    // The stream is the format set-up's: 32-byte vertices with two sets.
    call.device->SetIndices(call.container.indexBuffer);
    DrawWithEffect(call, effect, draw);
    ReleaseStageTextures(engine);
    return true;
}

}  // namespace

bool DrawTwoTextureContainer(RenderCall& call) {
    return DrawTwoTexture(call, WholeContainerDraw(call.container), false);
}

bool DrawTwoTextureRange(RenderCall& call, const DrawRange& range) {
    return DrawTwoTexture(call, RangeDraw(call.container, range), true);
}
