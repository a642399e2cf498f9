// The pieces the bump effects' texts share, joined into whole texts at compile
// time by adjacent string literals: the texture stages of each role, the
// vertex-shader constants, the shaders and their common parts.
//
// Vertex-shader registers: v0 position, v1 normal, v2 colour, v3 to v6 the
// coordinate sets 0 to 3. Constants: c0 matWorld, c4 matViewProj, c8 to c10
// the three light positions, c11 to c13 their falloff coefficients (x), c15
// the eye; defined c14 = 1, c17 the least squared light distance, and for the
// tangent frame c16, c18, c20 and c21.
#pragma once

// Each macro is one line of effect text after another, kept as written.
// clang-format off

// A stage bound to a texture parameter: wrapped, linear, and the mip filter of
// the parameter's role.
#define BUMP_STAGE(stage, role, mip)               \
    "        Texture[" #stage "] = <" #role ">;\n" \
    "        AddressU[" #stage "] = Wrap;\n"       \
    "        AddressV[" #stage "] = Wrap;\n"       \
    "        MinFilter[" #stage "] = Linear;\n"    \
    "        MagFilter[" #stage "] = Linear;\n"    \
    "        MipFilter[" #stage "] = " #mip ";\n"
#define BUMP_LIGHTMAP_STAGE(stage) BUMP_STAGE(stage, lightmap, Linear)
#define BUMP_TEX_STAGE(stage) BUMP_STAGE(stage, tex, None)
#define BUMP_VECTORS_STAGE(stage) BUMP_STAGE(stage, vectors, None)
#define BUMP_BUMP_STAGE(stage) BUMP_STAGE(stage, bump, Linear)
#define BUMP_DISPLACE_STAGE(stage) BUMP_STAGE(stage, displace, Linear)
#define BUMP_HORIZON_STAGE(stage) BUMP_STAGE(stage, horizon, Linear)

// The parameters every bump effect declares first: the three lights of the
// lit effects, then the four textures of a range.
#define BUMP_LIGHT_PARAMETERS \
    "VECTOR vecLight1;\n"     \
    "VECTOR vecLight2;\n"     \
    "VECTOR vecLight3;\n"     \
    "VECTOR vecVar1;\n"       \
    "VECTOR vecVar2;\n"       \
    "VECTOR vecVar3;\n"
#define BUMP_TEXTURE_PARAMETERS \
    "TEXTURE tex;\n"            \
    "TEXTURE lightmap;\n"       \
    "TEXTURE vectors;\n"        \
    "TEXTURE bump;\n"

#define BUMP_TECHNIQUE(name) "technique " #name "\n{\n"
#define BUMP_TECHNIQUE_END "}\n\n"
#define BUMP_PASS(name) "    pass " #name "\n    {\n"
#define BUMP_PASS_END "    }\n"

// First passes blend by "transparent"; the pixel-shader passes the other way
// round from the fixed-function ones.
#define BUMP_SHADER_BLEND                         \
    "        AlphaBlendEnable = <transparent>;\n" \
    "        SrcBlend = InvSrcAlpha;\n"           \
    "        DestBlend = SrcAlpha;\n"
#define BUMP_STAGE_BLEND                          \
    "        AlphaBlendEnable = <transparent>;\n" \
    "        SrcBlend = SrcAlpha;\n"              \
    "        DestBlend = InvSrcAlpha;\n"
// A second pass redraws the first pass's triangles at their own depth and
// scales what it wrote: DESTCOLOR, SRCCOLOR gives 2 x source x destination.
#define BUMP_SECOND_PASS_BLEND           \
    "        ZFunc = Equal;\n"           \
    "        AlphaBlendEnable = True;\n" \
    "        SrcBlend = DestColor;\n"    \
    "        DestBlend = SrcColor;\n"

// Stage 0 of a first fixed-function pass: the lightmap from set 0, alone
// (SelectArg1) or times the vertex colour (Modulate).
#define BUMP_LIGHTMAP_OPS(op)           \
    "        TexCoordIndex[0] = 0;\n"   \
    "        ColorOp[0] = " #op ";\n"   \
    "        ColorArg1[0] = Texture;\n" \
    "        ColorArg2[0] = Diffuse;\n" \
    "        AlphaOp[0] = " #op ";\n"   \
    "        AlphaArg1[0] = Texture;\n" \
    "        AlphaArg2[0] = Diffuse;\n"
