// The environment-map effects. A sphere map is looked up by the world normal
// turned toward the light point (one light) or by the reflected view ray (two
// lights), and added to the object's texture:
//   one light:  environment x diffuse + texture, diffuse = dot(-N, vecLight);
//   two lights: texture x diffuse + environment, diffuse the sum of both lights
//               each held at least at ambient, at most 1.
// T0 does it in one pass over two stages; T1, for single-texture devices, in
// two passes added together.
//
// Every pass binds the same constants, reads its textures the same way and
// starts its shader alike; those pieces are joined into the texts at compile
// time by adjacent string literals.
#include "render/builtin_effect_texts.h"

// Each macro is one line of effect text after another, kept as written.
// clang-format off

#define ENV_PASS(name) "    pass " #name "\n    {\n"
#define ENV_PASS_END "    }\n"

// The constants every pass binds: c0 matWorld, c4 matViewProj, c8 matLight,
// c14 posCamera, c16 vecLight.
#define ENV_BINDINGS                                        \
    "        VertexShaderConstant4[0] = <matWorld>;\n"      \
    "        VertexShaderConstant4[4] = <matViewProj>;\n"   \
    "        VertexShaderConstant4[8] = <matLight>;\n"      \
    "        VertexShaderConstant1[14] = <posCamera>;\n"    \
    "        VertexShaderConstant1[16] = <vecLight>;\n"

// A stage reading a texture parameter, wrapped and linear.
#define ENV_STAGE(stage, texture)                        \
    "        Texture[" #stage "] = <" #texture ">;\n"    \
    "        AddressU[" #stage "] = Wrap;\n"             \
    "        AddressV[" #stage "] = Wrap;\n"             \
    "        MinFilter[" #stage "] = Linear;\n"          \
    "        MagFilter[" #stage "] = Linear;\n"

// Stage 0 modulates its texture by the diffuse colour and keeps the diffuse
// alpha; stage 1 adds its texture to that.
#define ENV_MODULATE_BY_DIFFUSE                  \
    "        ColorOp[0] = Modulate;\n"          \
    "        ColorArg1[0] = Texture;\n"         \
    "        ColorArg2[0] = Diffuse;\n"         \
    "        AlphaOp[0] = SelectArg1;\n"        \
    "        AlphaArg1[0] = Diffuse;\n"
#define ENV_ADD_TO_CURRENT                       \
    "        ColorOp[1] = Add;\n"               \
    "        ColorArg1[1] = Texture;\n"         \
    "        ColorArg2[1] = Current;\n"         \
    "        AlphaOp[1] = SelectArg1;\n"        \
    "        AlphaArg1[1] = Current;\n"

// The shader's opening, up to its declarations, then the constants every
// shader defines (c12 = (1, 0, 0, 0), c13 the sphere map's scale and offset,
// c15 = 1), and its close.
#define ENV_SHADER_BEGIN         \
    "\n"                         \
    "        VertexShader =\n"   \
    "        decl\n"             \
    "        {\n"                \
    "        }\n"                \
    "        asm\n"              \
    "        {\n"                \
    "            vs.1.1\n"
#define ENV_SHADER_DEFINES                              \
    "            def c12, 1.0, 0.0, 0.0, 0.0\n"         \
    "            def c13, 0.5, 0.75, 0.0, 0.5\n"        \
    "            def c15, 1.0, 1.0, 1.0, 1.0\n"
#define ENV_SHADER_END "        };\n"

// The position in world space (r0) and on screen, and the normal in world space
// (r1, w = 0), as every shader starts.
#define ENV_POSITION_AND_NORMAL(pComment, nComment)                 \
    "            m4x4 r0, v0, c0             ; P" pComment "\n"    \
    "            m4x4 oPos, r0, c4\n"                               \
    "            m3x3 r1.xyz, v1, c0         ; N" nComment "\n"    \
    "            mov r1.w, c12.y\n"

