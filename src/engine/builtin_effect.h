// The object renderer's built-in effects: the slots of EngineContext::builtinEffects.
// Each is made from its text on first use and kept until the process ends; the
// engine tells every slot that is set of device loss and reset.
#pragma once

enum BuiltinEffect : int {
    FX_ENV_ONE_LIGHT = 0,
    FX_ENV_TWO_LIGHTS = 1,
    FX_BLEND_MOD_MOD = 2,
    FX_BLEND_MOD_ADD = 3,
    FX_BLEND_ADD_MOD = 4,
    FX_BLEND_ADD_ADD = 5,
    FX_BUMP_PS = 6,
    FX_BUMP_VS_LIGHTS = 7,
    FX_BUMP_PARALLAX = 8,
    FX_SHADOW_ZPASS_NEAR_W = 9,
    FX_SHADOW_ZPASS_NEAR = 10,
    FX_SHADOW_ZPASS_W = 11,
    FX_SHADOW_ZPASS = 12,
    FX_SHADOW_MORPH_ZPASS_NEAR_W = 13,
    FX_SHADOW_MORPH_ZPASS_NEAR = 14,
    FX_SHADOW_ZFAIL_W = 15,
    FX_SHADOW_ZFAIL = 16,
    FX_SHADOW_MORPH_ZFAIL_W = 17,
    FX_SHADOW_MORPH_ZFAIL = 18,
};

inline constexpr int kBuiltinEffectCount = 19;