// Stage 1 of a two-stage first pass: "tex" from set 1 times what stage 0 gave.
#define BUMP_TEX_OPS(colorOp)              \
    "        TexCoordIndex[1] = 1;\n"      \
    "        ColorOp[1] = " #colorOp ";\n" \
    "        ColorArg1[1] = Texture;\n"    \
    "        ColorArg2[1] = Current;\n"    \
    "        AlphaOp[1] = Modulate;\n"     \
    "        AlphaArg1[1] = Texture;\n"    \
    "        AlphaArg2[1] = Current;\n"

// The stages of a first fixed-function pass: the lightmap (op SelectArg1 or
// Modulate) and, for the two-stage one, "tex" on stage 1 (texOp Modulate or
// Modulate2x); blended by "transparent".
#define BUMP_ONE_STAGE_FIRST_PASS(op) \
    BUMP_LIGHTMAP_STAGE(0)            \
    BUMP_LIGHTMAP_OPS(op)             \
    BUMP_STAGE_BLEND
#define BUMP_TWO_STAGE_FIRST_PASS(op, texOp) \
    BUMP_LIGHTMAP_STAGE(0)                   \
    BUMP_LIGHTMAP_OPS(op)                    \
    BUMP_TEX_STAGE(1)                        \
    BUMP_TEX_OPS(texOp)                      \
    BUMP_STAGE_BLEND

// The dot-product second pass: the per-texel light vectors (set 2) on stage 0
// dotted with the bump normal (set 0) on stage 1.
#define BUMP_DOT3_PASS_STAGES             \
    BUMP_VECTORS_STAGE(0)                 \
    "        TexCoordIndex[0] = 2;\n"     \
    "        ColorOp[0] = SelectArg1;\n"  \
    "        ColorArg1[0] = Texture;\n"   \
    "        AlphaOp[0] = Modulate;\n"    \
    "        AlphaArg1[0] = Texture;\n"   \
    "        AlphaArg2[0] = Diffuse;\n"   \
    BUMP_BUMP_STAGE(1)                    \
    "        TexCoordIndex[1] = 0;\n"     \
    "        ColorOp[1] = DotProduct3;\n" \
    "        ColorArg1[1] = Texture;\n"   \
    "        ColorArg2[1] = Current;\n"   \
    "        AlphaOp[1] = Modulate;\n"    \
    "        AlphaArg1[1] = Texture;\n"   \
    "        AlphaArg2[1] = Current;\n"   \
    BUMP_SECOND_PASS_BLEND

// The single-stage second pass: "tex" from set 1 scales the lightmap drawn
// before it.
#define BUMP_TEX_PASS_STAGES             \
    BUMP_TEX_STAGE(0)                    \
    "        TexCoordIndex[0] = 1;\n"    \
    "        ColorOp[0] = SelectArg1;\n" \
    "        ColorArg1[0] = Texture;\n"  \
    "        AlphaOp[0] = SelectArg1;\n" \
    "        AlphaArg1[0] = Diffuse;\n"  \
    BUMP_SECOND_PASS_BLEND

// The constants of every pass with a vertex shader.
#define BUMP_LIGHT_CONSTANTS                              \
    "        VertexShaderConstant4[0] = <matWorld>;\n"    \
    "        VertexShaderConstant4[4] = <matViewProj>;\n" \
    "        VertexShaderConstant1[8] = <vecLight1>;\n"   \
    "        VertexShaderConstant1[9] = <vecLight2>;\n"   \
    "        VertexShaderConstant1[10] = <vecLight3>;\n"  \
    "        VertexShaderConstant1[11] = <vecVar1>;\n"    \
    "        VertexShaderConstant1[12] = <vecVar2>;\n"    \
    "        VertexShaderConstant1[13] = <vecVar3>;\n"
#define BUMP_EYE_CONSTANT "        VertexShaderConstant1[15] = <Eye>;\n"