const std::string_view kEnvOneLightText =
    "TEXTURE texMap;\n"
    "TEXTURE texEnvMap;\n"
    "MATRIX matWorld;\n"
    "MATRIX matViewProj;\n"
    "MATRIX matLight;\n"
    "VECTOR vecLight;\n"
    "VECTOR posCamera;\n"
    "\n"
    "technique T0\n"
    "{\n"
    ENV_PASS(P00)
    ENV_BINDINGS
    "\n"
    ENV_STAGE(0, texEnvMap)
    ENV_MODULATE_BY_DIFFUSE
    "\n"
    ENV_STAGE(1, texMap)
    ENV_ADD_TO_CURRENT
    ENV_SHADER_BEGIN
    "            dcl_position v0\n"
    "            dcl_normal v1\n"
    "            dcl_texcoord0 v2\n"
    ENV_SHADER_DEFINES
    ENV_POSITION_AND_NORMAL(", the position in world space", ", the normal in world space")
    "            m3x3 r2.xyz, r1, c8         ; S, N turned toward the light point\n"
    "            mad oT0.xy, r2, c13.x, c13.x\n"
    "            dp3 oD0, -r1, c16\n"
    "            mov oT1.xy, v2\n"
    ENV_SHADER_END
    ENV_PASS_END
    "}\n"
    "\n"
    "technique T1\n"
    "{\n"
    ENV_PASS(P10)
    ENV_BINDINGS
    "\n"
    ENV_STAGE(0, texEnvMap)
    ENV_MODULATE_BY_DIFFUSE
    ENV_SHADER_BEGIN
    "            dcl_position v0\n"
    "            dcl_normal v1\n"
    ENV_SHADER_DEFINES
    ENV_POSITION_AND_NORMAL("", "")
    "            m3x3 r2.xyz, r1, c8         ; S\n"
    "            mad oT0.xy, r2, c13.x, c13.x\n"
    "            dp3 oD0, -r1, c16\n"
    ENV_SHADER_END
    ENV_PASS_END
    "\n"
    ENV_PASS(P11)
    ENV_BINDINGS
    "\n"
    ENV_STAGE(0, texMap)
    "        ColorOp[0] = SelectArg1;\n"
    "        ColorArg1[0] = Texture;\n"
    "        AlphaOp[0] = Disable;\n"
    "\n"
    "        AlphaBlendEnable = True;\n"
    "        SrcBlend = One;\n"
    "        DestBlend = One;\n"
    ENV_SHADER_BEGIN
    "            dcl_position v0\n"
    "            dcl_texcoord0 v2\n"
    ENV_SHADER_DEFINES
    "            m4x4 r0, v0, c0             ; P\n"
    "            m4x4 oPos, r0, c4\n"
    "            mov oT0.xy, v2\n"
    ENV_SHADER_END
    ENV_PASS_END
    "}\n";

// The view ray E and its reflection R by the normal, normalised, as both
// two-light shaders that look up the sphere map compute them.
#define ENV_REFLECTED_RAY(eComment, rComment)                      \
    "            sub r2.xyz, r0, c14         ; E" eComment "\n"    \
    "            dp3 r2.w, r2, r2\n"                              \
    "            rsq r2.w, r2.w\n"                                \
    "            mul r2.xyz, r2, r2.w\n"                          \
    "            add r3.xyz, r1, r1          ; R" rComment "\n"    \
    "            sub r3.xyz, r2, r3\n"                            \
    "            dp3 r3.w, r3, r3\n"                              \
    "            rsq r3.w, r3.w\n"                                \
    "            mul r3.xyz, r3, r3.w\n"

// The sum of both lights, each held at least at ambient (c17), at most 1;
// `light2` is the register of the second light.
#define ENV_TWO_LIGHTS(light2)                                          \
    "            dp3 r5, -r1, c16            ; each light, at least ambient\n" \
    "            max r5, r5, c17\n"                                     \
    "            dp3 r6, -r1, " #light2 "\n"                            \
    "            max r6, r6, c17\n"                                     \
    "            add r5, r5, r6\n"                                      \
    "            min oD0, r5, c15\n"

