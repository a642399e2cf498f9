/*
 * Checks the render-state part of a pass, from script words to the effect lines written for them.
 * RunStates carries one section through the reader into the global g_passState, copies that into
 * the compiler's pass 0 and collects the written lines. The tables then compare lines, error text
 * and stopping position. The remaining tests query the keyword and value tables directly and run
 * the feather script through ReadScript, the route a whole script takes.
 */
#include "fxscript/render_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_script.h"
#include "fxscript/effect_compiler.h"
#include "fxscript/script_text.h"

namespace {

// Copies the texts, so the result stays valid after the compiler that owns the list is gone. A
// node's text must not be null, since a string is built from it.
std::vector<std::string> Lines(const LineList& lines) {
    std::vector<std::string> out;
    for (const LineList::Node* node = lines.head; node != nullptr; node = node->next) {
        out.push_back(node->value.text);
    }
    return out;
}

struct StateRun {
    // What ReadRenderStates returned; false as soon as one word of the section was faulty, even if
    // other pairs were stored.
    bool ok;
    std::vector<std::string> lines;  // without the closing empty line
    std::string error;
    // Offset into the section text at which reading stopped.
    std::int32_t cursor;
};

// Reads one render-state section of the text (with "tex" declared) into pass 0
// and writes its state lines.
StateRun RunStates(const std::string& text) {
    EffectScriptCompiler context;
    // Texture names are matched by case, unlike the state keywords: "tex" is found, "Tex" is an
    // error.
    context.DeclareTexture(CopyText("tex"));
    // g_passState is global and outlives this call. Without the reset, states stored by the
    // previous case would show up in this one's lines.
    ResetPassState(g_passState);
    StateRun run;
    run.cursor = 0;
    run.ok = ReadRenderStates(text.c_str(), run.cursor, context);
    // The reader fills the global, but the writer is asked for a pass of the context, so the state
    // has to be copied across before WritePassStates.
    context.passStates[0] = g_passState;
    context.WritePassStates(0, 0);
    run.lines = Lines(context.outputLines);
    EXPECT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "");
    // The closing empty line has been checked by now; dropping it keeps it out of the expected
    // tables.
    if (!run.lines.empty()) run.lines.pop_back();
    run.error = context.errorText;
    EXPECT_FALSE(context.ScriptRefused()) << "render-state faults are no script error";
    // The return value and the recorded flag must agree in both directions, so a caller may test
    // either one.
    EXPECT_EQ(!run.ok, context.errors.renderStatesFailed != 0);
    return run;
}

using Strings = std::vector<std::string>;

