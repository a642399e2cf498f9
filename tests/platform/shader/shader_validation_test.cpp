// Whole shaders through the assembler with validation: the shapes the engine writes
// must pass and give the documented tokens, and each rule of the two versions must
// refuse its faulty text with its reason and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shader/shader_assembler.h"

namespace shader {
namespace {

// Assembles whole shaders with validation on and checks both outcomes: accepted texts against full
// token streams or plain success, refused texts against a reason and a line. The large table of
// faulty texts covers syntax first, then the rules of vs.1.1, then those of ps.1.4. The last tests
// deal with what surrounds the rules: switching validation off, macro expansion and its limit, and
// the printed form of an error. Errors turns a result's diagnostics into text for the failure
// messages; the tests share no other state.
std::string Errors(const AssembleResult& result) {
    std::string text;
    for (const ShaderDiagnostic& diagnostic : result.diagnostics) {
        text.append("(").append(std::to_string(diagnostic.line)).append(") ");
        text.append(diagnostic.reason).append("\n");
    }
    return text;
}

// The blur shader exactly as the engine passes it: eleven lines, 170 characters.
constexpr char kBlurShader[] =
    "ps.1.4\n"
    "def c0,1.0,0.0,0.0,0.0\n"
    "texld r0,t0\n"
    "texld r1,t1\n"
    "texld r2,t2\n"
    "texld r3,t3\n"
    "mul r0.rgb,r0,v0\n"
    "mad r0.rgb,r1,v0,r0\n"
    "mad r0.rgb,r2,v0,r0\n"
    "mad r0.rgb,r3,v0,r0\n"
    "mov r0.a,c0.r\n"
    "\n";

TEST(ShaderValidation, BlurShaderAssemblesToTheDocumentedStream) {
    // sizeof counts the terminating zero, hence the minus one. This guards the fixed length in the
    // next line: if the text is edited without changing 170, the test stops here instead of
    // assembling a cut or overlong view.
    ASSERT_EQ(sizeof(kBlurShader) - 1, 170u);
    // The view is given its length explicitly, so the assembler has to work from the length and
    // gets no terminator inside the text. The text ends in an empty line, which must add no
    // tokens.
    const AssembleResult result = AssembleShader(std::string_view(kBlurShader, 170));
    ASSERT_TRUE(result.succeeded()) << Errors(result);
    // The 42 tokens add up as 1 for the version, 6 for def, 4 times 3 for texld, 4 for mul, 3
    // times 5 for mad, 3 for mov and 1 for the end. In the last instruction c0.r has the swizzle
    // 00, x four times, so the source is 0xA0000000, and the mask .a gives 0x80080000.
    const std::vector<uint32_t> expected = {
        0xFFFF0104, 0x00000051, 0xA00F0000, 0x3F800000, 0x00000000, 0x00000000, 0x00000000,
        0x00000042, 0x800F0000, 0xB0E40000, 0x00000042, 0x800F0001, 0xB0E40001, 0x00000042,
        0x800F0002, 0xB0E40002, 0x00000042, 0x800F0003, 0xB0E40003, 0x00000005, 0x80070000,
        0x80E40000, 0x90E40000, 0x00000004, 0x80070000, 0x80E40001, 0x90E40000, 0x80E40000,
        0x00000004, 0x80070000, 0x80E40002, 0x90E40000, 0x80E40000, 0x00000004, 0x80070000,
        0x80E40003, 0x90E40000, 0x80E40000, 0x00000001, 0x80080000, 0xA0000000, 0x0000FFFF};
    EXPECT_EQ(result.tokens, expected);
}

// Also covers two spellings: the version written ps_1_4 gives the same token as ps.1.4, and lines
// may end in a carriage return and a newline. The first phase writes r1.rgb, which is what allows
// texld r2, r1 to use r1 as a coordinate after the marker.
TEST(ShaderValidation, TwoPhaseShaderWithModifiersAndCoissue) {
    const AssembleResult result = AssembleShader(
        "ps_1_4\r\n"
        "texcrd r1.rgb, t1.xyz\r\n"
        "texld r2, t2\r\n"
        "mov r1.rgb, r2_bx2\r\n"
        "phase\r\n"
        "texld r2, r1\r\n"
        "dp3_x2 r0, r1_bias, -r2_bias\r\n"
        "mul_sat r0.rgb, r0, 1-r2.b\r\n"
        "+mov r0.a, c1\r\n");
    ASSERT_TRUE(result.succeeded()) << Errors(result);
    // The co-issued pair is the end of the stream. mul_sat r0.rgb has the destination 0x80170000,
    // bit 20 plus mask 7, and 1-r2.b is 0x86AA0002. The mov then carries bit 30 in 0x40000001 and
    // mask 8, so together the two halves write all of r0.
    const std::vector<uint32_t> expected = {
        0xFFFF0104, 0x00000040, 0x80070001, 0xB0A40001, 0x00000042, 0x800F0002, 0xB0E40002,
        0x00000001, 0x80070001, 0x84E40002, 0x0000FFFD, 0x00000042, 0x800F0002, 0x80E40001,
        0x00000008, 0x810F0000, 0x82E40001, 0x83E40002, 0x00000005, 0x80170000, 0x80E40000,
        0x86AA0002, 0x40000001, 0x80080000, 0xA0E40001, 0x0000FFFF};
    EXPECT_EQ(result.tokens, expected);
}

// The shapes the effect-script compiler writes: the feather's pixel shader (a
// coordinate copied in the first phase, a dependent read in the second) and a
// skinned vertex shader with per-component texture-coordinate writes.
TEST(ShaderValidation, CompilerShapesPass) {
    // Several rules are met narrowly here. In the pixel shader texcrd fills just r1.rgb, so mov
    // r1.a must come before the add reads all of r1. In the vertex shader oT0 and oT1 are written
    // one component at a time and must add up to .xy. The mad reads c15 twice, which counts as one
    // constant register, while c0 and c1 in one instruction would be refused. a0.x is written
    // before c[a0.x + 16] uses it.
    const char* shaders[] = {
        "ps.1.4\n"
        "def  c0, 0.2000,0.2000,0.1000,1.0000\n"
        "\n"
        "texcrd r1.rgb,t1\n"
        "texld r2,t0\n"
        "mov r1.a,c0.a\n"
        "mul r2,r2,c0\n"
        "add r2,r2,r1\n"
        "phase\n"
        "texld r0,t0\n"
        "texld r1,r2.rgb\n"
        "mul r0,r0,r1\n",

        "vs.1.1\n"
        "dcl_position v0\n"
        "dcl_blendweight v1\n"
        "dcl_blendindices v2\n"
        "dcl_normal v3\n"
        "dcl_texcoord0 v7\n"
        "m4x4 r3,v0,c0\n"
        "mul r0,v1.x,r3\n"
        "m4x4 r4,v0,c4\n"
        "mul r2,v1.y,r4\n"
        "add r0,r0,r2\n"
        "m4x4 r3,v3,c0\n"
        "mul r1,v1.x,r3\n"
        "m4x4 r4,v3,c4\n"
        "mul r2,v1.y,r4\n"
        "add r1,r1,r2\n"
        "m4x4 oPos,r0,c8\n"
        "mov oD0,c13\n"
        "mov oT0.x,v7.x\n"
        "mov oT0.y,v7.y\n"
        "mov r2.x,c14.x\n"
        "mul r3.x,c12.x,r1.x\n"
        "add r2.x,r2.x,r3.x\n"
        "mov oT1.x,r2.x\n"
        "mov r2.x,c14.x\n"
        "mul r3.x,c12.x,r1.z\n"
        "add r2.x,r2.x,r3.x\n"
        "mov oT1.y,r2.x\n"
        "expp r3.y,r1.x\n"
        "add r4.x,-r3.y,r1.x\n"
        "mad r4.w,r3.y,c15.z,-c15.x\n"
        "rcp r5,r4.w\n"
        "mov a0.x,r5.x\n"
        "mov r6,c[a0.x + 16]\n"
        "max r6,r6,-r6\n",
    };
    for (const char* text : shaders) {
        const AssembleResult result = AssembleShader(text);
        // Non-fatal, so the second shader is still assembled when the first one fails.
        EXPECT_TRUE(result.succeeded()) << text << Errors(result);
    }
}

// One faulty text, the line its diagnostic must carry and a piece of the expected reason.
struct FailureCase {
    const char* text;
    int line;
    const char* reason;  // a part of the message
};

// A new row should hold one fault and be sound otherwise. In a vs.1.1 row this means declaring v0
// before reading it, and in a ps.1.4 row writing r0 in full, because leaving these out brings
// reasons of its own. Such extra reasons do not fail a row, but they clutter its output and can
// mask what is being tested.
TEST(ShaderValidation, FaultyTextIsRefusedWithItsReason) {
    const FailureCase cases[] = {
        // Syntax.
        {"vs.1.1\ndcl_position v0\nmov r0, c0.x.w", 3, "more than one swizzle"},
        {"ps.1.4\ntexld r2, t0\nmov r0, r2.rgb_bias", 3,
         "source modifier _bias must come before the swizzle"},
        {"vs.1.1\nmov r0, --c0", 2, "source negated twice"},
        {"vs.1.1\nfoo r0, r1", 2, "unknown instruction 'foo'"},
        {"vs.1.1\nmov r0, r1.xq", 2, "bad swizzle '.xq'"},
        {"vs.1.1\nmov r0, r1.xg", 2, "bad swizzle '.xg'"},
        {"vs.1.1\nmov r0.yx, r1", 2, "bad write mask '.yx'"},
        {"vs.1.1\nmov r0.xx, r1", 2, "bad write mask '.xx'"},
        {"ps.1.4\nmul_x2_x4 r0, r1, r2", 2, "more than one result shift modifier"},
        {"ps.1.4\nmul_sat_sat r0, r1, r2", 2, "_sat given twice"},
        {"ps.1.4\nmul_pp r0, r1, r2", 2, "unknown instruction modifier '_pp'"},
        {"ps.1.4\nmov r0, r1_bias_bx2", 2, "more than one source modifier"},
        {"ps.1.4\nmov r0, 1-r1_bias", 2, "complement 1- cannot be combined"},
        {"ps.1.4\nmov r0, 2-r1", 2, "written 1-register"},
        {"vs.1.1\nmov r0, null", 2, "unknown register 'null'"},
        {"vs.1.1\nmov r0", 2, "mov takes 2 operands, not 1"},
        {"vs.1.1\nmov r0, c[a0]", 2, "written a0.x"},
        {"vs.1.1\nmov r0, r1[a0.x]", 2, "only a constant register can be indexed"},
        {"vs.1.1\ndcl_bogus v0", 2, "unknown declaration usage 'bogus'"},
        {"vs.1.1\ndcl_texcoord16 v0", 2, "usage index"},
        {"vs.1.1\ndef c0, 1, 2, x, 4", 2, "def takes four numbers"},
        {"vs.1.1\nmov r0, r1 @", 2, "unexpected character '@'"},
        {"vs.1.1\n#include \"other.vsh\"", 2, "#include is not supported"},
        {"vs.1.1\n/* never closed\nmov r0, r1", 2, "unterminated comment"},
        {"ps.1.1\nmov r0, v0", 1, "unsupported shader version ps.1.1"},
        {"mov r0, r1", 1, "expected the shader version"},
        // vs.1.1 rules, one row each. Registers and their counts:
        {"vs.1.1\ndcl_position v0\nmov r12, v0", 3, "register r12 out of range"},
        {"vs.1.1\ndcl_position v0\nmov oPos, c96", 3, "register c96 out of range"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v16", 3, "register v16 out of range"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\nmov oD2, v0", 4, "register oD2 out of range"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\nmov oT8, v0", 4, "register oT8 out of range"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\nmov r0, t0", 4,
         "vs.1.1 has no texture register 't0'"},
        {"vs.1.1\ndcl_position v0\nmad oPos, v0, c0, c1", 3,
         "too many constant registers read by one instruction"},
        {"vs.1.1\ndcl_position v0\ndcl_normal v3\nadd oPos, v0, v3", 4, "too many input registers"},
        {"vs.1.1\ndcl_position v0\nmov r0.xyz, v0\nmov oPos, r0", 4,
         "uninitialized components .w of r0"},
        {"vs.1.1\ndcl_position v0\nmov v0, c0", 3, "read-only register v0"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\nmov r0, oPos", 4,
         "cannot read the output register oPos"},
        // Modifiers, co-issue, masks and swizzles:
        {"vs.1.1\ndcl_position v0\nmov_sat oPos, v0", 3,
         "instruction modifiers are not allowed in vs.1.1"},
        {"vs.1.1\ndcl_position v0\nmov r1, v0\nmov oPos, r1_x2", 4, "only negation"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\n+mov r0, v0", 4,
         "co-issue (+) exists only in pixel shaders"},
        {"vs.1.1\ndcl_position v0\nrcp oPos, v0", 3, "single-component swizzle"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\nfrc r0.z, v0", 4, "frc writes only .x, .y or .xy"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\nm3x3 r0.xy, v0, c0", 4, "m3x3 must write .xyz"},
        {"vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c0.x", 3,
         "needs a constant register without swizzle or modifier as its matrix"},
        {"vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c93", 3, "runs past the last constant"},
        {"vs.1.1\ndcl_position v0\nmov r0, v0\nm4x4 r0, r0, c0", 4, "must not be its first source"},
        // Instructions and their count:
        {"vs.1.1\ndcl_position v0\nlrp oPos, v0, c0, c0", 3, "lrp is not a vs.1.1 instruction"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\nexp r0, v0.x\nexp r0, v0.x\nexp r0, v0.x\n"
         "exp r0, v0.x\nexp r0, v0.x\nexp r0, v0.x\nexp r0, v0.x\nexp r0, v0.x\nexp r0, v0.x\n"
         "exp r0, v0.x\nexp r0, v0.x\nexp r0, v0.x\nexp r0, v0.x",
         16, "too many instruction slots (131, vs.1.1 allows 128)"},
        // The address register and relative addressing:
        {"vs.1.1\ndcl_position v0\nmov oPos, c[a0.x]", 3, "a0.x is read before it is written"},
        {"vs.1.1\ndcl_position v0\nmov a0, v0.x", 3, "a0 is written only as a0.x"},
        {"vs.1.1\ndcl_position v0\nadd a0.x, v0.x, v0.x", 3,
         "only mov writes the address register a0"},
        {"vs.1.1\ndcl_position v0\nmov a0.x, v0.x\nmov oPos, a0.x", 4,
         "a0 can only be used as a constant index"},
        // Declarations and outputs:
        {"vs.1.1\nmov oPos, v0", 2, "v0 is read but not declared"},
        {"vs.1.1\ndcl_position v0\ndcl_normal v0", 3, "v0 is declared twice"},
        {"vs.1.1\ndcl_position v0\ndcl_position v1", 3,
         "the usage of v1 and its index are declared twice"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\ndcl_normal v3", 4,
         "must come before the other instructions"},
        {"vs.1.1\ndcl_position r0", 2, "dcl needs an input register"},
        {"vs.1.1\ndcl_position v0.x", 2, "dcl takes a register without a write mask"},
        {"vs.1.1\ndef r0, 1, 2, 3, 4", 2, "def needs a constant register"},
        {"vs.1.1\ndef c0.x, 1, 2, 3, 4", 2, "def takes the whole register"},
        {"vs.1.1\ndcl_position v0\nmov oPos.xyz, v0", 3, "oPos is not fully written"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\nmov oT1, v0", 4, "a lower oT register is not"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\nmov oT0.xz, v0", 4, "oT0 is written with .xz"},
        {"vs.1.1\ndcl_position v0\nmov oPos, v0\nmov oFog.x, v0.x", 4,
         "oFog is written without a write mask"},
        // ps.1.4 rules.
        {"ps.1.4\ndef c0, 1, 1, 1, 1\nmov r0, c0\ntexld r1, t0", 4,
         "after an arithmetic instruction in the same phase"},
        {"ps.1.4\nmov r0, v0\nphase\nmov r0, c0", 2, "v0 can only be read in the second phase"},
        {"ps.1.4\nmov r0, c0\nmad r0, c0, c1, c2", 3,
         "too many constant registers read by one instruction"},
        {"ps.1.4\nmov r6, c0", 2, "register r6 out of range"},
        {"ps.1.4\nmov r0, c8", 2, "register c8 out of range"},
        {"ps.1.4\ntexld r0, t6", 2, "register t6 out of range"},
        {"ps.1.4\nmov r0, t0", 2, "t0 can only be read by texture instructions"},
        {"ps.1.4\nmov r0, c[a0.x + 1]", 2, "ps.1.4 has no relative addressing"},
        {"ps.1.4\ntexld r0, a0", 2, "ps.1.4 has no address register 'a0'"},
        {"ps.1.4\nmov r0, -c0", 2, "not allowed on constants"},
        {"ps.1.4\ntexld r1, t0\nmov r0, r1.xy", 3, "no swizzle but .r, .g, .b or .a"},
        {"ps.1.4\ntexld r0, t0\nphase\nmov r0.rgb, r0\nmov r0.a, r0", 5,
         "uninitialized components .w of r0"},
        {"ps.1.4\ntexld r1, r2\nphase\nmov r0, c0", 2, "only in the second phase"},
        {"ps.1.4\ntexld r1, r2\nmov r0, r1", 2, "needs its .xyz written in the first phase"},
        {"ps.1.4\ntexld r0, t0\nphase\ntexld r1, r3\nmov r0, r1", 4,
         "needs its .xyz written in the first phase"},
        {"ps.1.4\ntexld r0.rgb, t0", 2, "takes no write mask"},
        {"ps.1.4\ntexld r0, c0", 2, "reads a texture coordinate register"},
        {"ps.1.4\ntexld r0, -t0", 2, "takes no source modifier but _dw"},
        {"ps.1.4\ntexld r0, t0_dw", 2, "_dw needs the .xyw selector"},
        {"ps.1.4\ntexld r0, t0.xyz\ntexld r1, t0.xyw\nmov r0, r1", 3,
         "read with both .xyz and .xyw"},
        {"ps.1.4\ntexld r0, t0\ntexld r0, t1", 3,
         "destination of two texture instructions in one phase"},
        {"ps.1.4\ntexld r0, t0\ntexld r1, t1\ntexld r2, t2\ntexld r3, t3\ntexld r4, t4\ntexld r5, "
         "t5\ntexkill t0",
         8, "more than 6 texture instructions"},
        {"ps.1.4\nmov r0, c0\nmov r0, c0\nmov r0, c0\nmov r0, c0\nmov r0, c0\nmov r0, c0\nmov r0, "
         "c0\nmov r0, c0\n"
         "mov r0, c0",
         10, "more than 8 arithmetic instruction slots"},
        {"ps.1.4\nmov r0, c0\n+mov r0.a, c1", 3,
         "writes colour (.rgb) in one instruction and alpha"},
        {"ps.1.4\n+mov r0, c0", 2, "'+' pairs"},
        {"ps.1.4\nmov r0.rgb, c0\n+dp3 r0.a, c0, c1", 3, "dp3 cannot be the alpha half"},
        {"ps.1.4\ntexld r0, t0\n+texld r1, t1", 3, "texture instructions cannot be co-issued"},
        {"ps.1.4\ntexld r1, t0", 2, "r0, the output colour, is never written"},
        {"ps.1.4\nmov r0.rgb, c0", 2, "r0, the output colour, has uninitialized components .w"},
        {"ps.1.4\nmov r0, c0\nphase\nphase\nmov r0, c0", 4, "at most one phase marker"},
        {"ps.1.4\nmov r0, c0\nrcp r0, c0.x", 3, "rcp is not a ps.1.4 instruction"},
        {"ps.1.4\ndcl_position v0\nmov r0, c0", 2, "dcl is not a ps.1.4 instruction"},
        {"ps.1.4\ntexld_sat r0, t0", 2, "not allowed on texture instructions"},
        {"ps.1.4\nmov r0, c0\nphase\nbem r1.rg, c0, r0\nmov r0, c0", 4,
         "bem is allowed only in the first phase"},
        {"ps.1.4\ntexld r0, t0\nphase\ntexdepth r4\nmov r0, c0", 4, "texdepth works on r5 only"},
        {"ps.1.4\nmov r0, c0\nmov r0, r0_dz", 3,
         "_dz and _dw are allowed only on texld and texcrd"},
    };
    // The checks in this loop are non-fatal, so one failing row does not keep the rows after it
    // from running.
    for (const FailureCase& row : cases) {
        const AssembleResult result = AssembleShader(row.text);
        EXPECT_FALSE(result.succeeded()) << row.text;
        bool found = false;
        for (const ShaderDiagnostic& diagnostic : result.diagnostics) {
            // The expected reason may stand anywhere in the list, since a text can give more than
            // one diagnostic. There is no break after a match, so if several diagnostics contain
            // the reason, each of them must name the expected line.
            if (diagnostic.reason.find(row.reason) != std::string::npos) {
                found = true;
                EXPECT_EQ(diagnostic.line, row.line) << row.text << "\n" << diagnostic.reason;
            }
        }
        // Tells a missing reason apart from a wrong line: this check fails if no diagnostic
        // contained the text, and it prints what was reported instead.
        EXPECT_TRUE(found) << row.text << "\nexpected: " << row.reason << "\ngot:\n"
                           << Errors(result);
    }
}

// Marks the border between the two stages: turning validation off drops the rules about what a
// shader may do, but not the checks made while the text is parsed.
TEST(ShaderValidation, SkippingValidationStillChecksSyntax) {
    AssembleOptions options;
    options.validate = false;
    // Reads v0 without a dcl. The table above shows that the same text is refused when validation
    // is on.
    EXPECT_TRUE(AssembleShader("vs.1.1\nmov oPos, v0\n", options).succeeded());
    // The double negation is a syntax fault, so it is refused even here.
    EXPECT_FALSE(AssembleShader("vs.1.1\nmov oPos, --v0\n", options).succeeded());
}

// Covers macros from both sources and their nesting: REG comes from a #define line in the text,
// and its body uses BASE, which comes from the options.
TEST(ShaderValidation, DefinesAndDefineLinesExpandInOperands) {
    AssembleOptions options;
    // The value holds several terms without parentheses, so the operand becomes c0[ 1 + 2 + 3 + 4
    // ] and the parser has to add up the whole chain, which gives c10.
    options.defines = {{"BASE", "1 + 2 + 3"}};
    const AssembleResult result = AssembleShader(
        "vs.1.1\n#define REG c0[ BASE + 4 ]\ndcl_position v0\nmov r0, REG\nm4x4 oPos, v0, c0\n",
        options);
    ASSERT_TRUE(result.succeeded()) << Errors(result);
    // Index 6 is the source of the mov: token 0 is the version, 1 to 3 are the dcl, 4 is the mov
    // opcode and 5 its destination r0. The value is register type 2 with the identity swizzle E4
    // and index 0x0A, without bit 13 because no address register is involved.
    EXPECT_EQ(result.tokens[6], 0xA0E4000Au);  // c10
}

// Expansion has to end with an error instead of running on or filling memory. A stands for two
// copies of itself, so each further round of expanding it doubles the text and would never settle.
TEST(ShaderValidation, SelfReferentialMacrosStayBounded) {
    // D holds 8 C, each C holds 8 B and each B holds 8 A, so one level of each already gives 8 * 8
    // * 8 = 512 uses of A before A itself is expanded.
    const AssembleResult result = AssembleShader(
        "vs.1.1\n#define A A A\n#define B A A A A A A A A\n#define C B B B B B B B B\n"
        "#define D C C C C C C C C\nmov r0, D\n");
    EXPECT_FALSE(result.succeeded());
    ASSERT_FALSE(result.diagnostics.empty());
    // The whole reason is compared here, not a part, and it must be the first diagnostic. The
    // check before this one is fatal because an empty list has no element 0.
    EXPECT_EQ(result.diagnostics[0].reason, "line too long after macro expansion");
}

TEST(ShaderValidation, ErrorsAreFormattedWithTheirLine) {
    const AssembleResult result = AssembleShader("vs.1.1\n\n; comment\nfoo r0\n");
    // The name passed in stands before the line in brackets, and the entry ends in a newline.
    // Since the full string is compared, the unknown instruction must give exactly one diagnostic;
    // a second one would add another line and fail the test.
    EXPECT_EQ(FormatDiagnostics(result.diagnostics, "memory"),
              "memory(4): error: unknown instruction 'foo'\n");
}

}  // namespace
}  // namespace shader