const std::string_view kEnvTwoLightsText =
    "TEXTURE texMap;\n"
    "TEXTURE texEnvMap;\n"
    "MATRIX matWorld;\n"
    "MATRIX matViewProj;\n"
    "MATRIX matLight;\n"
    "VECTOR vecLight;\n"
    "VECTOR vecLight2;\n"
    "VECTOR posCamera;\n"
    "VECTOR ambient;\n"
    "\n"
    "technique T0\n"
    "{\n"
    ENV_PASS(P0)
    ENV_BINDINGS
    "        VertexShaderConstant1[17] = <ambient>;\n"
    "        VertexShaderConstant1[19] = <vecLight2>;\n"
    "\n"
    ENV_STAGE(0, texMap)
    ENV_MODULATE_BY_DIFFUSE
    "\n"
    ENV_STAGE(1, texEnvMap)
    ENV_ADD_TO_CURRENT
    ENV_SHADER_BEGIN
    "            dcl_position v0\n"
    "            dcl_normal v1\n"
    "            dcl_texcoord0 v2\n"
    ENV_SHADER_DEFINES
    "            def c18, 48.1, 1.0, -1.0, 0.0\n"
    ENV_POSITION_AND_NORMAL(", the position in world space", ", the normal in world space")
    ENV_REFLECTED_RAY(", the view ray", ", the ray reflected by the normal")
    "            m3x3 r4.xyz, -r3, c8        ; S, -R turned toward the light point\n"
    "            max r4.xy, r4, c18.z        ; held to -1 ...\n"
    "            min r4.xy, r4, c18.y        ; ... and 1\n"
    "            mad oT1.xy, r4, c13.x, c13.x\n"
    ENV_TWO_LIGHTS(c19)
    "            mov oT0.xy, v2\n"
    ENV_SHADER_END
    ENV_PASS_END
    "}\n"
    "\n"
    "technique T1\n"
    "{\n"
    ENV_PASS(P0)
    ENV_BINDINGS
    "        VertexShaderConstant1[17] = <ambient>;\n"
    "        VertexShaderConstant1[18] = <vecLight2>;\n"
    "\n"
    ENV_STAGE(0, texMap)
    "        ColorOp[0] = SelectArg1;\n"
    "        ColorArg1[0] = Texture;\n"
    "        AlphaOp[0] = Disable;\n"
    "\n"
    "        AlphaBlendEnable = False;\n"
    "        SrcBlend = One;\n"
    "        DestBlend = One;\n"
    ENV_SHADER_BEGIN
    "            dcl_position v0\n"
    "            dcl_normal v1\n"
    "            dcl_texcoord0 v2\n"
    ENV_SHADER_DEFINES
    ENV_POSITION_AND_NORMAL("", "")
    ENV_TWO_LIGHTS(c18)
    "            mov oT0.xy, v2\n"
    ENV_SHADER_END
    ENV_PASS_END
    "\n"
    ENV_PASS(P1)
    ENV_BINDINGS
    "\n"
    ENV_STAGE(0, texEnvMap)
    ENV_MODULATE_BY_DIFFUSE
    "\n"
    "        AlphaBlendEnable = True;\n"
    "        SrcBlend = One;\n"
    "        DestBlend = One;\n"
    ENV_SHADER_BEGIN
    "            dcl_position v0\n"
    "            dcl_normal v1\n"
    ENV_SHADER_DEFINES
    ENV_POSITION_AND_NORMAL("", "")
    ENV_REFLECTED_RAY("", "")
    "            m3x3 r4.xyz, -r3, c8        ; S\n"
    "            mad oT0.xy, r4, c13.x, c13.x\n"
    ENV_SHADER_END
    ENV_PASS_END
    "}\n";

// clang-format on
