/*
 * Drives the script compiler's context mostly without a script: the tests declare constants, pixel
 * constants and textures, fill the name maps, allocate temporaries and emit lines, then read the
 * context's public fields. Lookups leave their result in those fields, so the order of calls
 * matters. A refusal shows in ScriptRefused and the error text, and what was stored before it
 * stays. Tables and errors build up in a context, so most tests take a fresh one; the last test
 * keeps a single context through several compiles to show what Reset clears.
 */
#include "fxscript/effect_compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "fxscript/script_text.h"

namespace {

TEST(CompilerContextTest, ConstantRegisters) {
    EffectScriptCompiler context;
    // The steps run in order on one context, so each expected register depends on the rows before
    // it. M covers registers 0 to 3, v takes 4 and d takes 5; A holds 3 matrices of 4 registers
    // from 6 on, so the next free one is 6 + 12 = 18. For an array, foundSize is the size of one
    // element, 4, and not the 12 registers of the whole.
    struct Step {
        const char* name;
        ConstantType type;
        std::int32_t arrayCount;  // 0: a single constant
        std::int32_t register_;
        std::int32_t foundSize;
        std::int32_t nextFree;
    } const steps[] =
        {
            {"M", CT_MATRIX, 0, 0, 4, 4},   {"v", CT_VECTOR, 0, 4, 1, 5},
            {"d", CT_DWORD, 0, 5, 1, 6},    {"A", CT_MATRIX, 3, 6, 4, 18},
            {"v", CT_VECTOR, 0, 18, 1, 19},  // a duplicate: the higher register wins
        };
    for (const Step& step : steps) {
        bool declared =
            step.arrayCount == 0
                ? context.DeclareConstant(CopyText(step.name), step.type)
                : context.DeclareConstantArray(CopyText(step.name), step.type, step.arrayCount);
        ASSERT_TRUE(declared) << step.name;
        EXPECT_EQ(context.nextFreeRegister, step.nextFree) << step.name;
        // The lookup has to come first: TakeFoundRange and foundSize take no name and report on
        // the last constant found.
        ASSERT_NE(context.FindConstant(step.name), nullptr) << step.name;
        EXPECT_EQ(context.TakeFoundRange(), step.register_) << step.name;
        EXPECT_EQ(context.foundSize, step.foundSize) << step.name;
    }
    // An array's first register holds its type and its element count in one number: the count is
    // multiplied by 65536 and added to the type, here for 3 elements.
    EXPECT_EQ(context.constantTypes[6], CT_MATRIX + 3 * 65536);
    EXPECT_EQ(context.constantNames[7], nullptr);  // registers a constant covers stay empty

    // A failed lookup leaves what the last hit found.
    EXPECT_EQ(context.FindConstant("nothing"), nullptr);
    // The last hit is the loop's final lookup, the second "v" at register 18 with size 1.
    EXPECT_EQ(context.foundIndex, 18);
    EXPECT_EQ(context.foundSize, 1);
    EXPECT_FALSE(context.errors.Failed());
}

TEST(CompilerContextTest, ValuesOfUnknownNamesAreRefusedNotStoredElsewhere) {
    EffectScriptCompiler context;
    ASSERT_TRUE(context.DeclareConstant(CopyText("k"), CT_VECTOR));
    EXPECT_EQ(context.SetConstantValue("k", CopyText("1.0000f,0.0000f,0.0000f,0.0000f")), 0);
    // This hit matters to the next step: it leaves register 0 as the found one. A setter that
    // ignored its own failed lookup would then write "2" over the value of k, which the string
    // comparison below would show.
    ASSERT_NE(context.FindConstant("k"), nullptr);
    EXPECT_EQ(context.SetConstantValue("missing", CopyText("2")), -1);
    EXPECT_STREQ(context.constantValues[0], "1.0000f,0.0000f,0.0000f,0.0000f");

    ASSERT_TRUE(context.DeclarePixelConstant(CopyText("p")));
    EXPECT_EQ(context.SetPixelConstantValue("p", CopyText("v")), 0);
    EXPECT_EQ(context.SetPixelConstantValue("q", CopyText("w")), -1);
    EXPECT_STREQ(context.pixelConstantValues[0], "v");
}

TEST(CompilerContextTest, TablesRefuseWhatDoesNotFit) {
    // Each fill declares the same name again and again, so these counts also show that duplicates
    // take new room. 32 matrices of 4 registers use 128. An array of 10 matrices needs 40, so
    // three use 120 and a fourth, which would reach 160, is refused whole. The lambdas capture
    // nothing, which lets them convert to plain function pointers.
    struct Case {
        const char* name;
        bool (*fill)(EffectScriptCompiler&);  // false once the table refuses
        std::int32_t accepted;
    };
    const Case cases[] = {
        {"constant registers",
         [](EffectScriptCompiler& c) { return c.DeclareConstant(CopyText("m"), CT_MATRIX); }, 32},
        {"constant array",
         [](EffectScriptCompiler& c) {
             return c.DeclareConstantArray(CopyText("a"), CT_MATRIX, 10);
         },
         3},
        {"pixel constants",
         [](EffectScriptCompiler& c) { return c.DeclarePixelConstant(CopyText("p")); }, 8},
        {"textures", [](EffectScriptCompiler& c) { return c.DeclareTexture(CopyText("t")); }, 16},
    };
    for (const Case& c : cases) {
        EffectScriptCompiler context;
        // The bound of 200 in the loop ends the test even if a table never refuses; the count then
        // differs from the expected one.
        std::int32_t accepted = 0;
        while (accepted < 200 && c.fill(context)) ++accepted;
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_TRUE(context.ScriptRefused()) << c.name;
        EXPECT_NE(std::string(context.errorText).find("Error:"), std::string::npos) << c.name;
    }
    EffectScriptCompiler context;
    // One set adds 12 inputs and 15 outputs. Of the second set only 4 inputs and 1 output still
    // fit, which leaves both maps at 16 entries.
    context.RegisterShaderNames(SCF_D3D);
    context.RegisterShaderNames(SCF_ARB);  // a second set does not fit the maps
    EXPECT_EQ(context.inputCount, 16);
    EXPECT_EQ(context.outputCount, 16);
    EXPECT_TRUE(context.ScriptRefused());
}

TEST(CompilerContextTest, NameMapsOfTheTargets) {
    // The input flag selects the map to search. Several names may share a target: iWeights and
    // iPos2 both give v1, and Specular gives v1 too, but through the output map.
    struct Case {
        ScriptCompileFlags flags;
        const char* name;
        bool input;
        const char* target;
    } const cases[] = {
        {SCF_D3D, "iPos", true, "v0"},
        {SCF_D3D, "iWeights", true, "v1"},
        {SCF_D3D, "iPos2", true, "v1"},
        {SCF_D3D, "Address", true, "a0.x"},
        {SCF_D3D, "iTexture2", true, "v9"},
        {SCF_D3D, "oDiffuse", false, "oD0"},
        {SCF_D3D, "oTexture4", false, "oT4"},
        {SCF_D3D, "Tex3", false, "t3"},
        {SCF_D3D, "Specular", false, "v1"},
        {SCF_CPU, "iNorm", true, "v3"},
        {SCF_ARB, "iNorm", true, "iNorm"},
        {SCF_ARB, "Address", true, "A0.x"},
        {SCF_ARB, "Tex2", false, "fragment.texcoord[2]"},
        {SCF_ARB, "Specular", false, "fragment.color.secondary"},
    };
    for (const Case& c : cases) {
        EffectScriptCompiler context;
        context.RegisterShaderNames(c.flags);
        EXPECT_EQ(context.inputCount, 12);
        EXPECT_EQ(context.outputCount, 15);
        const NameMapEntry* entry =
            c.input ? context.FindInputName(c.name) : context.FindOutputName(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_STREQ(entry->targetName, c.target) << c.name;
    }
}

TEST(CompilerContextTest, OutputOperands) {
    EffectScriptCompiler context;
    context.RegisterShaderNames(SCF_D3D);
    // A leading "-" or "1-" and a trailing swizzle do not hide an output name, but an index does,
    // as in "oPos[0]". Names are those of the script: "oD0" is the target's name for oDiffuse and
    // does not count.
    struct Case {
        const char* operand;
        bool output;
    } const cases[] = {
        {"oTexture0.x", true}, {"-oDiffuse", true}, {"1-Tex0", true},   {"Tex1.rgb", true},
        {"oD0", false},        {"iPos", false},     {"oPos[0]", false}, {"tPos", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(context.IsOutputOperand(c.operand), c.output) << c.operand;
}

TEST(CompilerContextTest, Temporaries) {
    EffectScriptCompiler context;
    // Starting at 11 reaches the last register, r11, without eleven allocations before it. The
    // high-water mark is one past the highest register in use, hence 12.
    context.nextTemp = 11;
    EXPECT_EQ(context.AllocTemp(), 11);
    EXPECT_EQ(context.tempHighWater, 12);
    EXPECT_FALSE(context.errors.Failed());
    // r12 does not exist: the value is still counted, and the compile is refused.
    EXPECT_EQ(context.AllocTemp(), 12);
    EXPECT_EQ(context.tempHighWater, 12);
    EXPECT_TRUE(context.ScriptRefused());

    EffectScriptCompiler fresh;
    // Clearing the cache also sets firstFreeTemp back to 0 but leaves nextTemp alone, so 5 must
    // survive.
    fresh.firstFreeTemp = 3;
    fresh.nextTemp = 5;
    SymbolCacheEntry entry{};
    fresh.symbolCache.PushBack(entry);
    fresh.ClearSymbolCache();
    EXPECT_EQ(fresh.symbolCache.count, 0);
    EXPECT_EQ(fresh.firstFreeTemp, 0);
    EXPECT_EQ(fresh.nextTemp, 5);
}

TEST(CompilerContextTest, ReservedNames) {
    const char* reserved[] = {"trigo_mod", "trigo_cst4", "Out",     "ifelse", "iPos", "Address",
                              "oPos",      "Tex4",       "Diffuse", "r0",     "r11"};
    for (const char* name : reserved)
        EXPECT_TRUE(EffectScriptCompiler::IsReservedName(name)) << name;
    // Near misses of the reserved names: matching is case-sensitive ("out" against "Out"), and "r"
    // is reserved only with a register number after it.
    const char* free[] = {"radius", "out", "WORLD", "r", "rx1", "tex"};
    for (const char* name : free) EXPECT_FALSE(EffectScriptCompiler::IsReservedName(name)) << name;
}

TEST(CompilerContextTest, EmitLineRefusesLongLines) {
    EffectScriptCompiler context;
    // 511 characters is the longest line accepted. Both emitters refuse the 512th instead of
    // cutting the line short, and a refusal drops just that line: the short one after it is still
    // stored, so the count is 2.
    const std::string fits(511, 'a');
    context.EmitLine(context.outputLines, fits.c_str());
    context.EmitLine(context.outputLines, (fits + "b").c_str());
    context.EmitFormattedLine(context.outputLines, "%s%s", fits.c_str(), "c");
    context.EmitFormattedLine(context.outputLines, "mov %s,%s", "r0", "c1");
    ASSERT_EQ(context.outputLines.count, 2);
    EXPECT_EQ(std::string(context.outputLines.head->value.text), fits);
    EXPECT_STREQ(context.outputLines.tail->value.text, "mov r0,c1");
    EXPECT_TRUE(context.ScriptRefused());
}

// A second compile on one context starts from nothing: no texture, macro,
// name, state or line of the first survives.
TEST(CompilerContextTest, ResetEmptiesEverythingACompileFills) {
    const char* script =
        "[DEFINES] MATRIX M; CONST c=1,2,3,4; PSCONST p=1; TEXTURE t1; TEXTURE t2;\n"
        "[MACROS]\nm(a){\nr0=a;\n}\n"
        "[TECHNIQUE] [PASS0] [RENDER_STATE] Texture[0] t1 Blend True\n";
    EffectScriptCompiler context;
    // The first round starts from a new context; the next two start from what the round before
    // left, so these are the ones that test Reset.
    for (int round = 0; round < 3; ++round) {
        context.Reset();
        EXPECT_EQ(context.textureCount, 0);
        EXPECT_EQ(context.macros.count, 0);
        EXPECT_EQ(context.nextFreeRegister, 0);
        EXPECT_EQ(context.pixelConstantCount, 0);
        EXPECT_EQ(context.passStates[0].words[48], kStateUndefined);
        EXPECT_EQ(context.passStates[0].stageTextures[0], nullptr);
        EXPECT_EQ(context.outputLines.count, 0);
        EXPECT_EQ(context.symbolCache.count, 0);
        EXPECT_EQ(context.macroLocalNames.count, 0);
        EXPECT_EQ(context.nextTemp, 0);
        EXPECT_EQ(context.tempHighWater, 0);
        EXPECT_EQ(context.inputCount, 0);
        EXPECT_STREQ(context.errorText, "");
        // The arrays are checked slot by slot, because a stale pointer beyond a zeroed count would
        // otherwise go unnoticed.
        for (char* name : context.textureNames) EXPECT_EQ(name, nullptr);
        for (char* name : context.constantNames) EXPECT_EQ(name, nullptr);

        ASSERT_TRUE(context.Parse(script, SCF_D3D)) << context.errorText;
        EXPECT_EQ(context.textureCount, 2);
        EXPECT_EQ(context.macros.count, 1);
        EXPECT_EQ(context.passStates[0].words[48], 508);
        // Lines, names and counters that later stages fill.
        context.EmitLine(context.outputLines, "line");
        context.macroLocalNames.PushBack(SymbolCacheEntry{});
        context.symbolCache.PushBack(SymbolCacheEntry{});
        context.RegisterShaderNames(SCF_D3D);
        // The allocation moves both counters on from 4 to 5, so neither is zero when the next
        // round calls Reset.
        context.nextTemp = 4;
        context.tempHighWater = 4;
        context.AllocTemp();
    }
}

}  // namespace
