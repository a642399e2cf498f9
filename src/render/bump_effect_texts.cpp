// The bump-mapping effects of the code 7 ranges: a lightmap and a texture
// lit per texel by the dot product of a bump normal with per-texel light
// vectors, d = dot(2B - 1, 2V - 1), so that the colour is 2 x lightmap x tex x d.
//   FX_BUMP_PS: lit by the texel term alone. T0 in one ps.1.4 pass; T1 and T2
//   draw the textures and then scale them by d (T1) or double them (T2); T3 and
//   T4 are single-texture fallbacks; T5 writes depth only, for shadow passes.
//   FX_BUMP_VS_LIGHTS: the same ladder also lit per vertex by three point
//   lights with falloff, I = 1 - sum(f / D), carried in the vertex colour.
#include "render/builtin_effect_texts.h"
#include "render/bump_effect_pieces.h"

// One piece of effect text a line, kept as written.
// clang-format off

// No technique has a vertex shader: the fixed-function pipeline passes the
// vertex's sets, each stage its own by default.
const std::string_view kBumpPsText =
    BUMP_TEXTURE_PARAMETERS
    "DWORD transparent;\n"
    "MATRIX matWorld;\n"
    "MATRIX matViewProj;\n"
    "\n"
    BUMP_TECHNIQUE(T0)
    BUMP_PASS(P0)
    BUMP_LIGHTMAP_STAGE(0)
    BUMP_TEX_STAGE(1)
    BUMP_VECTORS_STAGE(2)
    BUMP_BUMP_STAGE(3)
    BUMP_SHADER_BLEND
    BUMP_PIXEL_SHADER("")
    BUMP_PASS_END
    BUMP_TECHNIQUE_END
    BUMP_TECHNIQUE(T1)
    BUMP_PASS(P0)
    BUMP_TWO_STAGE_FIRST_PASS(SelectArg1, Modulate)
    BUMP_PASS_END
    BUMP_PASS(P1)
    BUMP_DOT3_PASS_STAGES
    BUMP_PASS_END
    BUMP_TECHNIQUE_END
    BUMP_TECHNIQUE(T2)
    BUMP_PASS(P0)
    BUMP_TWO_STAGE_FIRST_PASS(SelectArg1, Modulate2x)
    BUMP_PASS_END
    BUMP_TECHNIQUE_END
    BUMP_TECHNIQUE(T3)
    BUMP_PASS(P0)
    BUMP_ONE_STAGE_FIRST_PASS(SelectArg1)
    BUMP_PASS_END
    BUMP_PASS(P1)
    BUMP_TEX_PASS_STAGES
    BUMP_PASS_END
    BUMP_TECHNIQUE_END
    BUMP_TECHNIQUE(T4)
    BUMP_PASS(P0)
    BUMP_ONE_STAGE_FIRST_PASS(SelectArg1)
    BUMP_PASS_END
    BUMP_TECHNIQUE_END
    // Depth only: ZERO, ONE blending keeps the colour buffer, and no texture
    // is bound.
    BUMP_TECHNIQUE(T5)
    BUMP_PASS(P0)
    "        AddressU[0] = Wrap;\n"
    "        AddressV[0] = Wrap;\n"
    "        MinFilter[0] = Linear;\n"
    "        MagFilter[0] = Linear;\n"
    "        MipFilter[0] = Linear;\n"
    "        ColorOp[0] = SelectArg2;\n"
    "        ColorArg2[0] = Diffuse;\n"
    "        AlphaOp[0] = Disable;\n"
    "        AlphaBlendEnable = True;\n"
    "        SrcBlend = Zero;\n"
    "        DestBlend = One;\n"
    "        ShadeMode = Flat;\n"
    BUMP_PASS_END
    BUMP_TECHNIQUE_END;

const std::string_view kBumpVsLightsText =
    BUMP_LIGHT_PARAMETERS
    BUMP_TEXTURE_PARAMETERS
    "DWORD transparent;\n"
    "MATRIX matWorld;\n"
    "MATRIX matViewProj;\n"
    "\n"
    BUMP_LIGHTS_TECHNIQUES(T0, T1, T2, T3, T4, BUMP_LIGHTS_INPUTS);

// clang-format on
