// The bump technique choice: which technique each bump-mapping effect runs,
// from the bump settings, the last render-target code and what the device can
// do, from a ps.1.4 pixel shader down to single-texture passes.
#include <cstdio>

#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "platform/d3dx9/d3dx9_api.h"

namespace {

// The parallax search starts after this technique: the first of the quality
// level's ladder is skipped. Null searches from the first technique.
D3DXHANDLE ParallaxStart(EngineContext& engine, ID3DXEffect* effect) {
    SettingsTable& settings = engine.settings;
    if (settings.Get("J") == TG_SHADOW_ZPASS) return effect->GetTechniqueByName("T7");
    const std::int32_t c = settings.Get("c");
    if (c >= 3) return effect->GetTechniqueByName(settings.Get("a") != 0 ? "T4" : "T2");
    if (c == 0) return nullptr;
    char name[16];
    std::snprintf(name, sizeof name, "T%d", c - 1);
    return effect->GetTechniqueByName(name);
}

}  // namespace

const char* EngineContext::BumpTechniqueName() {
    if (settings.Get("J") == TG_SHADOW_ZPASS) return "T4";
    const std::int32_t a = settings.Get("a");
    if (a == 1 || a == 2) return g_capMultiTexture != 0 ? "T2" : "T3";
    if (g_capPs14 != 0) return "T0";
    if (g_capDot3 != 0) return "T1";
    if (g_capMultiTexture != 0) return "T2";
    return "T3";
}

void EngineContext::ChooseBumpTechniques() {
    // The two code 7 effects are made together, FX_BUMP_VS_LIGHTS first.
    if (ID3DXEffect* pixelLit = builtinEffects[FX_BUMP_PS]) {
        ID3DXEffect* vertexLit = builtinEffects[FX_BUMP_VS_LIGHTS];
        const char* name = BumpTechniqueName();
        for (ID3DXEffect* effect : {vertexLit, pixelLit})
            if (effect != nullptr) effect->SetTechnique(effect->GetTechniqueByName(name));
        activeBumpEffect = settings.Get("b") != 0 ? vertexLit : pixelLit;
    }
    if (ID3DXEffect* parallax = builtinEffects[FX_BUMP_PARALLAX]) {
        const D3DXHANDLE start = ParallaxStart(*this, parallax);
        parallax->SetTechnique(start);
        D3DXHANDLE next = nullptr;
        if (FAILED(parallax->FindNextValidTechnique(start, &next))) return;
        // With nothing after the start the null handle is refused and the
        // start stays set: "T7" in a shadow pass.
        parallax->SetTechnique(next);
        parallaxEffect = parallax;
    }
}