// The inputs of the code 7 layout, and of code 9 with its normal and set 3.
#define BUMP_LIGHTS_INPUTS           \
    "            dcl_position v0\n"  \
    "            dcl_color v2\n"     \
    "            dcl_texcoord0 v3\n" \
    "            dcl_texcoord1 v4\n" \
    "            dcl_texcoord2 v5\n"
#define BUMP_PARALLAX_INPUTS         \
    "            dcl_position v0\n"  \
    "            dcl_normal v1\n"    \
    "            dcl_color v2\n"     \
    "            dcl_texcoord0 v3\n" \
    "            dcl_texcoord1 v4\n" \
    "            dcl_texcoord2 v5\n" \
    "            dcl_texcoord3 v6\n"

// Every vertex shader places its vertex with the same two products, so that a
// ZFUNC EQUAL pass meets the depth of the pass before it at every pixel.
#define BUMP_VERTEX_SHADER(inputs)                  \
    "        VertexShader =\n"                      \
    "        decl\n"                                \
    "        {\n"                                   \
    "        }\n"                                   \
    "        asm\n"                                 \
    "        {\n"                                   \
    "            vs.1.1\n" inputs                   \
    "            def c14, 1.0, 1.0, 1.0, 1.0\n"     \
    "            def c17, 1e-12, 0.0, 0.0, 0.0\n"   \
    "            m4x4 r0, v0, c0             ; P\n" \
    "            m4x4 oPos, r0, c4\n"
#define BUMP_VERTEX_SHADER_END "        };\n"

// I = 1 - (f1 / D1 + f2 / D2 + f3 / D3), D the distance from P to each light.
// A squared distance under 1e-12 counts as 1e-12, so that a vertex on a light
// gets a finite colour (1 when the light's falloff is 0).
// Each term leaves 1 / D in r7.x for `sum` to add into r8.x.
#define BUMP_LIGHT_TERM(light, sum)         \
    "            sub r7, r0, c" #light "\n" \
    "            dp3 r7.x, r7, r7\n"        \
    "            max r7.x, r7.x, c17.x\n"   \
    "            rsq r7.x, r7.x\n" sum
#define BUMP_LIT_COLOUR                                              \
    BUMP_LIGHT_TERM(8, "            mul r8.x, r7.x, c11.x\n")        \
    BUMP_LIGHT_TERM(9, "            mad r8.x, r7.x, c12.x, r8.x\n")  \
    BUMP_LIGHT_TERM(10, "            mad r8.x, r7.x, c13.x, r8.x\n") \
    "            add oD0.xyz, c14, -r8.x     ; I\n"                  \
    "            mov oD0.w, c14.w\n"

// The bump pixel shader: L, T and V from sets 0, 1 and 2 on stages 0 to 2,
// the bump normal B from set 0 on stage 3; d = dot(2B - 1, 2V - 1), colour
// 2 x L x T x d, alpha (1 - L.a) x d; `lit` multiplies by the vertex colour.
#define BUMP_PIXEL_SHADER(lit)                      \
    "        PixelShader =\n"                       \
    "        asm\n"                                 \
    "        {\n"                                   \
    "            ps.1.4\n"                          \
    "            texld r0, t0\n"                    \
    "            texld r1, t1\n"                    \
    "            texld r2, t2\n"                    \
    "            texld r3, t0\n"                    \
    "            dp3 r2, r3_bx2, r2_bx2      ; d\n" \
    "            mul_x2 r1.rgb, r0, r1\n"           \
    "            +mul r0.a, 1-r0, r2\n"             \
    "            mul r0.rgb, r1, r2\n" lit          \
    "        };\n"
#define BUMP_WITH_VERTEX_COLOUR "            mul r0.rgb, r0, v0\n"

