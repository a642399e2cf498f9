/*
 * Checks how operand names in a script statement turn into register texts, with the feather script
 * loaded as the source of declared names. A table drives one compiler per row through a list of
 * operands, so the register given to a name can depend on the names resolved before it. Two
 * further tests look at the select register and at array elements, where a computed index also
 * emits instructions into the current line list. Results are compared as text, and faults through
 * the compiler's error state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler_fixture.h"

namespace {

// Resolves a list of operands in order in one fresh vertex or pixel shader; an
// error row expects the first message to begin with its text.
struct Resolution {
    const char* name;
    bool pixelShader;
    // Newline-separated statements, or empty when the row needs no register withheld.
    const char* shaderText;  // statements of the shader, noted before it compiles
    // Order matters: a new variable takes the next free temporary, so swapping two entries changes
    // the expected registers.
    std::vector<std::pair<const char*, const char*>> operands;  // operand, register
    // Null for a row that must finish without an error.
    const char* error;
};

// A fault row expects an empty string from ResolveOperand as well as a message, which is why the
// register column of those rows is "".
TEST(OperandResolverTest, ResolvesByTheLookupOrder) {
    const Resolution rows[] = {
        {"inputs and outputs",
         false,
         "",
         {{"iWeights.x", "v1.x"}, {"iPos", "v0"}, {"oPos", "oPos"}, {"oTexture1.y", "oT1.y"}},
         nullptr},
        {"constants with selections",
         false,
         "",
         {{"half.x", "c15.x"}, {"fade.x", "c12.x"}, {"WORLD2", "c4"}, {"VIEWPROJ", "c8"}},
         nullptr},
        {"variables in first-resolution order, then the cache",
         false,
         "",
         {{"tPos", "r0"}, {"tNorm", "r1"}, {"tPos", "r0"}, {"tNorm.xyz", "r1.xyz"}},
         nullptr},
        {"signs and complements",
         false,
         "",
         {{"-one", "-c14"},
          {"SCALAR_PI", "c17.w"},
          {"1-SCALAR_ONE", "1-c17.z"},
          {"SCALAR_1DIV10", "c19.w"},
          {"-tPos.x", "-r0.x"}},
         nullptr},
        {"direct registers",
         false,
         "",
         {{"1-r2", "1 - r2"}, {"r10.x", "r10.x"}, {"r2.rgb", "r2.rgb"}, {"-r11", "-r11"}},
         nullptr},
        {"a name beginning with r is a name",
         false,
         "",
         {{"radius", "r0"}, {"rim.x", "r1.x"}},
         nullptr},
        {"pixel-shader names",
         true,
         "",
         {{"Out", "r0"}, {"psone.a", "c0.a"}, {"Tex1", "t1"}},
         nullptr},
        {"the select register", false, "", {{"ifelse.x", "r11.x"}}, nullptr},
        {"directly written registers are skipped",
         false,
         "r0=iPos\nr2=iPos\n",
         {{"a", "r1"}, {"b", "r3"}},
         nullptr},
        {"the pixel result keeps r0", true, "r0=Tex0\n", {{"Out", "r0"}, {"x", "r1"}}, nullptr},
        {"a shader naming ifelse gives r11 to nothing else",
         false,
         "ifelse=a\nr0=b\nr1=b\nr2=b\nr3=b\nr4=b\nr5=b\nr6=b\nr7=b\nr8=b\nr9=b\n",
         {{"x", "r10"}, {"ifelse", "r11"}},
         nullptr},
        // The faults: each is an error, not a register.
        {"r12 is no register", false, "", {{"r12", ""}}, "Error: \"r12\" is no register"},
        {"a number is no operand", false, "", {{"2", ""}}, "Error: the number \"2\""},
        {"an empty operand", false, "", {{"", ""}}, "Error: an empty operand"},
        {"an undeclared constant element",
         false,
         "",
         {{"WORLD[5]", ""}},
         "Error: \"WORLD[5]\" names no declared element"},
        {"a computed index on no array",
         false,
         "",
         {{"fade[i]", ""}},
         "Error: \"fade[i]\" indexes \"fade\""},
        {"an index that does not close",
         false,
         "",
         {{"WORLD[1", ""}},
         "Error: the index of \"WORLD[1\""},
        {"a compiler constant in a pixel statement",
         true,
         "",
         {{"SCALAR_PI", ""}},
         "Error: \"trigo_cst\" is a vertex constant"},
        {"an operand too long",
         false,
         "",
         {{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
           "aaaa"
           "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
           ""}},
         "Error: the operand"},
    };
    // The compiler is rebuilt for each row, so numbering starts again at r0 and an error in one
    // row cannot reach the next.
    for (const Resolution& row : rows) {
        SCOPED_TRACE(row.name);
        EffectScriptCompiler context;
        ScriptOutline outline;
        LoadFeather(context, outline);
        context.pixelShaderMode = row.pixelShader;
        // Must run before the first operand, because registers the statements write themselves are
        // withheld from names. With r0 and r2 written, "a" gets r1 and "b" gets r3.
        context.PrepareShaderRegisters(row.shaderText);
        for (const auto& [operand, expected] : row.operands) {
            // Clears the pool's failure flag too, so the check after the lookup speaks for this
            // operand alone.
            ResetScratchPool();
            EXPECT_STREQ(context.ResolveOperand(operand), expected) << operand;
            EXPECT_FALSE(ScratchPoolFailed());
        }
        if (row.error == nullptr) {
            EXPECT_FALSE(context.errors.Failed()) << context.errorText;
        } else {
            // Compares the message only up to the length of the expected text, so its ending may
            // change without breaking the row.
            EXPECT_EQ(std::string(context.errorText).substr(0, std::strlen(row.error)), row.error)
                << context.errorText;
        }
    }
}

// Resolving r11 lifts the high-water mark to 11 + 1 = 12, while the first free temporary stays at
// 0. Ordinary variables therefore still start at r0.
TEST(OperandResolverTest, SelectRegisterRaisesTheHighWaterMark) {
    EffectScriptCompiler context;
    ScriptOutline outline;
    LoadFeather(context, outline);
    EXPECT_STREQ(context.ResolveOperand("ifelse.x"), "r11.x");
    EXPECT_EQ(context.tempHighWater, 12);
    EXPECT_EQ(context.firstFreeTemp, 0);
}

// A constant index is settled during resolution: M[1] is 21 + 1 * 4 = c25. A computed index goes
// through a0.x and is added to the base register unscaled, so i = 4 is what reaches c25.
TEST(OperandResolverTest, ArrayElements) {
    EffectScriptCompiler context;
    ScriptOutline outline;
    LoadFeather(context, outline);
    // "MATRIX M[3];" declares its elements as constants of their own.
    for (const char* element : {"M0", "M1", "M2"}) {
        ASSERT_TRUE(context.DeclareConstant(CopyText(element), CT_MATRIX));
    }
    LineList lines;
    // Instructions for a computed index are appended here, so the list must be attached before
    // "M[i].x" is resolved.
    context.currentLines = &lines;
    EXPECT_STREQ(context.ResolveOperand("M[1]"), "c25");  // M0 at 21, four registers each
    EXPECT_STREQ(context.ResolveOperand("i"), "r0");
    context.nextTemp = context.firstFreeTemp;
    EXPECT_STREQ(context.ResolveOperand("M[i].x"), "c[21+a0.x].x");
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"mov a0.x,r0"}));
    // A computed index compiles into a temporary first.
    EXPECT_STREQ(context.ResolveOperand("-M[i+one.x]"), "-c[21+a0.x]");
    // The list still holds the line from the previous lookup. The sum is formed in r2 from i in r0
    // and one in c14, then moved to the address register; the minus sign stays outside the
    // brackets.
    EXPECT_EQ(Lines(lines),
              (std::vector<std::string>{"mov a0.x,r0", "add r2,r0,c14.x", "mov a0.x,r2"}));
    EXPECT_FALSE(context.errors.Failed()) << context.errorText;
}

}  // namespace
