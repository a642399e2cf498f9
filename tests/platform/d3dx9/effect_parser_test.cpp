// The effect text parser: the forms the engine's compiler and built-in texts write,
// parsed into parameters, techniques, passes and state assignments with their shader
// blocks assembled; malformed texts refused with their line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3dx9/effect_parser.h"

namespace effect {
namespace {

// Feeds effect texts to ParseEffectText and checks both of its outputs: the optional tree of
// parameters, techniques, passes and states, and the error list. Tests of good texts assert that
// the tree exists before they look inside it, then compare counts, names, values and shader
// tokens. Tests of bad texts compare a reason and a line number. This helper turns the error list
// into readable text for the message of a failed check.
std::string Errors(const std::vector<EffectError>& errors) {
    return FormatEffectErrors(errors);
}

// A text laid out as the effect-script compiler writes it (indented two blanks per
// brace level, one line per statement).
constexpr char kCompiledEffect[] =
    "TEXTURE tex;\n"                                                  // 1
    "TEXTURE env;\n"                                                  // 2
    "MATRIX WORLD;\n"                                                 // 3
    "VECTOR fade;\n"                                                  // 4
    "DWORD coord0;\n"                                                 // 5
    "\n"                                                              // 6
    "TECHNIQUE T0\n"                                                  // 7
    "{\n"                                                             // 8
    "  \n"                                                            // 9
    "  PASS P0\n"                                                     // 10
    "  {\n"                                                           // 11
    "    Texture[0] = <tex>;\n"                                       // 12
    "    AlphaBlendEnable = True;\n"                                  // 13
    "    SrcBlend = SrcAlpha;\n"                                      // 14
    "    TexCoordIndex[1] = <coord0>;\n"                              // 15
    "    AlphaRef = 0x40;\n"                                          // 16
    "    Zbias = -2;\n"                                               // 17
    "    \n"                                                          // 18
    "    VertexShaderConstant4[0] = <WORLD>;\n"                       // 19
    "    VertexShaderConstant1[12] = <fade>;\n"                       // 20
    "    VertexShaderConstant1[13] = { 0.0000f,1.0000f,-0.5f,2 };\n"  // 21
    "    VertexShaderConstant1[14] = (0.0f,0.0f,0.0f,0.0f);\n"        // 22
    "    \n"                                                          // 23
    "    VertexShader =\n"                                            // 24
    "    decl\n"                                                      // 25
    "    {\n"                                                         // 26
    "    }\n"                                                         // 27
    "    asm\n"                                                       // 28
    "    {\n"                                                         // 29
    "      vs.1.1\n"                                                  // 30
    "      dcl_position v0\n"                                         // 31
    "      dcl_texcoord0 v7\n"                                        // 32
    "      m4x4 oPos,v0,c0\n"                                         // 33
    "      mov oT0.xy,v7 ; a comment with a } brace\n"                // 34
    "    };\n"                                                        // 35
    "    \n"                                                          // 36
    "    PixelShader =\n"                                             // 37
    "    asm\n"                                                       // 38
    "    {\n"                                                         // 39
    "      ps.1.4\n"                                                  // 40
    "      def  c0, 0.2000,0.2000,0.1000,1.0000\n"                    // 41
    "      texld r1,t0\n"                                             // 42
    "      phase\n"                                                   // 43
    "      texld r0,t0\n"                                             // 44
    "      mul r0,r0,c0\n"                                            // 45
    "    };\n"                                                        // 46
    "    \n"                                                          // 47
    "  }\n"                                                           // 48
    "}\n";                                                            // 49

TEST(EffectParser, CompiledEffectLayout) {
    std::vector<EffectError> errors;
    const std::optional<EffectText> parsed = ParseEffectText(kCompiledEffect, errors);
    ASSERT_TRUE(parsed) << Errors(errors);
    // Parameters keep the order of their declarations, so index 2 is WORLD and index 4 is coord0.
    ASSERT_EQ(parsed->parameters.size(), 5u);
    EXPECT_EQ(parsed->parameters[2].type, ParameterType::Matrix);
    EXPECT_EQ(parsed->parameters[4].type, ParameterType::Dword);
    ASSERT_EQ(parsed->techniques.size(), 1u);
    EXPECT_EQ(parsed->techniques[0].name, "T0");
    ASSERT_EQ(parsed->techniques[0].passes.size(), 1u);
    const EffectPass& pass = parsed->techniques[0].passes[0];
    EXPECT_EQ(pass.name, "P0");
    // The blank lines add nothing and a shader with its decl and asm blocks is one state: ten
    // plain assignments at indices 0 to 9, then VertexShader at 10 and PixelShader at 11. The
    // checks below rely on these positions.
    ASSERT_EQ(pass.states.size(), 12u);

    const StateAssignment& texture = pass.states[0];
    EXPECT_EQ(texture.name, "Texture");
    EXPECT_EQ(texture.index, 0);
    EXPECT_EQ(texture.value.kind, StateValue::Kind::Reference);
    EXPECT_EQ(texture.value.text, "tex");
    // Lines count from 1, so this is the number written beside the Texture line in the text above.
    EXPECT_EQ(texture.line, 12);
    // The parser keeps True as a bare name and gives it no number. Turning names into device
    // values is left to the state resolver, which has its own tests.
    EXPECT_EQ(pass.states[1].value.kind, StateValue::Kind::Name);
    EXPECT_EQ(pass.states[1].value.text, "True");
    // A state written without brackets has no index at all, which is kept apart from an explicit
    // [0] as on Texture above.
    EXPECT_FALSE(pass.states[1].index.has_value());
    EXPECT_EQ(pass.states[4].value.integerValue, 0x40u);
    EXPECT_TRUE(pass.states[4].value.integer);
    // A negative integer is stored in two's complement, so -2 reads back as 0xFFFFFFFE.
    EXPECT_EQ(pass.states[5].value.integerValue, static_cast<uint32_t>(-2));
    // One list mixes numbers with an f suffix, a negative one and the plain integer 2, and each
    // becomes a float. The next check covers the same kind of list in round brackets.
    EXPECT_EQ(pass.states[8].value.vector, (std::vector<float>{0.0f, 1.0f, -0.5f, 2.0f}));
    EXPECT_EQ(pass.states[9].value.vector, (std::vector<float>{0, 0, 0, 0}));

    const StateValue& vertex = pass.states[10].value;
    EXPECT_EQ(vertex.kind, StateValue::Kind::VertexShader);
    // An empty decl block is accepted and yields no entries. The inputs are then declared only by
    // the dcl lines inside the asm block.
    EXPECT_TRUE(vertex.decl.empty());
    ASSERT_GE(vertex.shaderTokens.size(), 2u);
    EXPECT_EQ(vertex.shaderTokens.front(), 0xFFFE0101u);
    EXPECT_EQ(vertex.shaderTokens.back(), 0x0000FFFFu);
    const StateValue& pixel = pass.states[11].value;
    EXPECT_EQ(pixel.kind, StateValue::Kind::PixelShader);
    // Pixel shaders carry 0xFFFF in the upper half, followed by 0104 for version 1.4.
    EXPECT_EQ(pixel.shaderTokens.front(), 0xFFFF0104u);
}

TEST(EffectParser, FormsOfDeclarationsBlocksAndValues) {
    struct Case {
        const char* text;
        size_t parameters;
        size_t techniques;
    };
    // Rows 5 and 7 are picked out by position after the loop, so a new row belongs at the end, or
    // those two indices must change with it.
    const Case cases[] = {
        // Declarations only: an effect with no technique.
        {"TEXTURE a; matrix b; Vector c; dword d;", 4, 0},
        {"", 0, 0},
        // Keywords without regard to case, names optional, comments anywhere.
        {"technique { pass { } }", 0, 1},
        {"Technique T0 { PASS P0 { ZEnable = TRUE; } Pass P1 { zenable = false; } }\ntechnique T1 "
         "{}",
         0, 2},
        {"// line comment\n/* block\ncomment */ DWORD x; technique T /* here */ { pass { CullMode "
         "= <x>; } }",
         1, 1},
        // Older declarator syntax in decl blocks.
        {"technique { pass { VertexShader = decl { stream 0; float v0[3]; d3dcolor v5[1]; stream "
         "1; ubyte v2[4]; }"
         " asm { vs.1.1\ndcl_position v0\nmov oPos, v0 }; } }",
         0, 1},
        {"technique { pass { VertexShader = NULL; PixelShader = null; } }", 0, 1},
        {"technique { pass { ColorArg1[0] = Texture | Complement; TexCoordIndex[1] = "
         "CameraSpaceNormal|1; } }",
         0, 1},
    };
    for (const Case& row : cases) {
        std::vector<EffectError> errors;
        const std::optional<EffectText> parsed = ParseEffectText(row.text, errors);
        // A fatal check, because the lines below dereference the result. The first text that is
        // refused therefore ends the whole test and later rows don't run.
        ASSERT_TRUE(parsed) << row.text << "\n" << Errors(errors);
        EXPECT_EQ(parsed->parameters.size(), row.parameters) << row.text;
        EXPECT_EQ(parsed->techniques.size(), row.techniques) << row.text;
    }

    std::vector<EffectError> errors;
    const std::optional<EffectText> flags = ParseEffectText(cases[7].text, errors);
    ASSERT_TRUE(flags);
    // Flags joined by '|' stay separate strings in written order. The number in the second list is
    // kept as the text "1", and blanks around the bar make no difference.
    EXPECT_EQ(flags->techniques[0].passes[0].states[0].value.terms,
              (std::vector<std::string>{"Texture", "Complement"}));
    EXPECT_EQ(flags->techniques[0].passes[0].states[1].value.terms,
              (std::vector<std::string>{"CameraSpaceNormal", "1"}));

    const std::optional<EffectText> decl = ParseEffectText(cases[5].text, errors);
    ASSERT_TRUE(decl);
    const std::vector<DeclEntry>& entries = decl->techniques[0].passes[0].states[0].value.decl;
    // The five statements of the decl block give three entries, because a stream statement makes
    // none and only sets the stream of the entries after it. Thus v0 and v5 come under stream 0,
    // while v2 comes under stream 1 with the count 4 from its brackets.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].type, "d3dcolor");
    EXPECT_EQ(entries[1].reg, 5);
    EXPECT_EQ(entries[2].stream, 1);
    EXPECT_EQ(entries[2].count, 4);
}

TEST(EffectParser, MalformedTextsFailAtTheirLine) {
    struct Case {
        const char* text;
        int line;
        // Only a part of the expected message, so the wording around it may change without
        // breaking the row.
        const char* reason;
    };
    const Case cases[] = {
        {"technique {\n pass {\n AlphaBlendEnable = ;\n }\n}", 3,
         "missing value for AlphaBlendEnable"},
        {"technique {\n pass {\n Texture[0] = <tex>;\n }\n}", 3, "undeclared parameter 'tex'"},
        {"TEXTURE a;\nMATRIX a;", 2, "parameter 'a' declared twice"},
        {"TEXTURE tex;\ntechnique {\n pass {\n Texture[0] = <Tex>;\n }\n}", 4,
         "undeclared parameter 'Tex'"},
        {"technique {\n pass {\n ZEnable = True;\n }\n", 5,
         "missing '}' at the end of the technique"},
        {"technique {\n pass {\n ZEnable = True;\n", 4, "missing '}' at the end of the pass"},
        {"technique {\n pass {\n ZEnable = True\n }\n}", 4, "expected ';' after the state value"},
        {"technique {\n pass {\n PixelShader = asm {\n ps.1.4\n mov r0, c9\n };\n }\n}", 5,
         "register c9 out of range"},
        {"technique {\n pass {\n VertexShader = asm {\n ps.1.4\n mov r0, c0\n };\n }\n}", 3,
         "VertexShader needs a vs.1.1 shader"},
        {"technique {\n pass {\n ColorOp[0] = asm { vs.1.1 };\n }\n}", 3,
         "only to VertexShader or PixelShader"},
        {"technique {\n pass {\n PixelShader = asm {\n ps.1.4\n mov r0, c0\n", 3,
         "missing '}' at the end of a block"},
        {"technique {\n pass {\n ColorOp[x] = Modulate;\n }\n}", 3, "bad state index 'x'"},
        {"technique {\n pass {\n C = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 "
         "};\n }\n}",
         3, "more than 16 values"},
        {"technique {\n pass {\n C = { 1, , 3 };\n }\n}", 3, "expected a number in the vector"},
        {"technique {\n pass {\n C = 1.5.2;\n }\n}", 3, "bad number '1.5.2'"},
        {"technique {\n pass {\n C = 1e99;\n }\n}", 3, "bad number"},
        {"technique {\n pass {\n C = @;\n }\n}", 3, "unexpected character '@'"},
        {"technique {\n pass {\n C = Texture | ;\n }\n}", 3,
         "expected a flag name or number after '|'"},
        {"float x;", 1, "expected a parameter declaration or a technique, not 'float'"},
        {"technique {\n stage { }\n}", 2, "expected a pass, not 'stage'"},
        {"/* never closed\n technique {}", 1, "unterminated comment"},
        {"technique { pass { VertexShader = decl { float q0[3]; } asm { vs.1.1 }; } }", 1,
         "input register"},
    };
    for (const Case& row : cases) {
        // A new list for each row, so that errors[0] below is the first error of this text and not
        // one left from an earlier row.
        std::vector<EffectError> errors;
        EXPECT_FALSE(ParseEffectText(row.text, errors)) << row.text;
        // Fatal, since the checks below index the first element.
        ASSERT_FALSE(errors.empty()) << row.text;
        // Only the first error is compared. Any that follow from it are not checked, but they are
        // printed when the row fails.
        EXPECT_NE(errors[0].reason.find(row.reason), std::string::npos)
            << row.text << "\nexpected: " << row.reason << "\ngot: " << Errors(errors);
        EXPECT_EQ(errors[0].line, row.line) << row.text << "\n" << Errors(errors);
    }
}

TEST(EffectParser, ReadsExactlyTheGivenLengthAndRefusesNul) {
    // Each declaration takes 8 characters and the newline one, which makes 17. The view passed
    // below ends after the first 8, with the second declaration still lying in memory behind it. A
    // parser that read on to the terminating NUL would find two parameters instead of one.
    const std::string text = std::string("DWORD a;\nDWORD b;", 17);
    std::vector<EffectError> errors;
    const std::optional<EffectText> parsed =
        ParseEffectText(std::string_view(text).substr(0, 8), errors);
    ASSERT_TRUE(parsed) << Errors(errors);
    EXPECT_EQ(parsed->parameters.size(), 1u);

    // The length is given because construction from a plain literal would stop at the embedded
    // NUL: 8 characters, a newline, the NUL and 8 more make 18.
    const std::string withNul("DWORD a;\n\0DWORD b;", 18);
    EXPECT_FALSE(ParseEffectText(withNul, errors));
    EXPECT_EQ(errors.back().line, 2);
    EXPECT_EQ(errors.back().reason, "NUL character inside the effect text");
}

}  // namespace
}  // namespace effect