// The lit vertex shader's techniques, T0 to T4 of FX_BUMP_VS_LIGHTS and T3 to
// T7 of FX_BUMP_PARALLAX, which differ only in the inputs they declare.
// A first pass lit by the vertex shader, with coordinates 0 and 1.
#define BUMP_LIT_TWO_STAGE_PASS(texOp, inputs) \
    BUMP_PASS(P0)                              \
    BUMP_LIGHT_CONSTANTS                       \
    BUMP_TWO_STAGE_FIRST_PASS(Modulate, texOp) \
    BUMP_VERTEX_SHADER(inputs)                 \
    BUMP_LIT_COLOUR                            \
    "            mov oT0.xy, v3\n"             \
    "            mov oT1.xy, v4\n"             \
    BUMP_VERTEX_SHADER_END                     \
    BUMP_PASS_END
#define BUMP_LIGHTS_TECHNIQUES(t0, t1, t2, t3, t4, inputs) \
    BUMP_TECHNIQUE(t0)                                     \
    BUMP_PASS(P0)                                          \
    BUMP_LIGHT_CONSTANTS                                   \
    BUMP_LIGHTMAP_STAGE(0)                                 \
    BUMP_TEX_STAGE(1)                                      \
    BUMP_VECTORS_STAGE(2)                                  \
    BUMP_BUMP_STAGE(3)                                     \
    BUMP_SHADER_BLEND                                      \
    BUMP_VERTEX_SHADER(inputs)                             \
    BUMP_LIT_COLOUR                                        \
    "            mov oT0.xy, v3\n"                         \
    "            mov oT1.xy, v4\n"                         \
    "            mov oT2.xy, v5\n"                         \
    BUMP_VERTEX_SHADER_END                                 \
    BUMP_PIXEL_SHADER(BUMP_WITH_VERTEX_COLOUR)             \
    BUMP_PASS_END                                          \
    BUMP_TECHNIQUE_END                                     \
    BUMP_TECHNIQUE(t1)                                     \
    BUMP_LIT_TWO_STAGE_PASS(Modulate, inputs)              \
    BUMP_PASS(P1)                                          \
    BUMP_LIGHT_CONSTANTS                                   \
    BUMP_DOT3_PASS_STAGES                                  \
    BUMP_VERTEX_SHADER(inputs)                             \
    "            mov oD0, c14\n"                           \
    "            mov oT0.xy, v5\n"                         \
    "            mov oT1.xy, v3\n"                         \
    BUMP_VERTEX_SHADER_END                                 \
    BUMP_PASS_END                                          \
    BUMP_TECHNIQUE_END                                     \
    BUMP_TECHNIQUE(t2)                                     \
    BUMP_LIT_TWO_STAGE_PASS(Modulate2x, inputs)            \
    BUMP_TECHNIQUE_END                                     \
    BUMP_TECHNIQUE(t3)                                     \
    BUMP_PASS(P0)                                          \
    BUMP_ONE_STAGE_FIRST_PASS(Modulate)                    \
    BUMP_PASS_END                                          \
    BUMP_PASS(P1)                                          \
    BUMP_TEX_PASS_STAGES                                   \
    BUMP_PASS_END                                          \
    BUMP_TECHNIQUE_END                                     \
    BUMP_TECHNIQUE(t4)                                     \
    BUMP_PASS(P0)                                          \
    BUMP_ONE_STAGE_FIRST_PASS(Modulate)                    \
    BUMP_PASS_END                                          \
    BUMP_TECHNIQUE_END

// The tangent frame of the parallax vertex shader, after P (r0): the normal N
// (r1), the direction E to the eye (r2), the tangent Tn (r3), the bitangent Bn
// (r5), and in r6.xyz the view vector in the frame, (E.Tn x handedness,
// E.-Bn x 1, E.-Bn), set 3 carrying the handedness in x and 1 in y.
#define BUMP_FRAME_CONSTANTS                     \
    "            def c16, 0.0, -1.0, 0.0, 0.0\n" \
    "            def c18, 0.0, 0.0, 0.0, 0.0\n"  \
    "            def c20, 0.0, 0.0, -1.0, 0.0\n" \
    "            def c21, 0.0, 0.025, 1.0, 0.0\n"
