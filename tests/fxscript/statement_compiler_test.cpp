/*
 * Compiles statements into shader assembly and compares the lines one by one. LoadFeather supplies
 * the constants, textures and sections that the statements refer to; CompileBlock then adds its
 * lines to a LineList. RunBlock does this for a table of statement blocks, and further tests cover
 * lowered conditionals, the Feather vertex shader and macros. PrepareShaderRegisters, where a test
 * uses it, runs before CompileBlock and sees the whole shader text. The splitting helpers for sums
 * and argument lists are also tested by themselves.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "fxscript/conditionals.h"
#include "fxscript/expression_split.h"

namespace {

using Expected = std::vector<std::string>;

// One block with either its expected lines or the start of its error. The last three fields have
// defaults, so a plain vertex case for Direct3D gives three values. For an error case the lines
// are not compared.
struct BlockCase {
    const char* name;
    const char* statements;  // separated by ";"
    Expected lines;
    const char* error = nullptr;  // the first message begins with it
    bool pixelShader = false;
    TargetMode target = TARGET_D3D;
};

// Compiles one case with a new compiler, so register numbers start afresh and can be written out
// in the table.
void RunBlock(const BlockCase& c) {
    SCOPED_TRACE(c.name);
    EffectScriptCompiler context;
    ScriptOutline outline;
    LoadFeather(context, outline);
    // Target and shader mode are set before the registers are prepared, so that both that step and
    // CompileBlock work with them.
    context.targetMode = c.target;
    context.pixelShaderMode = c.pixelShader;
    std::string text = Block(c.statements);
    // Variables get their registers first and temporaries lie above them. In "x=one*half+fade", x
    // is r0 and the product goes to r1.
    context.PrepareShaderRegisters(text.c_str());
    LineList lines;
    context.CompileBlock(text.c_str(), lines);
    if (c.error == nullptr) {
        EXPECT_FALSE(context.errors.Failed()) << context.errorText;
        EXPECT_EQ(Lines(lines), c.lines);
    } else {
        EXPECT_EQ(std::string(context.errorText).substr(0, std::strlen(c.error)), c.error)
            << context.errorText;
        // Every error in this table must refuse the script, unlike a render-state error, which
        // only sets a message.
        EXPECT_TRUE(context.ScriptRefused());
    }
}

// Fixes the exact instructions, including the choice of temporaries. Products group to the right,
// so "x=one/half*fade" multiplies half by fade first and divides by the result; a script that
// wants the other order needs brackets. Division uses one component of the divisor: w for a whole
// register, the last one named for a selection, such as y for half.xy.
TEST(StatementCompilerTest, StatementsAndExpressions) {
    // In the expected lines fade is c12, zero c13, one c14 and half c15. A longer sum is built up
    // in its destination unless the right side reads that variable too. In "a.x=b+c+a" a is r2, so
    // the sum grows in r4.x and is moved at the end; writing r2.x early would spoil the a still to
    // be added. Cross and matrix products into their own operand go through a temporary for the
    // same reason.
    const BlockCase cases[] = {
        {"same register, no line", "x=one;x=x", {"mov r0,c14"}},
        {"phase marker", "phase;Phase;phase2;foo", {"phase"}},
        {"phase under ARB is nothing", "phase", {}, nullptr, false, TARGET_ARB},
        {"a group", "x=(one+half)", {"add r0,c14,c15"}},
        {"redundant groups", "x=((one+half))", {"add r0,c14,c15"}},
        {"two terms", "x=one+half", {"add r0,c14,c15"}},
        {"a chain", "x=one-half+fade", {"mov r0,c14", "sub r0,r0,c15", "add r0,r0,c12"}},
        {"product then a term", "x=one*half+fade", {"mul r1,c14,c15", "add r0,r1,c12"}},
        {"term then product", "x=one+half*fade", {"mov r0,c14", "mul r1,c15,c12", "add r0,r0,r1"}},
        {"four terms",
         "x=one+half+fade+zero",
         {"mov r0,c14", "add r0,r0,c15", "add r0,r0,c12", "add r0,r0,c13"}},
        {"shared chain accumulates in a temporary",
         "x=one;x=x+half+fade",
         {"mov r0,c14", "mov r2,r0", "add r2,r2,c15", "add r2,r2,c12", "mov r0,r2"}},
        {"shared two terms write the destination",
         "x=one;x=x+half",
         {"mov r0,c14", "add r0,r0,c15"}},
        {"shared by the base name, not the selection",
         "b=one;c=half;a=fade;a.x=b+c+a",
         {"mov r0,c14", "mov r1,c15", "mov r2,c12", "mov r4.x,r0", "add r4.x,r4.x,r1",
          "add r4.x,r4.x,r2", "mov r2.x,r4.x"}},
        {"shared through a register written directly",
         "Out=psone;Out=psone+psone*Tex1+r0",
         {"mov r0,c0", "mov r2,c0", "mul r1,c0,t1", "add r2,r2,r1", "add r2,r2,r0", "mov r0,r2"},
         nullptr,
         true},
        {"component product", "x=one*half", {"mul r0,c14,c15"}},
        {"dot product", "x=one|half", {"dp3 r0,c14,c15"}},
        {"division", "x=one/half", {"rcp r1,c15.w", "mul r0,c14,r1"}},
        {"products group to the right",
         "x=one*half/fade",
         {"rcp r2,c12.w", "mul r1,c15,r2", "mul r0,c14,r1"}},
        {"division by a product",
         "x=one/half*fade",
         {"mul r1,c15,c12", "rcp r2,r1.w", "mul r0,c14,r2"}},
        {"cross product",
         "x=one^half",
         {"mul r1,c14.yzxw,c15.zxyw", "mad r0,-c14.zxyw,c15.yzxw,r1"}},
        {"division by one component", "x=one/half.x", {"rcp r1,c15.x", "mul r0,c14,r1"}},
        {"division by a shorter selection", "x=one/half.xy", {"rcp r1,c15.y", "mul r0,c14,r1"}},
        {"cross product of selections",
         "x=one.xyz^half.zyx",
         {"mul r1,c14.yzxz,c15.xzyx", "mad r0,-c14.zxyz,c15.yxzx,r1"}},
        {"cross product into its own operand",
         "a=one;a=a^half",
         {"mov r0,c14", "mul r2,r0.yzxw,c15.zxyw", "mad r1,-r0.zxyw,c15.yzxw,r2", "mov r0,r1"}},
        {"4x4 matrix product", "x=iPos*4WORLD", {"m4x4 r0,v0,c0"}},
        {"4x4 into its own vector",
         "t=iPos;t=t*4WORLD",
         {"mov r0,v0", "m4x4 r1,r0,c0", "mov r0,r1"}},
        {"3x3 sets w to zero", "x=iNorm*3WORLD", {"m3x3 r0.xyz,v3,c0", "mov r0.w,c17.x"}},
        {"negated operand", "x=-iPos", {"mov r0,-v0"}},
        {"complement operand", "x=1-one.w", {"mov r0,1-c14.w"}},
        {"array element operand", "x=WORLD[2].x", {"mov r0,c4.x"}},
        {"negated group", "x=-(one+half)", {"add r1,c14,c15", "mov r0,-r1"}},
        {"sign after an operator", "x=one*-half", {"mul r0,c14,-c15"}},
        {"leading sign of a sum", "x=-one+half", {"add r0,-c14,c15"}},
        {"a built-in's name at the start of an operand", "x=maxValue", {"mov r0,r1"}},
        {"ARB fragment result",
         "a=psone;b=a*psone;c=a+b",
         {"MOV r0,psone", "MUL r1,r0,psone", "ADD result.color,r0,r1"},
         nullptr,
         true,
         TARGET_ARB},
        // Faults the compiler reports.
        {"a number as operand", "x=2*one", {}, "Error: the number \"2\""},
        {"a matrix product without its matrix", "x=iPos*4", {}, "Error: an empty operand"},
        {"a sum without its last term", "x=one+", {}, "Error: an empty operand"},
        {"no right-hand side", "x=", {}, "Error: the assignment \"x=\" has no right-hand side"},
        {"a call of nothing", "x=foo(one)", {}, "Error: \"foo\" is neither a built-in"},
        {"a group that does not close", "x=(one+half", {}, "Error: the brackets of"},
        {"a matrix that is an expression",
         "x=iPos*4(WORLD+WORLD2)",
         {},
         "Error: the matrix of \"*4(WORLD+WORLD2)\""},
        {"a compiler constant in a pixel statement",
         "Out=SCALAR_HALF",
         {},
         "Error: \"trigo_cst2\" is a vertex constant",
         true},
        {"r12 written directly", "r12=one", {}, "Error: \"r12\" is no register"},
        {"a select register in the pixel shader",
         "ifelse=psone;Out=ifelse",
         {},
         "Error: a conditional in [SHADER]",
         true},
    };
    for (const BlockCase& c : cases) RunBlock(c);
}

TEST(StatementCompilerTest, DeepNestingIsAnErrorNotACrash) {
    std::string rhs = "one";
    // Each round puts the text so far into the right operand of a product, giving 100 nested
    // brackets.
    for (int i = 0; i < 100; ++i) rhs = "one*(" + rhs + ")";
    // Whichever bound is met first, the temporaries or the depth, refuses it.
    RunBlock({"nested products", ("x=" + rhs).c_str(), {}, "Error: "});
    std::string sums = "one";
    // Here the nesting is in the left operand, so the other side of an expression is driven to its
    // limit as well.
    for (int i = 0; i < 100; ++i) sums = "(" + sums + "+one)";
    // The joined string lives until the end of this full expression, which includes the call.
    // Storing the case in a variable first would leave its pointer dangling.
    RunBlock({"nested sums", ("x=" + sums).c_str(), {}, "Error: "});
}

TEST(StatementCompilerTest, ConditionalAssigningANumberIsAnError) {
    // The lowering selects between the branch values, and a number has no
    // register: the select statement is refused. (The comparisons before it
    // need the built-in functions, so only the select statement compiles here.)
    EffectScriptCompiler context;
    ScriptOutline outline;
    LoadFeather(context, outline);
    char* lowered = LowerConditionals("if(one.x>half.x){x=1;}", context.errors);
    ASSERT_NE(lowered, nullptr);
    // The newline in the search text finds the assignment at the start of a line and not an "x="
    // elsewhere. select + 1 then skips that newline.
    const char* select = std::strstr(lowered, "\nx=");
    ASSERT_NE(select, nullptr);
    // The branch value is weighted by ifelse.x and the old x by ifelse.y, so x keeps its value
    // when the condition fails. This is how a branch becomes plain arithmetic.
    EXPECT_STREQ(select + 1, "x=(1)*ifelse.x+(x)*ifelse.y\n");
    LineList lines;
    // Registers are prepared from the whole lowered text, although only its select statement is
    // compiled below.
    context.PrepareShaderRegisters(lowered);
    context.CompileBlock(select + 1, lines);
    // Freed after compiling, since select points into this text.
    FreeText(lowered);
    EXPECT_TRUE(context.ScriptRefused());
    EXPECT_STREQ(context.errorText, "Error: the number \"1\" cannot stand as an operand");
}

// Runs two real sections together, from the text in the outline to the finished lines.
TEST(StatementCompilerTest, FeatherVertexShader) {
    EffectScriptCompiler context;
    ScriptOutline outline;
    LoadFeather(context, outline);
    LineList lines;
    // Both sections are joined for register preparation because variables live across them: tNorm
    // is set in the first and read in the second.
    std::string shader = std::string(outline.sections[SECTION_POSITION][0][0]) +
                         outline.sections[SECTION_MAPPING1][0][0];
    context.PrepareShaderRegisters(shader.c_str());
    // The order counts. Both calls add to the same list, and the mapping section reads r1, which
    // this section fills with tNorm.
    context.CompileBlock(outline.sections[SECTION_POSITION][0][0], lines);
    context.CompileBlock(outline.sections[SECTION_MAPPING1][0][0], lines);
    EXPECT_FALSE(context.errors.Failed()) << context.errorText;
    // tPos and tNorm hold r0 and r1 throughout, so temporaries start at r2. The sums for oT1 are
    // built in r3.x and moved over at the end, while the single product for oPos is written
    // straight to it.
    EXPECT_EQ(Lines(lines),
              (Expected{
                  "m4x4 r3,v0,c0",   "mul r0,v1.x,r3", "m4x4 r4,v0,c4",       "mul r2,v1.y,r4",
                  "add r0,r0,r2",  // tPos in r0
                  "m4x4 r3,v3,c0",   "mul r1,v1.x,r3", "m4x4 r4,v3,c4",       "mul r2,v1.y,r4",
                  "add r1,r1,r2",  // tNorm in r1
                  "m4x4 oPos,r0,c8", "mov r3.x,c15.x", "mul r2.x,c12.x,r1.x", "add r3.x,r3.x,r2.x",
                  "mov oT1.x,r3.x",  "mov r3.x,c15.x", "mul r2.x,c12.x,r1.z", "add r3.x,r3.x,r2.x",
                  "mov oT1.y,r3.x",
              }));
}

// An argument is first copied to a local register, the body is compiled with it, and its value is
// moved to where the call stood. For "x=twice(one)" that is r1, r2 and r0. Parameters get new
// names, so in "y=sq(one)+x" the parameter x uses r3 and the outer x keeps r0.
TEST(StatementCompilerTest, Macros) {
    struct MacroCase {
        const char* name;
        std::vector<std::array<const char*, 3>> macros;  // name, params, body lines
        const char* statements;
        Expected lines;
        const char* error;
        bool pixelShader = false;
    } const cases[] = {
        {"one-line body",
         {{"twice", "p", "p+p\n"}},
         "x=twice(one)",
         {"mov r1,c14", "add r2,r1,r1", "mov r0,r2"},
         nullptr},
        {"two parameters, the value in a local",
         {{"prod", "a,b", "t=a*b\nt\n"}},
         "x=prod(one,half)",
         {"mov r1,c14", "mov r2,c15", "mul r3,r1,r2", "mov r0,r3"},
         nullptr},
        {"a parameter named like a variable is a new name",
         {{"sq", "x", "x*x\n"}},
         "x=half;y=sq(one)+x",
         {"mov r0,c15", "mov r3,c14", "mul r4,r3,r3", "mov r2,r4", "add r1,r2,r0"},
         nullptr},
        {"every line an assignment gives the last destination",
         {{"set", "p", "t=p\n"}},
         "x=set(one)",
         {"mov r1,c14", "mov r2,r1", "mov r0,r2"},
         nullptr},
        {"nested expansion",
         {{"twice", "p", "p+p\n"}, {"quad", "q", "twice(twice(q))\n"}},
         "x=quad(one)",
         {"mov r1,c14", "mov r4,r1", "add r5,r4,r4", "mov r3,r5", "mov r4,r3", "add r5,r4,r4",
          "mov r2,r5", "mov r0,r2"},
         nullptr},
        {"a self-calling macro stops",
         {{"loop", "", "loop()\n"}},
         "x=loop()",
         {},
         "Error: the macro \"loop\" expands more than"},
        {"more than 16 parameters",
         {{"wide", "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q", "a\n"}},
         "x=wide(one)",
         {},
         "Error: the macro \"wide\" has more than 16 parameters"},
        {"a pixel expansion reads pixel constants",
         {{"tint", "p", "p*psone\n"}},
         "Out=tint(Tex0)",
         {"mov r1,t0", "mul r2,r1,c0", "mov r0,r2"},
         nullptr,
         true},
        {"an argument count that does not match",
         {{"prod", "a,b", "a*b\n"}},
         "x=prod(one)",
         {},
         "Error: the macro \"prod\" takes 2 arguments, not 1"},
    };
    for (const MacroCase& c : cases) {
        SCOPED_TRACE(c.name);
        EffectScriptCompiler context;
        ScriptOutline outline;
        LoadFeather(context, outline);
        context.pixelShaderMode = c.pixelShader;
        // The macros are entered directly, without a [MACROS] section, and have to be in place
        // before the block is compiled.
        for (const auto& [name, params, body] : c.macros) {
            MacroDefinition definition{};
            // strcpy does not check lengths, so the texts of a new row must fit the arrays of
            // MacroDefinition.
            std::strcpy(definition.name, name);
            std::strcpy(definition.params, params);
            std::strcpy(definition.body, body);
            context.macros.PushBack(definition);
        }
        std::string text = Block(c.statements);
        LineList lines;
        context.CompileBlock(text.c_str(), lines);
        if (c.error == nullptr) {
            EXPECT_FALSE(context.errors.Failed()) << context.errorText;
            EXPECT_EQ(Lines(lines), c.lines);
        } else {
            EXPECT_EQ(std::string(context.errorText).substr(0, std::strlen(c.error)), c.error)
                << context.errorText;
        }
        // Checked after failed cases too: even when a self-calling macro is stopped midway, the
        // expansion has to unwind fully, or the next statement would be compiled as if it were
        // inside a macro.
        EXPECT_EQ(context.macroLocalNames.count, 0);
        EXPECT_EQ(context.inMacroExpansion, 0);
    }
}

TEST(StatementCompilerTest, Splitters) {
    // The result is 0 for no split, 1 for a minus and 2 for a plus. With 0 the two parts are not
    // looked at.
    struct SplitCase {
        const char* text;
        std::int32_t result;
        const char* left;
        const char* right;
    } const sums[] = {
        {"a-b+c", 1, "a", "b+c"}, {"a+b", 2, "a", "b"},       {"m[i+1]", 0, "", ""},
        {"-x", 0, "", ""},        {"a*-b+c", 2, "a*-b", "c"}, {"(a+b)-c", 1, "(a+b)", "c"},
        {"f(a,-b)", 0, "", ""},
    };
    // The split is at the first operator outside brackets: "a-b+c" gives "a" and "b+c". A minus
    // that follows another operator is a sign, so "a*-b+c" splits at the plus.
    for (const SplitCase& c : sums) {
        ResetScratchPool();
        char* left = nullptr;
        char* right = nullptr;
        EXPECT_EQ(SplitAddSub(c.text, left, right), c.result) << c.text;
        if (c.result != 0) {
            EXPECT_STREQ(left, c.left) << c.text;
            EXPECT_STREQ(right, c.right) << c.text;
        }
    }
    // An empty field between two commas counts, but a comma at the end adds none: "a,,b" has three
    // fields and "a," has one.
    struct ArgumentCase {
        const char* text;
        std::vector<std::string> fields;
    } const arguments[] = {
        {"f(a,b),c", {"f(a,b)", "c"}}, {"a,,b", {"a", "", "b"}}, {"a,", {"a"}}, {"", {}},
        {"m[i,j],x", {"m[i,j]", "x"}},
    };
    for (const ArgumentCase& c : arguments) {
        ResetScratchPool();
        char* out[4];
        std::int32_t count = SplitArguments(c.text, out, 4);
        // ASSERT, because a wrong count would let the loop below read past the end of the expected
        // fields or of out.
        ASSERT_EQ(count, static_cast<std::int32_t>(c.fields.size())) << c.text;
        for (std::int32_t i = 0; i < count; ++i) EXPECT_EQ(out[i], c.fields[i]) << c.text;
    }
    // More fields than the caller can hold: the count still says how many.
    char* out[2];
    // The result can exceed the size passed in, here 3 against 2, so a caller has to compare the
    // two before it reads that many entries.
    EXPECT_EQ(SplitArguments("a,b,c", out, 2), 3);
}

// An output counts as shared even when the statement does not read it. Vertex shader outputs are
// write-only, so a sum cannot be built up in one and needs a temporary.
TEST(StatementCompilerTest, OutputDestinationIsShared) {
    EffectScriptCompiler context;
    ScriptOutline outline;
    LoadFeather(context, outline);
    LineList lines;
    context.CompileBlock("oPos=iPos\n", lines);
    EXPECT_EQ(context.destinationShared, 1);
    // A plain copy has no partial result to read back and still goes straight to the output.
    EXPECT_EQ(Lines(lines), (Expected{"mov oPos,v0"}));
}

}  // namespace
