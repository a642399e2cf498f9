// The whole compile: the feather script against its golden texts, the effect
// the layer creates from the text, and the output driver's choices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "fxscript/effect_compiler.h"
#include "test_device.h"

namespace {

// The text of one compile, or "(null)" when BuildText gave none.
std::string Compile(const std::string& script, ScriptCompileFlags flags, bool* ok = nullptr) {
    EffectScriptCompiler context;
    context.Reset();
    bool parsed = context.Parse(script.c_str(), flags);
    if (ok != nullptr) *ok = parsed;
    char* text = context.BuildText(0);
    if (text == nullptr) return "(null)";
    std::string result(text);
    std::free(text);
    return result;
}

// Compares line by line and names the first line that differs.
void ExpectSameText(const std::string& actual, const std::string& expected) {
    if (actual == expected) return;
    std::size_t line = 1;
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        if (actual[at] == '\n') ++line;
        ++at;
    }
    auto lineAt = [](const std::string& text, std::size_t position) {
        std::size_t start = text.rfind('\n', position == 0 ? 0 : position - 1);
        start = start == std::string::npos ? 0 : start + 1;
        if (position < text.size() && text[position] == '\n' && position > 0 &&
            text[position - 1] == '\n') {
            start = position;
        }
        std::size_t end = text.find('\n', start);
        return std::string("\"")
            .append(text, start, end == std::string::npos ? std::string::npos : end - start)
            .append("\"");
    };
    ADD_FAILURE() << "the texts differ first at line " << line << ": compiled "
                  << lineAt(actual, at) << ", expected " << lineAt(expected, at);
}

TEST(EffectTextTest, FeatherScriptMatchesItsGoldenTexts) {
    struct Case {
        ScriptCompileFlags flags;
        const char* golden;
    } const cases[] = {
        {0x13802, "feather_effect_13802.txt"},  // a device with all three capabilities
        {0x11802, "feather_effect_11802.txt"},  // no ps.1.4: no technique
        {0x3802, "feather_effect_3802.txt"},    // stream declarations instead of dcl_ lines
    };
    const std::string script = FeatherScript();
    ASSERT_FALSE(script.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        std::string expected = ReadFixture(c.golden);
        ASSERT_FALSE(expected.empty());
        bool ok = false;
        ExpectSameText(Compile(script, c.flags, &ok), expected);
        EXPECT_TRUE(ok);
    }
}

// Effects created on the layer's device.
class EffectDevice : public TestDevice {
protected:
    // Creates the effect; the layer's messages on failure.
    std::string CreateEffect(const std::string& text, ID3DXEffect** effect) {
        ID3DXBuffer* errors = nullptr;
        HRESULT result = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()),
                                          nullptr, nullptr, 0, nullptr, effect, &errors);
        std::string messages;
        if (errors != nullptr) {
            messages = static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        if (FAILED(result) && messages.empty()) messages = "failed without a message";
        return messages;
    }
};

TEST_F(EffectDevice, TheLayerCreatesTheFeatherEffect) {
    for (ScriptCompileFlags flags : {0x13802u}) {
        SCOPED_TRACE(flags);
        std::string text = Compile(FeatherScript(), flags);
        ID3DXEffect* effect = nullptr;
        ASSERT_EQ(CreateEffect(text, &effect), "");
        ASSERT_NE(effect, nullptr);
        D3DXHANDLE technique = effect->GetTechniqueByName("T0");
        EXPECT_NE(technique, nullptr);
        EXPECT_EQ(effect->SetTechnique(technique), D3D_OK);
        EXPECT_EQ(effect->Release(), 0u);
    }
}

// Scripts that reach the built-ins, the writers and the driver beyond the
// feather: each text must be an effect the layer accepts.
TEST_F(EffectDevice, TheLayerCreatesEffectsOfTheOtherPaths) {
    const char* const scripts[] = {
        // Three passes: the second and third inherit vertex sections, only the
        // first has a pixel shader.
        "[VERTEXFORMAT] XYZ TEX0\n[DEFINES] MATRIX WORLD; TEXTURE tex;\n[TECHNIQUE]\n"
        "[PASS0] [POSITION] oPos=iPos*4WORLD; [MAPPING0] oTexture0=iTexture0;\n"
        "[SHADER] Out=sample(0,Tex0);\n[RENDER_STATE] Texture[0] tex Cull Cw\n"
        "[PASS1] [RENDER_STATE] Cull None\n[PASS2] [MAPPING0] oTexture0.xy=iTexture0.yx;\n",
        // Skinning by interpolation reads one input register per instruction.
        "[VERTEXFORMAT] XYZ BLEND NORMAL TEX0\n[DEFINES] MATRIX WORLD; VECTOR fade;\n[TECHNIQUE]\n"
        "[PASS0] [POSITION] oPos=interpolation(iPos,iPos,iWeights.x,iWeights.y,WORLD);\n"
        "oTexture0=normal_interpolation(iNorm,iNorm,iWeights.x,iWeights.y,WORLD);\n"
        "oTexture1=normalise(iNorm); oDiffuse=abs(iNorm-fade);\n",
        // Functions that read their destination back, into outputs.
        "[VERTEXFORMAT] XYZ TEX0\n[DEFINES] VECTOR fade;\n[TECHNIQUE]\n"
        "[PASS0] [POSITION] oPos=iPos; oTexture0.x=sin(iTexture0.x); oTexture0.y=cos(fade.y);\n"
        "oTexture1=tan(iTexture0.y); oTexture2=atan(iTexture0.x); oTexture3.xy=acos(iTexture0.x);\n"
        "oDiffuse=floor(iTexture0); oSpecular=sge(iTexture0,fade);\n",
        // A conditional lowers into comparisons and a select.
        "[VERTEXFORMAT] XYZ\n[DEFINES] VECTOR fade; CONST one=1,1,1,1; CONST zero;\n[TECHNIQUE]\n"
        "[PASS0] [POSITION] oPos=iPos; if(fade.x>fade.y){oDiffuse=one;}else{oDiffuse=zero;}\n",
        // Pixel built-ins.
        "[VERTEXFORMAT] XYZ TEX0\n[DEFINES] TEXTURE tex; PSCONST tint=0.5,0.5,0.5,1;\n[TECHNIQUE]\n"
        "[PASS0] [POSITION] oPos=iPos; oTexture0=iTexture0; oTexture1=iTexture0;\n"
        "[SHADER] r1=coord(Tex1); Out=sample(0,Tex0); r2=dotbx2(r1,r1);\n"
        "r3=dotofbx2(r2,r1.rgb); Out=mul_sat(Out,r3); Out=lerp(tint,Out,r2);\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        bool ok = false;
        std::string text = Compile(script, 0x13802, &ok);
        ASSERT_TRUE(ok) << text;
        ID3DXEffect* effect = nullptr;
        EXPECT_EQ(CreateEffect(text, &effect), "") << text;
        if (effect != nullptr) {
            EXPECT_NE(effect->GetTechniqueByName("T0"), nullptr);
            EXPECT_EQ(effect->Release(), 0u);
        }
    }
}

}  // namespace