#define BUMP_TANGENT_VIEW                                                        \
    "            m3x3 r1.xyz, v1, c0         ; N\n"                              \
    "            mov r1.w, c18.x\n"                                              \
    "            sub r2, c15, r0\n"                                              \
    "            dp3 r2.w, r2, r2\n"                                             \
    "            rsq r2.w, r2.w\n"                                               \
    "            mul r2.xyz, r2, r2.w        ; E\n"                              \
    "            mul r3, c16.yzxw, r1.zxyw\n"                                    \
    "            mad r3, -c16.zxyw, r1.yzxw, r3  ; A = (0, -1, 0) x N\n"         \
    "            mul r4, c20.yzxw, r1.zxyw\n"                                    \
    "            mad r4, -c20.zxyw, r1.yzxw, r4  ; A2 = (0, 0, -1) x N\n"        \
    "            max r5.x, r1.y, -r1.y\n"                                        \
    "            add r5.x, c21.z, -r5.x      ; h = 1 - |N.y|\n"                  \
    "            sge r5.x, r5.x, c21.y\n"                                        \
    "            sub r3, r3, r4\n"                                               \
    "            mad r3, r3, r5.x, r4        ; Tn: A when h >= 0.025, else A2\n" \
    "            mul r5, r1.yzxw, r3.zxyw\n"                                     \
    "            mad r5, -r1.zxyw, r3.yzxw, r5   ; Bn = N x Tn\n"                \
    "            dp3 r6.x, r2, r3\n"                                             \
    "            dp3 r6.yz, r2, -r5\n"                                           \
    "            mul r6.xy, r6, v6           ; view\n"

// The parallax first pass's pixel shader. Phase 1 moves the coordinates of
// set 0 along the view by the height: uv + (2 H.a - 1) x 0.04 x view.xy.
// Phase 2 reads the bump normal B at uv before the lightmap L replaces uv
// (a dependent read may not read what a read of its own phase wrote), then
// C = L x T x vertex colour, colour 2 x C x d, alpha (1 - C.a) x d. The
// specular variant keeps coordinate 4 as S and brightens the colour by
// saturate(S.R)^2, R = 2 x ((2B - 1) - 0.5 x (2V - 1)).
#define BUMP_PARALLAX_PIXEL_SHADER(specularConstant, specularCoordinate, specularTerm) \
    "        PixelShader =\n"                                                          \
    "        asm\n"                                                                    \
    "        {\n"                                                                      \
    "            ps.1.4\n"                                                             \
    "            def c0, 0.04, 0.04, 0.04, 0.04\n" specularConstant                    \
    "            texld r3, t0                ; H\n"                                    \
    "            texcrd r0.rgb, t0\n"                                                  \
    "            texcrd r1.rgb, t3           ; view\n" specularCoordinate              \
    "            mul r1.rg, r1, c0\n"                                                  \
    "            mad r0.rg, r3_bx2.a, r1, r0 ; uv\n"                                   \
    "            phase\n"                                                              \
    "            texld r4, r0                ; B\n"                                    \
    "            texld r0, r0                ; L\n"                                    \
    "            texld r1, t1                ; T\n"                                    \
    "            texld r2, t2                ; V\n"                                    \
    "            mul r0, r0, r1\n"                                                     \
    "            mul r0, r0, v0              ; C\n"                                    \
    "            dp3 r1, r4_bx2, r2_bx2      ; d\n"                                    \
    "            mul_x2 r0.rgb, r0, r1\n"                                              \
    "            +mul r0.a, 1-r0, r1\n" specularTerm                                   \
    "        };\n"
#define BUMP_SPECULAR_CONSTANT "            def c1, 0.5, 0.5, 0.5, 0.5\n"
#define BUMP_SPECULAR_COORDINATE "            texcrd r5.rgb, t4           ; S\n"
#define BUMP_SPECULAR_TERM                                  \
    "            mad_x2 r3.rgb, -r2_bx2, c1, r4_bx2  ; R\n" \
    "            dp3_sat r3, r5, r3\n"                      \
    "            mul r3.rgb, r3, r3\n"                      \
    "            mad r0.rgb, r0, r3, r0\n"