// Keywords and values match in any letter case, and a repeated keyword keeps its last value:
// "Blend True Blend False" writes False. An unlisted word is skipped alone, so the pair after it
// is still read. Undefined writes no line at all. AlphaRef is rewritten as two upper-case hex
// digits, so 0X8 becomes 0x08 and 0x00FF becomes 0xFF. Stencil and RenderTarget values expand into
// several lines.
TEST(RenderStatesTest, PairsGiveTheirStateLines) {
    struct Case {
        const char* text;
        // In the order they are written, which need not be the order of the words in the text.
        Strings lines;
    } const cases[] = {
        {"Blend True", {"AlphaBlendEnable = True;"}},
        {"blend true", {"AlphaBlendEnable = True;"}},
        {"SrcBlend SrcAlpha", {"SrcBlend = SrcAlpha;"}},
        {"DstBlend InvDstColor", {"DestBlend = invDestColor;"}},
        {"DstBlend DstAlpha", {"DestBlend = DestAlpha;"}},
        {"ZBuffer True", {"ZEnable = True;"}},
        {"ZBufferWrite False", {"ZWriteEnable = False;"}},
        {"Cull Cw", {"CullMode = Cw;"}},
        {"ShadeMode Smooth", {"ShadeMode = Gouraud;"}},
        {"TextureCoordinate[0] TexCoo0", {"TexCoordIndex[0] = 0;"}},
        {"TextureCoordinate[1] TexCoo1", {"TexCoordIndex[1] = 1;"}},
        {"AddressU[0] Repeat", {"AddressU[0] = Wrap;"}},
        {"AddressV[3] Clamp", {"AddressV[3] = Clamp;"}},
        {"Mag[0] Linear", {"MagFilter[0] = Linear;"}},
        {"Min[2] Linear", {"MinFilter[2] = Linear;"}},
        {"Mip[1] None", {"MipFilter[1] = None;"}},
        {"ColorOp[0] Modulate2x", {"ColorOp[0] = Modulate2x;"}},
        {"ColorOp[1] BumpEnvMapping", {"ColorOp[1] = BumpEnvMap;"}},
        {"ColorArg1[1] Texture", {"ColorArg1[1] = Texture;"}},
        {"ColorArg2[2] Current", {"ColorArg2[2] = Current;"}},
        {"AlphaOp[3] SelectArg1", {"AlphaOp[3] = SelectArg1;"}},
        {"AlphaArg1[0] Diffuse", {"AlphaArg1[0] = Diffuse;"}},
        {"AlphaArg2[1] Specular", {"AlphaArg2[1] = Specular;"}},
        {"Zbias Offset_2", {"Zbias = 2;"}},
        {"ZFunc LEqual", {"ZFunc = LessEqual;"}},
        {"AlphaTest True", {"AlphaTestEnable = True;"}},
        {"AlphaFunc GEqual", {"AlphaFunc = GreaterEqual;"}},
        {"Dither False", {"DitherEnable = False;"}},
        {"Blend Stencil", {"AlphaBlendEnable = ;"}},  // a value with an empty effect text
        {"Blend Undefined", {}},
        {"Blend True Blend False", {"AlphaBlendEnable = False;"}},
        {"Unlisted Blend True", {"AlphaBlendEnable = True;"}},
        {"AlphaRef 0x80", {"AlphaRef = 0x80;"}},
        {"AlphaRef 0X8f", {"AlphaRef = 0x8F;"}},
        {"AlphaRef 0X8", {"AlphaRef = 0x08;"}},
        {"AlphaRef 0x00FF", {"AlphaRef = 0xFF;"}},
        {"Texture[3] tex", {"Texture[3] = <tex>;"}},
        {"Stencil Set_One",
         {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
          "StencilPass = Replace;"}},
        {"Stencil Not_Zero",
         {"StencilRef = 0x0;", "StencilFunc = NotEqual;", "StencilPass = Replace;"}},
        {"RenderTarget Zbuffer",
         {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;",
          "ZWriteEnable = True;"}},
        {"Stencil Modulate", {}},  // a value that names no group writes nothing
        // Group order: textures, state words in word order, stencil, render target.
        {"RenderTarget Render Stencil Equal_One ShadeMode Flat Texture[1] tex Blend True",
         {"Texture[1] = <tex>;", "AlphaBlendEnable = True;", "ShadeMode = Flat;",
          "StencilRef = 0x1;", "StencilFunc = Equal;", "StencilPass = Replace;",
          "StencilEnable = False;", "ShadeMode = Gouraud;"}},
        {"Stencil Increment RenderTarget Stencil",
         {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
          "StencilPass = Incr;", "AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;",
          "StencilFunc = Always;", "StencilZFail = Keep;", "StencilFail = Keep;",
          "StencilEnable = True;", "ShadeMode = Flat;"}},
    };
    // The text is printed with each check because the rows have no names and a failure does not
    // stop the loop.
    for (const Case& c : cases) {
        StateRun run = RunStates(c.text);
        EXPECT_TRUE(run.ok) << c.text << ": " << run.error;
        EXPECT_EQ(run.lines, c.lines) << c.text;
    }
}

// A fault fails the section but does not end it: after "Blend Maybe" the Cull pair is still
// stored. The message quotes keywords and values in upper case, but a texture name as written. Hex
// values stop at 0xFF, so 0X1FF (511) is refused. A word with "TEXTURE[" inside it, such as
// MyTexture[0], is an error and not skipped like other unlisted words.
TEST(RenderStatesTest, UnknownValuesNamesAndMissingWordsAreErrors) {
    struct Case {
        const char* text;
        // The complete message, compared for equality.
        const char* error;
        Strings lines;  // what the section still stores
    } const cases[] = {
        {"Blend Maybe Cull Ccw", "Error: RS:'MAYBE'", {"CullMode = Ccw;"}},
        {"Texture[3] Tex", "Error: RS:'Tex'", {}},
        {"Texture[16] tex Blend True", "Error: RS:'TEXTURE[16]'", {"AlphaBlendEnable = True;"}},
        {"MyTexture[0] tex", "Error: RS:'MYTEXTURE[0]'", {}},
        {"AlphaRef 0X1FF", "Error: RS:'0X1FF'", {}},
        {"AlphaRef 0X", "Error: RS:'0X'", {}},
        {"AlphaRef 0XG1", "Error: RS:'0XG1'", {}},
        {"Blend True Blend", "Error: RS:'BLEND'", {"AlphaBlendEnable = True;"}},
        {"Texture[0]", "Error: RS:'TEXTURE[0]'", {}},
        {"Blend Maybe Cull Sideways", "Error: RS:'MAYBE'", {}},  // the first message stays
    };
    for (const Case& c : cases) {
        StateRun run = RunStates(c.text);
        EXPECT_FALSE(run.ok) << c.text;
        EXPECT_EQ(run.error, c.error) << c.text;
        EXPECT_EQ(run.lines, c.lines) << c.text;
    }
}

