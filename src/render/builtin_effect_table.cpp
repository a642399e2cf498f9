// Which text each built-in effect slot is made from.
#include "render/builtin_effect_texts.h"

std::string_view BuiltinEffectText(BuiltinEffect effect) {
    // Filled on first use, after every text's own initialisation.
    static const std::string_view kTexts[kBuiltinEffectCount] = {
        kEnvOneLightText,    // FX_ENV_ONE_LIGHT
        kEnvTwoLightsText,   // FX_ENV_TWO_LIGHTS
        kBlendModModText,    // FX_BLEND_MOD_MOD
        kBlendModAddText,    // FX_BLEND_MOD_ADD
        kBlendAddModText,    // FX_BLEND_ADD_MOD
        kBlendAddAddText,    // FX_BLEND_ADD_ADD
        kBumpPsText,         // FX_BUMP_PS
        kBumpVsLightsText,   // FX_BUMP_VS_LIGHTS
        BumpParallaxText(),  // FX_BUMP_PARALLAX
        ShadowEffectText(FX_SHADOW_ZPASS_NEAR_W),
        ShadowEffectText(FX_SHADOW_ZPASS_NEAR),
        ShadowEffectText(FX_SHADOW_ZPASS_W),
        ShadowEffectText(FX_SHADOW_ZPASS),
        ShadowEffectText(FX_SHADOW_MORPH_ZPASS_NEAR_W),
        ShadowEffectText(FX_SHADOW_MORPH_ZPASS_NEAR),
        ShadowEffectText(FX_SHADOW_ZFAIL_W),
        ShadowEffectText(FX_SHADOW_ZFAIL),
        ShadowEffectText(FX_SHADOW_MORPH_ZFAIL_W),
        ShadowEffectText(FX_SHADOW_MORPH_ZFAIL),
    };
    if (effect < 0 || effect >= kBuiltinEffectCount) return {};
    return kTexts[effect];
}