// The parallax first pass: stages 0 lightmap, 1 tex, 2 vectors, 3 displace
// and 4 bump, lit as the lit vertex shader lights.
#define BUMP_PARALLAX_FIRST_PASS(bumpMip, pixelShader)            \
    BUMP_PASS(P0)                                                 \
    BUMP_LIGHT_CONSTANTS                                          \
    BUMP_EYE_CONSTANT                                             \
    BUMP_LIGHTMAP_STAGE(0)                                        \
    BUMP_TEX_STAGE(1)                                             \
    BUMP_VECTORS_STAGE(2)                                         \
    BUMP_DISPLACE_STAGE(3)                                        \
    BUMP_STAGE(4, bump, bumpMip)                                  \
    BUMP_SHADER_BLEND                                             \
    BUMP_VERTEX_SHADER(BUMP_PARALLAX_INPUTS BUMP_FRAME_CONSTANTS) \
    BUMP_TANGENT_VIEW                                             \
    BUMP_LIT_COLOUR                                               \
    "            mov oT0.xy, v3\n"                                \
    "            mov oT1.xy, v4\n"                                \
    "            mov oT2.xy, v5\n"                                \
    "            mov oT3.xyz, r6\n"                               \
    BUMP_VERTEX_SHADER_END                                        \
    pixelShader                                                   \
    BUMP_PASS_END

// The horizon pass darkens toward (0, 0, 0.08) by 0.15 for each of the four
// directions in which the light vector l = 2 x vectors - 1 clears the stored
// horizon Z: with Q = (-l.x, -l.y, l.x, l.y), q = 1 where Q - Z >= 0, else
// (0, 0, 0.08, 0), and alpha = 0.15 x (q.r + q.g + q.b + q.a). Alpha does not
// survive the phase, so all of Q - Z is formed in phase 2 from l's colour.
#define BUMP_HORIZON_PASS                                          \
    BUMP_PASS(P1)                                                  \
    BUMP_LIGHT_CONSTANTS                                           \
    BUMP_EYE_CONSTANT                                              \
    BUMP_HORIZON_STAGE(0)                                          \
    BUMP_VECTORS_STAGE(1)                                          \
    BUMP_DISPLACE_STAGE(2)                                         \
    "        AlphaBlendEnable = True;\n"                           \
    "        SrcBlend = SrcAlpha;\n"                               \
    "        DestBlend = InvSrcAlpha;\n"                           \
    BUMP_VERTEX_SHADER(BUMP_PARALLAX_INPUTS BUMP_FRAME_CONSTANTS)  \
    BUMP_TANGENT_VIEW                                              \
    "            mov oD0, c14\n"                                   \
    "            mov oT0.xy, v3\n"                                 \
    "            mov oT1.xy, v5\n"                                 \
    "            mov oT2.xyz, r6\n"                                \
    BUMP_VERTEX_SHADER_END                                         \
    "        PixelShader =\n"                                      \
    "        asm\n"                                                \
    "        {\n"                                                  \
    "            ps.1.4\n"                                         \
    "            def c0, 0.04, 0.04, 0.04, 0.04\n"                 \
    "            def c1, 0.15, 0.15, 0.15, 0.15\n"                 \
    "            def c2, 0.0, 0.0, 0.08, 0.0\n"                    \
    "            def c3, 1.0, 1.0, 1.0, 1.0\n"                     \
    "            texld r2, t0                ; H\n"                \
    "            texld r1, t1                ; the light vector\n" \
    "            texcrd r0.rgb, t0\n"                              \
    "            texcrd r3.rgb, t2           ; view\n"             \
    "            mul r3.rg, r3, c0\n"                              \
    "            mad r0.rg, r2_bx2.a, r3, r0 ; uv\n"               \
    "            phase\n"                                          \
    "            texld r0, r0                ; Z\n"                \
    "            sub r3.r, -r1_bx2.r, r0     ; Q - Z\n"            \
    "            sub r3.g, -r1_bx2.g, r0\n"                        \
    "            sub r3.b, r1_bx2.r, r0\n"                         \
    "            +sub r3.a, r1_bx2.g, r0\n"                        \
    "            cmp r3, r3, c3, c2          ; q\n"                \
    "            dp4 r0.a, r3, c1\n"                               \
    "            mov r0.rgb, c2\n"                                 \
    "        };\n"                                                 \
    BUMP_PASS_END

// clang-format on