// Cull finds a header where its value should be, so it is reported as lacking one and the header
// is left unread. Blend stays True because the False belongs to the next pass.
TEST(RenderStatesTest, SectionEndsAtTheNextHeaderEvenAfterAKeyword) {
    const std::string text = "Blend True\nCull [PASS1] Blend False";
    StateRun run = RunStates(text);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.error, "Error: RS:'CULL'");
    EXPECT_EQ(run.lines, Strings{"AlphaBlendEnable = True;"});
    // The cursor is 16 here, 11 characters for the first line and 5 for "Cull ", which puts it on
    // the bracket so the next reader sees the whole header.
    EXPECT_EQ(text.substr(static_cast<std::size_t>(run.cursor)), "[PASS1] Blend False");
}

// Slot lookups take the keyword with its index, in upper case, and give -1 for a stage that is not
// listed, such as MAG[4]. STENCIL has no effect name of its own because its values write whole
// groups of lines.
TEST(RenderStatesTest, TableLookups) {
    EXPECT_EQ(FindStateSlot("TEXTURECOORDINATE[3]"), 27);
    EXPECT_EQ(FindStateSlot("ALPHAOP[0]"), 0);
    EXPECT_EQ(FindStateSlot("MAG[4]"), -1);
    EXPECT_EQ(StateEffectName("STENCIL"), nullptr);
    EXPECT_STREQ(StateEffectName("DSTBLEND"), "DestBlend");
    EXPECT_STREQ(StateKeywordOfSlot(51), "ZBUFFER");
    EXPECT_EQ(ParseStateValue("REPEAT"), 569);
    EXPECT_EQ(ParseStateValue("UNDEFINED"), 500);
    // A hex literal parses to its own number, here 255, while the keywords tested here have codes
    // from 500 up, so the two kinds do not collide.
    EXPECT_EQ(ParseStateValue("0XFF"), 255);
    EXPECT_EQ(ParseStateValue("Linear"), -1);  // values are matched upper case
    EXPECT_STREQ(StateValueKeyword(10), "0x0A");
    EXPECT_STREQ(StateValueKeyword(547), "SMOOTH");
    // A code without a keyword gives null, so callers must test the result before using it as
    // text.
    EXPECT_EQ(StateValueKeyword(545), nullptr);
    EXPECT_STREQ(ValueEffectText("INVDSTCOLOR"), "invDestColor");
    EXPECT_STREQ(ValueEffectText("RENDER"), "");
    // A bad digit counts as 0 and not as an error, so this function cannot be used to detect one.
    EXPECT_EQ(HexDigitValue('g'), 0);
    EXPECT_EQ(HexDigitChar(11), 'B');
    // Both tables end at a row with a null keyword, which is not counted. Adding or removing a row
    // means changing the totals below.
    std::int32_t keywordRows = 0;
    for (const StateKeywordRow* row = g_stateKeywordTable; row->keyword != nullptr; ++row)
        ++keywordRows;
    std::int32_t valueRows = 0;
    for (const StateValueRow* row = g_stateValueTable; row->keyword != nullptr; ++row) ++valueRows;
    EXPECT_EQ(keywordRows, 63);
    EXPECT_EQ(valueRows, 68);
}

TEST(RenderStatesTest, FeatherScriptStateLines) {
    const std::string script = FeatherScript();
    EffectScriptCompiler context;
    context.Reset();
    ScriptOutline outline;
    // Stops the test on failure, since the pass states would not be completely read.
    ASSERT_TRUE(context.ReadScript(script.c_str(), 0x13802, outline)) << context.errorText;
    context.WritePassStates(0, 0);
    const Strings expected = {
        "Texture[0] = <tex>;",      "Texture[1] = <env>;",      "Texture[2] = <bump>;",
        "TexCoordIndex[0] = 0;",    "MipFilter[0] = Linear;",   "MipFilter[1] = Linear;",
        "MipFilter[2] = Linear;",   "MagFilter[0] = Linear;",   "MagFilter[1] = Linear;",
        "MagFilter[2] = Linear;",   "MinFilter[0] = Linear;",   "MinFilter[1] = Linear;",
        "MinFilter[2] = Linear;",   "AlphaBlendEnable = True;", "SrcBlend = SrcAlpha;",
        "DestBlend = InvSrcAlpha;", "ZEnable = True;",          "ZWriteEnable = False;",
        "ShadeMode = Gouraud;",     "CullMode = Ccw;",          "",
    };
    // This list comes straight from the compiler, so unlike the RunStates tables it ends with the
    // closing empty line.
    EXPECT_EQ(Lines(context.outputLines), expected);
}

}  // namespace
