// The two-texture effects: the textures of stages 0 and 1, each read with its
// own coordinate set, combined as the engine's stage operations ask (MODULATE
// or ADD on each stage). T0 combines them in one pass over two stages; T1, for
// single-texture devices, draws the first and then multiplies the frame by the
// second (DESTCOLOR, ZERO) or adds it (ONE, ONE). Stage 1 adds signed in
// MOD_ADD's T0 but plainly in its T1, and ADD_MOD's T1 modulates its first
// texture where its T0 adds.
//
// The four texts differ only in those operations and blends, so each is
// joined at compile time from the pieces below by adjacent string literals.
#include "render/builtin_effect_texts.h"

// Each macro is one line of effect text after another, kept as written.
// clang-format off

// A stage reading a texture parameter through a coordinate set, wrapped and
// linear.
#define TWO_TEXTURE_STAGE(stage, texture, coord)         \
    "        Texture[" #stage "] = <" #texture ">;\n"    \
    "        TexCoordIndex[" #stage "] = <" #coord ">;\n" \
    "        AddressU[" #stage "] = Wrap;\n"             \
    "        AddressV[" #stage "] = Wrap;\n"             \
    "        MinFilter[" #stage "] = Linear;\n"          \
    "        MagFilter[" #stage "] = Linear;\n"

// The stage's texture combined with `with` (Diffuse or Current).
#define TWO_TEXTURE_COMBINE(stage, colorOp, alphaOp, with) \
    "        ColorOp[" #stage "] = " #colorOp ";\n"        \
    "        ColorArg1[" #stage "] = Texture;\n"           \
    "        ColorArg2[" #stage "] = " #with ";\n"         \
    "        AlphaOp[" #stage "] = " #alphaOp ";\n"        \
    "        AlphaArg1[" #stage "] = Texture;\n"           \
    "        AlphaArg2[" #stage "] = " #with ";\n"

// T0's stage 0 and T1's first pass combine the first texture with the diffuse
// colour by `op0` (colour and alpha alike); T0's stage 1 adds or modulates the
// second texture's colour by `op1` and modulates its alpha; T1's second pass
// lays the second texture over the frame by `srcBlend`, `destBlend`.
#define TWO_TEXTURE_EFFECT(op0, op1, singleOp0, srcBlend, destBlend) \
    "TEXTURE tex1;\n"                                            \
    "TEXTURE tex2;\n"                                            \
    "DWORD coord0;\n"                                            \
    "DWORD coord1;\n"                                            \
    "\n"                                                         \
    "technique T0\n"                                             \
    "{\n"                                                        \
    "    pass P0\n"                                              \
    "    {\n"                                                    \
    TWO_TEXTURE_STAGE(0, tex1, coord0)                           \
    TWO_TEXTURE_COMBINE(0, op0, op0, Diffuse)                    \
    "\n"                                                         \
    TWO_TEXTURE_STAGE(1, tex2, coord1)                           \
    TWO_TEXTURE_COMBINE(1, op1, Modulate, Current)               \
    "    }\n"                                                    \
    "}\n"                                                        \
    "\n"                                                         \
    "technique T1\n"                                             \
    "{\n"                                                        \
    "    pass P0\n"                                              \
    "    {\n"                                                    \
    TWO_TEXTURE_STAGE(0, tex1, coord0)                           \
    TWO_TEXTURE_COMBINE(0, singleOp0, singleOp0, Diffuse)        \
    "    }\n"                                                    \
    "\n"                                                         \
    "    pass P1\n"                                              \
    "    {\n"                                                    \
    TWO_TEXTURE_STAGE(0, tex2, coord1)                           \
    "        ColorOp[0] = SelectArg1;\n"                         \
    "        ColorArg1[0] = Texture;\n"                          \
    "        AlphaOp[0] = SelectArg1;\n"                         \
    "        AlphaArg1[0] = Diffuse;\n"                          \
    "\n"                                                         \
    "        AlphaBlendEnable = True;\n"                         \
    "        SrcBlend = " #srcBlend ";\n"                        \
    "        DestBlend = " #destBlend ";\n"                      \
    "    }\n"                                                    \
    "}\n"

const std::string_view kBlendModModText =
    TWO_TEXTURE_EFFECT(Modulate, Modulate, Modulate, DestColor, Zero);
const std::string_view kBlendModAddText =
    TWO_TEXTURE_EFFECT(Modulate, AddSigned, Modulate, One, One);
const std::string_view kBlendAddModText =
    TWO_TEXTURE_EFFECT(Add, Modulate, Modulate, DestColor, Zero);
const std::string_view kBlendAddAddText =
    TWO_TEXTURE_EFFECT(Add, Add, Add, One, One);

// clang-format on
