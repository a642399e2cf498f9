/*
 * Effects are compiled on demand into the engine's slots and stay there for later draws, while the
 * engine's two held texture entries carry their references from a hold to its matching release.
 */
#include "render/builtin_effects.h"

#include "engine/engine_context.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3dx9/d3dx9_api.h"
#include "render/builtin_effect_texts.h"

bool CreateBuiltinEffectIfMissing(EngineContext& engine, BuiltinEffect slot) {
    // A reference to the slot's own pointer, so D3DXCreateEffect below stores its result straight
    // into the engine; slot must be a valid index, as it is used before any check.
    ID3DXEffect*& effect = engine.builtinEffects[slot];
    if (effect != nullptr) return true;
    const std::string_view text = BuiltinEffectText(slot);
    if (text.empty() || engine.device == nullptr) return false;
    // The length is passed explicitly, so the text needs no terminating null.
    if (FAILED(D3DXCreateEffect(engine.device, text.data(), UINT(text.size()), nullptr, nullptr, 0,
                                nullptr, &effect, nullptr)))
        effect = nullptr;
    return effect != nullptr;
}

bool ChooseTechniqueByValidity(ID3DXEffect* effect) {
    D3DXHANDLE technique = nullptr;
    // A null start handle begins the search at the effect's first technique, so the order in the
    // text sets the preference.
    if (FAILED(effect->FindNextValidTechnique(nullptr, &technique))) return false;
    // With no valid technique the search answers a null handle, which
    // SetTechnique refuses.
    return SUCCEEDED(effect->SetTechnique(technique));
}

void HoldStageTextures(EngineContext& engine) {
    for (DWORD stage = 0; stage < 2; ++stage) {
        IDirect3DBaseTexture9*& held = engine.heldTextures[stage];
        // Overwritten without a Release, so an earlier hold must be released first or its
        // reference is lost.
        held = nullptr;
        if (FAILED(engine.device->GetTexture(stage, &held))) held = nullptr;
    }
}

void ReleaseStageTextures(EngineContext& engine) {
    for (int entry = 0; entry < 2; ++entry) {
        IDirect3DBaseTexture9*& held = engine.heldTextures[entry];
        if (held != nullptr) held->Release();
        // Clearing the entry keeps a repeated call from releasing the same reference twice.
        held = nullptr;
    }
}
