// The effect text writers, BuildText and the output phase of Parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "fxscript/effect_compiler.h"

namespace {

using Expected = std::vector<std::string>;

// BuildText gives memory that the caller frees, or null for a refused script. Null becomes
// "(null)" so that a refusal can be told from an empty text.
std::string TextOf(EffectScriptCompiler& context) {
    char* text = context.BuildText(0);
    if (text == nullptr) return "(null)";
    std::string result(text);
    std::free(text);
    return result;
}

// The lines that Parse left in outputLines, with what Parse returned.
struct Compiled {
    bool ok;
    Expected lines;
    std::string text;
    std::int32_t chosen;
    std::string error;
};

// The context ends with this call, so everything a test looks at is copied out of it, the error
// text included.
Compiled Compile(const std::string& script, ScriptCompileFlags flags) {
    EffectScriptCompiler context;
    context.Reset();
    Compiled out;
    out.ok = context.Parse(script.c_str(), flags);
    out.lines = Lines(context.outputLines);
    out.text = TextOf(context);
    out.chosen = context.chosenTechnique;
    out.error = context.errorText;
    return out;
}

// Compares whole lines without indentation: the blanks are added by BuildText and are not part of
// outputLines.
bool Contains(const Expected& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// An opening brace is written at the current level and then raises it; } and }; lower it first.
// The level is not held at zero: in the last case two surplus closings bring it to -2, so y after
// the next { stands at -1 and gets no blanks. A level held at 0 would indent y by two.
TEST(EffectOutputTest, BuildTextIndentsByBraces) {
    struct Case {
        const char* name;
        Expected lines;
        const char* text;
    } const cases[] = {
        {"the layout example",
         {"TECHNIQUE T0", "{", "PASS P0", "{", "};", "}"},
         "TECHNIQUE T0\n{\n  PASS P0\n  {\n  };\n}\n"},
        {"an empty line inside a block is its blanks", {"{", "", "}", ""}, "{\n  \n}\n\n"},
        {"nothing", {}, ""},
        // Closing below the first level writes no blanks, and the size counts
        // exactly what is written.
        {"more closing than opening",
         {"}", "x", "};", "{", "y", "}", "z"},
         "}\nx\n};\n{\ny\n}\nz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectScriptCompiler context;
        for (const std::string& line : c.lines) context.EmitLine(context.outputLines, line.c_str());
        EXPECT_EQ(TextOf(context), c.text);
        EXPECT_EQ(Lines(context.outputLines), c.lines) << "the lines stay after BuildText";
    }
    EffectScriptCompiler refused;
    // A reported error withholds the whole text, even though a line was emitted after it.
    refused.errors.Report("Error: refused");
    refused.EmitLine(refused.outputLines, "TECHNIQUE T0");
    EXPECT_EQ(refused.BuildText(0), nullptr);
}

TEST(EffectOutputTest, VertexShaderHeads) {
    struct Case {
        const char* name;
        // Target bits and vertex format bits share one word. SCF_DCL moves the inputs from the
        // decl block to dcl lines. An input's register depends on its meaning and not on its place
        // in the list: colours are v5 and v6 and SVF_TEX1 is v8 even without normals. The form
        // with two streams declares v3, v4, v7 and v8 although its flags name no more than
        // SVF_XYZ.
        std::uint32_t flags;
        Expected declarations;  // between "decl", "{" and "}"
        Expected dcls;          // after "vs.1.1"
    } const cases[] = {
        {"dcl lines",
         SCF_D3D | SCF_DCL | SVF_XYZ | SVF_DIFFUSE | SVF_SPECULAR | SVF_TEX1 | SVF_TEX2,
         {},
         {"dcl_position v0", "dcl_color0 v5", "dcl_color1 v6", "dcl_texcoord1 v8",
          "dcl_texcoord2 v9"}},
        {"stream declarations",
         SCF_D3D | SVF_XYZ | SVF_DIFFUSE | SVF_SPECULAR | SVF_TEX1 | SVF_TEX2,
         {"float v0[3];", "d3dcolor v5[1];", "d3dcolor v6[1];", "float v8[2];", "float v9[2];"},
         {}},
        {"morphing with dcl lines",
         SCF_D3D | SCF_DCL | SVF_MORPH | SVF_XYZ | SVF_NORMAL,
         {},
         {"dcl_position0 v0", "dcl_position1 v1", "dcl_normal0 v3", "dcl_normal1 v4",
          "dcl_texcoord v7"}},
        {"morphing in two streams",
         SCF_D3D | SVF_MORPH | SVF_XYZ,
         {"stream 0;", "float v0[3];", "float v3[3];", "float v7[2];", "stream 1;", "float v1[3];",
          "float v4[3];", "float v8[2];"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectScriptCompiler context;
        context.Reset();
        ASSERT_TRUE(context.DeclareConstant(CopyText("WORLD"), CT_MATRIX));
        ASSERT_TRUE(context.DeclareConstant(CopyText("one"), CT_VECTOR));
        context.SetConstantValue("one", CopyText("1.0000f,1.0000f,1.0000f,1.0000f"));
        ASSERT_TRUE(context.DeclareConstant(CopyText("count"), CT_DWORD));
        // Set to a nonzero value so that the check below shows that WriteVertexShader clears it.
        context.tempHighWater = 5;
        context.WriteVertexShader(0, c.flags, 0);
        EXPECT_EQ(context.tempHighWater, 0);
        // WORLD takes registers 0 to 3, so one lands in 4 and count in 5. A constant with a value
        // is written as numbers; one without is bound by its name in angle brackets.
        Expected expected = {"",
                             "VertexShaderConstant4[0] = <WORLD>;",
                             "VertexShaderConstant1[4] = { 1.0000f,1.0000f,1.0000f,1.0000f };",
                             "VertexShaderConstant1[5] = <count>;",
                             "",
                             "VertexShader =",
                             "decl",
                             "{"};
        expected.insert(expected.end(), c.declarations.begin(), c.declarations.end());
        for (const char* line : {"}", "asm", "{", "vs.1.1"}) expected.push_back(line);
        expected.insert(expected.end(), c.dcls.begin(), c.dcls.end());
        EXPECT_EQ(Lines(context.outputLines), expected);
    }
}

TEST(EffectOutputTest, PixelShaderHeadDefinesOnlyConstantsWithValues) {
    EffectScriptCompiler context;
    context.Reset();
    context.RegisterShaderNames(SCF_D3D);
    ASSERT_TRUE(context.DeclarePixelConstant(CopyText("tint")));
    ASSERT_TRUE(context.DeclarePixelConstant(CopyText("unset")));
    ASSERT_TRUE(context.DeclarePixelConstant(CopyText("dark")));
    context.SetPixelConstantValue("tint", CopyText("0.2000,0.2000,0.1000,1.0000"));
    // A colour of zeros still counts as a value and gets its def line. unset has no value and gets
    // none, but it keeps c1, so dark stays in c2.
    context.SetPixelConstantValue("dark", CopyText("0.0000,0.0000,0.0000,1.0000"));
    // No Parse runs here, so the state is set by hand. The 1 is there to show that
    // WritePixelShader clears the field.
    context.phaseEmitted = 1;
    context.pixelShaderMode = 1;
    context.WritePixelShader(0, SCF_D3D, 0);
    EXPECT_EQ(Lines(context.outputLines), (Expected{"PixelShader =", "asm", "{", "ps.1.4",
                                                    "def  c0, 0.2000,0.2000,0.1000,1.0000",
                                                    "def  c2, 0.0000,0.0000,0.0000,1.0000", ""}));
    // Out is the pixel shader's r0; its variables and temporaries come after.
    EXPECT_EQ(context.phaseEmitted, 0u);
    EXPECT_EQ(context.nextTemp, 1);
    EXPECT_STREQ(context.ResolveOperand("Out"), "r0");
    EXPECT_STREQ(context.ResolveOperand("colour"), "r1");
}

TEST(EffectOutputTest, TechniqueChoiceFollowsTheCapabilities) {
    // Each technique writes its own diffuse constant, so the text shows which
    // one was chosen.
    auto script = [](const char* first, const char* second) {
        // a lands in c0 and b in c1, so the constant moved into oD0 tells which technique was
        // compiled.
        std::string text = "[DEFINES] CONST a=1; CONST b=0.5;\n[TECHNIQUE] ";
        text += first;
        text += "\n[PASS0] [DIFFUSE] oDiffuse=a;\n";
        if (second != nullptr) {
            text += std::string("[TECHNIQUE] ") + second + "\n[PASS0] [DIFFUSE] oDiffuse=b;\n";
        }
        return text;
    };
    struct Case {
        // The first technique whose listed needs are all met by the flags is taken. SHADERS needs
        // SCF_PS14, so with SCF_MULTITEXTURE and SCF_DOT3 alone the choice falls to a second
        // technique with an empty list, which needs nothing. The words match in lower case too, as
        // dot3 shows.
        const char* first;
        const char* second;
        ScriptCompileFlags flags;
        std::int32_t chosen;  // -1: no technique is written
    } const cases[] = {
        {"SHADERS", nullptr, SCF_D3D | SCF_MULTITEXTURE | SCF_DOT3, -1},
        {"SHADERS", nullptr, SCF_D3D | SCF_PS14, 0},
        {"SHADERS", "", SCF_D3D | SCF_MULTITEXTURE | SCF_DOT3, 1},
        {"SHADERS", "", SCF_D3D | SCF_PS14, 0},
        {"MULTITEXTURE DOT3", "MULTITEXTURE", SCF_D3D | SCF_MULTITEXTURE, 1},
        {"MULTITEXTURE DOT3", "MULTITEXTURE", SCF_D3D | SCF_MULTITEXTURE | SCF_DOT3, 0},
        {"dot3", "SHADERS", SCF_D3D | SCF_DOT3, 0},
        {"DOT3", "SHADERS", SCF_D3D, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + (c.second ? c.second : "-") + " / " +
                     std::to_string(c.flags));
        Compiled out = Compile(script(c.first, c.second), c.flags);
        // Parse succeeds even where no technique fits; the missing technique shows in the lines
        // alone.
        EXPECT_TRUE(out.ok) << out.error;
        // The chosen technique is written as T0 whatever its index in the script, so the name
        // cannot tell the two apart.
        EXPECT_EQ(Contains(out.lines, "TECHNIQUE T0"), c.chosen >= 0);
        if (c.chosen >= 0) {
            EXPECT_EQ(out.chosen, c.chosen);
            EXPECT_TRUE(Contains(out.lines, c.chosen == 0 ? "mov oD0,c0" : "mov oD0,c1"));
            EXPECT_FALSE(Contains(out.lines, c.chosen == 0 ? "mov oD0,c1" : "mov oD0,c0"));
        } else {
            EXPECT_EQ(out.text, "\n") << "nothing declared without a value, and one empty line";
        }
    }
    // No technique header at all: the declarations and one empty line.
    Compiled none = Compile("[DEFINES] MATRIX m; TEXTURE t;\n", SCF_D3D | SCF_PS14);
    // Textures are written before matrices, although this script defines the matrix first.
    EXPECT_EQ(none.text, "TEXTURE t;\nMATRIX m;\n\n");
}

// Passes that inherit share one section text; the outline frees it once (the
// sanitizer build catches a second free).
TEST(EffectOutputTest, LaterPassesInheritVertexSections) {
    const char* script =
        "[DEFINES] TEXTURE tex;\n"
        "[TECHNIQUE]\n"
        "[PASS0] [POSITION] oPos=iPos; [MAPPING0] oTexture0=iTexture0;\n"
        "[SHADER] Out=sample(0,Tex0);\n"
        "[RENDER_STATE] Cull Cw\n"
        "[PASS1] [RENDER_STATE] Cull None\n"
        "[PASS2] [MAPPING0] oTexture0=iNorm;\n";
    Compiled out = Compile(script, SCF_D3D | SCF_DCL);
    ASSERT_TRUE(out.ok) << out.error;
    // Gives the lines from head up to, but without, next, or to the end of the output when next is
    // null. A head that is not found gives an empty list.
    auto passLines = [&](const char* head, const char* next) {
        auto from = std::find(out.lines.begin(), out.lines.end(), head);
        auto to = next != nullptr ? std::find(from, out.lines.end(), next) : out.lines.end();
        return Expected(from, to);
    };
    Expected pass1 = passLines("PASS P1", "PASS P2");
    // Pass 1 compiles pass 0's statements again, writes only its own states,
    // and has no pixel shader.
    EXPECT_TRUE(Contains(pass1, "mov oPos,v0"));
    EXPECT_TRUE(Contains(pass1, "mov oT0,v7"));
    EXPECT_TRUE(Contains(pass1, "CullMode = None;"));
    EXPECT_FALSE(Contains(pass1, "CullMode = Cw;"));
    EXPECT_FALSE(Contains(pass1, "PixelShader ="));
    EXPECT_FALSE(Contains(pass1, "Texture[0] = <tex>;"));
    // Pass 2 keeps the position of pass 0 (through pass 1) with its own mapping.
    Expected pass2 = passLines("PASS P2", nullptr);
    EXPECT_TRUE(Contains(pass2, "mov oPos,v0"));
    EXPECT_TRUE(Contains(pass2, "mov oT0,v3"));
    EXPECT_FALSE(Contains(pass2, "mov oT0,v7"));
    // A pass without a pixel shader closes its vertex shader, then itself.
    auto close = std::find(pass1.begin(), pass1.end(), "};");
    // With no pixel shader in this pass, the first "};" is the one that closes the vertex shader.
    ASSERT_NE(close, pass1.end());
    EXPECT_EQ(Expected(close, pass1.end()), (Expected{"};", "", "", "}", ""}));
}

// The compiler appends five constants of its own behind the script's. With no definitions they
// take registers 0 to 4; behind m (0 to 3) and v (4) they take 5 to 9, and the arcsine constant
// follows in 10.
TEST(EffectOutputTest, CompilerConstantsFollowTheScriptsOwn) {
    const std::string trig = "{ 3.1416f,0.1592f,6.2832f,4.7124f };";
    Compiled bare = Compile("[TECHNIQUE]\n[PASS0] [POSITION] oPos=iPos;\n", SCF_D3D | SCF_DCL);
    ASSERT_TRUE(bare.ok) << bare.error;
    EXPECT_TRUE(Contains(bare.lines, "VertexShaderConstant1[0] = " + trig));
    EXPECT_TRUE(
        Contains(bare.lines, "VertexShaderConstant1[4] = { -0.3333f,0.2000f,-0.1429f,0.2500f };"));
    EXPECT_FALSE(
        Contains(bare.lines, "VertexShaderConstant1[5] = { 0.1667f,0.0750f,0.0446f,0.0000f };"));

    // An arcsine in a section or in a macro body adds the series' own constant.
    for (const char* script :
         {"[DEFINES] MATRIX m; VECTOR v;\n[TECHNIQUE]\n[PASS0] [POSITION] oPos=iPos; "
          "oTexture0=acos(iPos.x);\n",
          "[DEFINES] MATRIX m; VECTOR v;\n[MACROS]\narc(p){asin(p)}\n[TECHNIQUE]\n[PASS0] "
          "[POSITION] oPos=iPos;\n"}) {
        SCOPED_TRACE(script);
        // The second script defines arc but does not call it; the asin in its body is enough to
        // add the constant.
        Compiled arc = Compile(script, SCF_D3D | SCF_DCL);
        ASSERT_TRUE(arc.ok) << arc.error;
        EXPECT_TRUE(Contains(arc.lines, "VertexShaderConstant1[5] = " + trig));
        EXPECT_TRUE(Contains(arc.lines,
                             "VertexShaderConstant1[10] = { 0.1667f,0.0750f,0.0446f,0.0000f };"));
        EXPECT_EQ(arc.lines[0], "MATRIX m;");
        EXPECT_EQ(arc.lines[1], "VECTOR v;");
    }

    // Constants past register 95 are declared but not bound.
    Compiled high = Compile(
        "[DEFINES] MATRIX m[24]; VECTOR high;\n[TECHNIQUE]\n[PASS0] [POSITION] oPos=iPos;\n",
        SCF_D3D | SCF_DCL);
    EXPECT_TRUE(Contains(high.lines, "VECTOR high;"));
    EXPECT_TRUE(Contains(high.lines, "VertexShaderConstant4[92] = <m23>;"));
    for (const std::string& line : high.lines) {
        // The 24 matrices fill registers 0 to 95, with m23 at 92, so high would be 96 and the
        // compiler's own constants would start at 97. The prefix catches a binding of any register
        // from 96 to 99.
        EXPECT_EQ(line.find("VertexShaderConstant1[9"), std::string::npos) << line;
    }
}

// Parse returns false for both scripts, so its result alone does not tell whether there is a text:
// the unknown function leaves none, while the wrong cull mode loses just its own state line.
TEST(EffectOutputTest, RefusalsAndRenderStateFaults) {
    // A refused script gives no text; one whose render states alone failed is
    // written without them.
    Compiled refused = Compile("[TECHNIQUE]\n[PASS0] [POSITION] oPos=nothing(iPos);\n", SCF_D3D);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "(null)");
    Compiled states = Compile(
        "[TECHNIQUE]\n[PASS0] [POSITION] oPos=iPos;\n[RENDER_STATE] Cull Sideways\n", SCF_D3D);
    EXPECT_FALSE(states.ok);
    EXPECT_NE(states.text.find("mov oPos,v0"), std::string::npos);
    EXPECT_EQ(states.text.find("CullMode"), std::string::npos);
}

TEST(EffectOutputTest, ArbDeclarations) {
    EffectScriptCompiler context;
    context.Reset();
    ASSERT_TRUE(context.Parse("[DEFINES] VECTOR v[3]; MATRIX m; CONST k=1,2,3,4; PSCONST p=0.5;\n",
                              SCF_ARB));
    // v takes environment parameters 0 to 2 under its own register numbers, while m is bound to
    // program matrix 0 although its registers start at 3. Without an arcsine in the script the
    // list stops at trigo_cst4.
    EXPECT_EQ(Lines(context.arbParamLines),
              (Expected{"PARAM v[3] = { program.env[0..2] };",
                        "PARAM m[4] = { state.matrix.program[0] };",
                        "PARAM k = { 1.0000,2.0000,3.0000,4.0000 };",
                        "PARAM trigo_mod = { 3.1416,0.1592,6.2832,4.7124 };",
                        "PARAM trigo_cst = { 0.0000,1.5708,1.0000,3.1416 };",
                        "PARAM trigo_cst2 = { 0.1667,0.0083,0.0002,0.5000 };",
                        "PARAM trigo_cst3 = { 0.3333,0.1333,0.0540,0.1000 };",
                        "PARAM trigo_cst4 = { -0.3333,0.2000,-0.1429,0.2500 };", ""}));
    // Pixel shader constants go to a list of their own, and the components that the script leaves
    // out are written as 0.
    EXPECT_EQ(Lines(context.arbFragmentParamLines),
              (Expected{"PARAM p = { 0.5000,0.0000,0.0000,0.0000 };"}));
    EXPECT_FLOAT_EQ(context.constantNumbers[7][3], 4.0f);
    // The numbers are kept beside the rounded text: k is register 7 and trigo_mod 8.
    // EXPECT_FLOAT_EQ would reject the 3.1416 of the PARAM line, so this value cannot have been
    // read back from it.
    EXPECT_FLOAT_EQ(context.constantNumbers[8][0], 3.14159265f);
}

}  // namespace
