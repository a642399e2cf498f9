// The effect texts of the object renderer's built-in effects, one file per
// family, and the table from a BuiltinEffect slot to its text.
#pragma once

#include <string_view>

#include "engine/builtin_effect.h"

// Environment mapping, lit by one light point or by the two nearest lights.
extern const std::string_view kEnvOneLightText;
extern const std::string_view kEnvTwoLightsText;

// Two textures on stages 0 and 1, combined by MODULATE or ADD on each stage.
extern const std::string_view kBlendModModText;
extern const std::string_view kBlendModAddText;
extern const std::string_view kBlendAddModText;
extern const std::string_view kBlendAddAddText;

// The ten shadow-volume effects, written on first use; empty for any other slot.
std::string_view ShadowEffectText(BuiltinEffect effect);
// Bump mapping of the code 7 ranges: lit per texel, or also by three lights
// in the vertex shader.
extern const std::string_view kBumpPsText;
extern const std::string_view kBumpVsLightsText;
// Parallax bump mapping of the code 9 ranges, in four texts (the declarations
// and T0; T1; T2; T3 to T7), and the four joined in order into one.
extern const std::string_view kBumpParallaxTexts[4];
std::string_view BumpParallaxText();

// The text of a slot; empty for a slot whose text the renderer does not hold.
std::string_view BuiltinEffectText(BuiltinEffect effect);
