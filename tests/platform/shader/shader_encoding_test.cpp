// Assembly text against tokens derived by hand from the documented token format: one
// table per version. Each row is one line assembled without validation (so a row need
// not be a whole valid shader); the expected tokens are those between the version token
// and the end token.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/shader/shader_assembler.h"
#include "platform/shader/shader_format.h"

namespace shader {
namespace {

// Pairs lines of shader assembly with the exact tokens they must produce, one table for vs.1.1 and
// one for ps.1.4. A test hands its table to CheckTable, which sends each row through AssembleBody;
// that helper puts the version line in front of the row's text, assembles it with validation off
// and strips the first and last token. What remains is compared with the row's vector. Because the
// version token is stripped there, CheckTable checks it separately with a shader that holds just a
// nop. No state is carried from row to row.
struct EncodingCase {
    const char* text;
    std::vector<uint32_t> tokens;
};

// Returns the tokens between the first and the last of the assembled stream. When assembly fails
// it records a test failure with the joined reasons and returns an empty vector. No row expects an
// empty vector, so the comparison in CheckTable then fails as well, and the loop goes on with the
// next row.
std::vector<uint32_t> AssembleBody(const std::string& version, const char* text) {
    AssembleOptions options;
    // Validation has to be off because the rows are fragments: "mov r0, v0" reads an input that
    // was not declared, and "mov r0.rg, r1" reads a temporary that was not written. The validator
    // refuses both.
    options.validate = false;
    // A row's text may contain a newline of its own, as the co-issue rows do, so one row can
    // assemble to two instructions.
    const AssembleResult result = AssembleShader(version + "\n" + text + "\n", options);
    // A failed result has to leave here, because back() and the iterator range below need a stream
    // with at least a version token and an end token.
    if (!result.succeeded()) {
        std::string errors;
        for (const ShaderDiagnostic& diagnostic : result.diagnostics)
            errors += diagnostic.reason + "; ";
        ADD_FAILURE() << text << ": " << errors;
        return {};
    }
    // The check is non-fatal because GoogleTest's ASSERT_ macros return without a value, which
    // does not compile in a function that returns a vector.
    EXPECT_EQ(result.tokens.back(), kEndToken);
    // For "nop" under vs.1.1 the stream is 0xFFFE0101, 0x00000000, 0x0000FFFF, and just the middle
    // token is returned.
    return std::vector<uint32_t>(result.tokens.begin() + 1, result.tokens.end() - 1);
}

// Takes the version twice: as the text that starts the shaders and as the token this text must
// turn into. A row that differs is reported with its text and does not stop the table, so one run
// shows all the differing rows.
void CheckTable(const std::string& version, uint32_t versionToken,
                const std::vector<EncodingCase>& table) {
    for (const EncodingCase& row : table) {
        EXPECT_EQ(AssembleBody(version, row.text), row.tokens) << row.text;
    }
    AssembleOptions options;
    options.validate = false;
    // AssembleBody drops the first token, so no row can notice a wrong version token; this line
    // does.
    EXPECT_EQ(AssembleShader(version + "\nnop\n", options).tokens.front(), versionToken);
}

TEST(ShaderEncoding, VertexShader11) {
    // Index terms are added up before encoding: c1[a0.x + 2] becomes index 3 with bit 13 set,
    // hence 0xA0E42003, while c4[2] has no address register and is plain c6. Source negation sits
    // in bits 24-27, so -c[a0.x + 3].y starts with A1. In the def rows the four numbers follow the
    // destination as single-precision bit patterns, for example 0xBF000000 for -0.5.
    CheckTable("vs.1.1", 0xFFFE0101,
               {
                   // Declarations: usage in bits 0-3, usage index in bits 16-19.
                   {"dcl_position v0", {0x1F, 0x80000000, 0x900F0000}},
                   {"dcl_position1 v1", {0x1F, 0x80010000, 0x900F0001}},
                   {"dcl_texcoord0 v7", {0x1F, 0x80000005, 0x900F0007}},
                   {"dcl_normal12 v15", {0x1F, 0x800C0003, 0x900F000F}},
                   {"dcl_blendweight v1", {0x1F, 0x80000001, 0x900F0001}},
                   {"dcl_blendindices v2", {0x1F, 0x80000002, 0x900F0002}},
                   {"dcl_color1 v6", {0x1F, 0x8001000A, 0x900F0006}},
                   {"def c12, 0, -1, -0.5, 1024",
                    {0x51, 0xA00F000C, 0x00000000, 0xBF800000, 0xBF000000, 0x44800000}},
                   {"def c0, 1.0f, .5, +2, 1e-3",
                    {0x51, 0xA00F0000, 0x3F800000, 0x3F000000, 0x40000000, 0x3A83126F}},
                   // Every arithmetic instruction, with its opcode.
                   {"nop", {0x00}},
                   {"mov r0, v0", {0x01, 0x800F0000, 0x90E40000}},
                   {"add r0, -r0.x, -r1", {0x02, 0x800F0000, 0x81000000, 0x81E40001}},
                   {"sub r0, r1, r2", {0x03, 0x800F0000, 0x80E40001, 0x80E40002}},
                   {"mad r1.w, r0.y, c14.z, -c14.x",
                    {0x04, 0x80080001, 0x80550000, 0xA0AA000E, 0xA100000E}},
                   {"mul r2, r0.yzxw, r1.zxyw", {0x05, 0x800F0002, 0x80C90000, 0x80D20001}},
                   {"rcp r0, v0.x", {0x06, 0x800F0000, 0x90000000}},
                   {"rsq r0.x, r1.w", {0x07, 0x80010000, 0x80FF0001}},
                   {"dp3 r0, r1, c2", {0x08, 0x800F0000, 0x80E40001, 0xA0E40002}},
                   {"dp4 r0.xw, r1.wzyx, r2.xxww", {0x09, 0x80090000, 0x801B0001, 0x80F00002}},
                   {"min r0, r1, r2", {0x0A, 0x800F0000, 0x80E40001, 0x80E40002}},
                   {"max r0, r1, -r1", {0x0B, 0x800F0000, 0x80E40001, 0x81E40001}},
                   {"slt r0, r1, r2", {0x0C, 0x800F0000, 0x80E40001, 0x80E40002}},
                   {"sge r0, r1, r2", {0x0D, 0x800F0000, 0x80E40001, 0x80E40002}},
                   {"exp r0, r1.x", {0x0E, 0x800F0000, 0x80000001}},
                   {"log r0, r1.y", {0x0F, 0x800F0000, 0x80550001}},
                   {"lit r0, r1", {0x10, 0x800F0000, 0x80E40001}},
                   {"dst r0, r1, r2", {0x11, 0x800F0000, 0x80E40001, 0x80E40002}},
                   {"frc r0.xy, r1", {0x13, 0x80030000, 0x80E40001}},
                   {"expp r1.y, r0.x", {0x4E, 0x80020001, 0x80000000}},
                   {"logp r1, r0.w", {0x4F, 0x800F0001, 0x80FF0000}},
                   // The matrix macros stay single instructions.
                   {"m4x4 oPos, v0, c0", {0x14, 0xC00F0000, 0x90E40000, 0xA0E40000}},
                   {"m4x3 r0.xyz, v0, c4", {0x15, 0x80070000, 0x90E40000, 0xA0E40004}},
                   {"m3x4 r0, v3, c8", {0x16, 0x800F0000, 0x90E40003, 0xA0E40008}},
                   {"m3x3 r1.xyz, v3, c0", {0x17, 0x80070001, 0x90E40003, 0xA0E40000}},
                   {"m3x2 r1.xy, v3, c0", {0x18, 0x80030001, 0x90E40003, 0xA0E40000}},
                   // Output registers.
                   {"mov oT0.xy, v7", {0x01, 0xE0030000, 0x90E40007}},
                   {"mov oT5, r0", {0x01, 0xE00F0005, 0x80E40000}},
                   {"mov oD0, c4", {0x01, 0xD00F0000, 0xA0E40004}},
                   {"mov oD1, r0", {0x01, 0xD00F0001, 0x80E40000}},
                   {"mov oFog, r0.x", {0x01, 0xC00F0001, 0x80000000}},
                   {"mov oPts, r0.x", {0x01, 0xC00F0002, 0x80000000}},
                   // The address register and relative addressing (bit 13, no extra token).
                   {"mov a0.x, r0.x", {0x01, 0xB0010000, 0x80000000}},
                   {"mov r0, c1[a0.x + 2]", {0x01, 0x800F0000, 0xA0E42003}},
                   {"mov r0, c[a0.x + 9]", {0x01, 0x800F0000, 0xA0E42009}},
                   {"mov r0, c[9 + a0.x]", {0x01, 0x800F0000, 0xA0E42009}},
                   {"mov r0, c[ 2 + a0.x + 12 ]", {0x01, 0x800F0000, 0xA0E4200E}},
                   {"mov r0, c[a0.x]", {0x01, 0x800F0000, 0xA0E42000}},
                   {"mov r0, -c[a0.x + 3].y", {0x01, 0x800F0000, 0xA1552003}},
                   {"m4x4 r0, v0, c[a0.x + 9]", {0x14, 0x800F0000, 0x90E40000, 0xA0E42009}},
                   {"mov r0, c4[2]", {0x01, 0x800F0000, 0xA0E40006}},
                   {"mov r0, c[2 + 10]", {0x01, 0x800F0000, 0xA0E4000C}},
                   // Swizzle padding, mask letters, case and blanks.
                   {"mov r0, r1.xy", {0x01, 0x800F0000, 0x80540001}},
                   {"mov r0, r1.wzx", {0x01, 0x800F0000, 0x800B0001}},
                   {"mov r0, r1.abgr", {0x01, 0x800F0000, 0x801B0001}},
                   {"mov r0.rg, r1", {0x01, 0x80030000, 0x80E40001}},
                   {"mov r0.xyzw, r1.xyzw", {0x01, 0x800F0000, 0x80E40001}},
                   {"MOV R0.XZ, - V0", {0x01, 0x80050000, 0x91E40000}},
               });
}

// Result modifiers share the destination token. _sat sets bit 20, and the shift is a signed
// four-bit number in bits 24-27: _x2, _x4 and _x8 give 1, 2 and 3, while _d2, _d4 and _d8 give F,
// E and D. With both, mov_x2_sat has the destination 0x811F0000. The suffixes may come in either
// order, as mov_x2_sat and mov_sat_d2 show.
TEST(ShaderEncoding, PixelShader14) {
    // Source modifiers are a code in bits 24-27, not separate flags: negation is 1, _bias 2, _bx2
    // 4, the 1- complement 6, _x2 7, _dz 9 and _dw A. Negating _bias, _bx2 or _x2 gives the next
    // higher code, so -r1_bx2 is 5. Three-letter selectors are padded like other short swizzles,
    // which makes .xyz A4 and .xyw F4. In a co-issued pair the first opcode stays plain and the
    // second add becomes 0x40000002.
    CheckTable("ps.1.4", 0xFFFF0104,
               {
                   {"def c0, 1.0, 0.0, 0.0, 0.0", {0x51, 0xA00F0000, 0x3F800000, 0, 0, 0}},
                   {"def  c2, 0.2000,0.2000,0.1000,1.0000",
                    {0x51, 0xA00F0002, 0x3E4CCCCD, 0x3E4CCCCD, 0x3DCCCCCD, 0x3F800000}},
                   // Texture instructions: texld and texcrd carry one source in ps.1.4.
                   {"texld r0, t0", {0x42, 0x800F0000, 0xB0E40000}},
                   {"texld r1, r2.rgb", {0x42, 0x800F0001, 0x80A40002}},
                   {"texld r1, r2.xyz", {0x42, 0x800F0001, 0x80A40002}},
                   {"texld r5, r2_dz", {0x42, 0x800F0005, 0x89E40002}},
                   {"texld r5, r2_dz.xyz", {0x42, 0x800F0005, 0x89A40002}},
                   {"texld r0, t1.xyw", {0x42, 0x800F0000, 0xB0F40001}},
                   {"texld r0, t1_dw.xyw", {0x42, 0x800F0000, 0xBAF40001}},
                   {"texcrd r1.rgb, t1.xyz", {0x40, 0x80070001, 0xB0A40001}},
                   {"texcrd r1.rg, t1_dw.xyw", {0x40, 0x80030001, 0xBAF40001}},
                   {"texcrd r1, t1", {0x40, 0x800F0001, 0xB0E40001}},
                   {"texkill t0", {0x41, 0xB00F0000}},
                   {"texkill r1", {0x41, 0x800F0001}},
                   {"texdepth r5", {0x57, 0x800F0005}},
                   {"phase", {0xFFFD}},
                   // Arithmetic instructions.
                   {"mov r1.rgb, r2_bx2", {0x01, 0x80070001, 0x84E40002}},
                   {"add_x4 r0, r1, r2", {0x02, 0x820F0000, 0x80E40001, 0x80E40002}},
                   {"sub r0, r1, r2", {0x03, 0x800F0000, 0x80E40001, 0x80E40002}},
                   {"mad_d2 r0, r1_bx2, r2_x2, r3",
                    {0x04, 0x8F0F0000, 0x84E40001, 0x87E40002, 0x80E40003}},
                   {"mul_sat r0.rgb, r0, 1-r2.b", {0x05, 0x80170000, 0x80E40000, 0x86AA0002}},
                   {"dp3_x2 r0, r1_bias, -r2_bias", {0x08, 0x810F0000, 0x82E40001, 0x83E40002}},
                   {"dp4 r0, r1, c2", {0x09, 0x800F0000, 0x80E40001, 0xA0E40002}},
                   {"lrp r0, r1, r2, r3", {0x12, 0x800F0000, 0x80E40001, 0x80E40002, 0x80E40003}},
                   {"cnd r0, r1.a, r2, r3", {0x50, 0x800F0000, 0x80FF0001, 0x80E40002, 0x80E40003}},
                   {"cmp r0, r1, r2, r3", {0x58, 0x800F0000, 0x80E40001, 0x80E40002, 0x80E40003}},
                   {"bem r1.rg, c0, r0", {0x59, 0x80030001, 0xA0E40000, 0x80E40000}},
                   // Source and result modifier fields.
                   {"mov_x2_sat r0, 1 - r1", {0x01, 0x811F0000, 0x86E40001}},
                   {"mov_sat r0, -r1_bx2", {0x01, 0x801F0000, 0x85E40001}},
                   {"mov_x4_sat r0.a, -r1_bx2.a", {0x01, 0x82180000, 0x85FF0001}},
                   {"mov_x8 r0, r1", {0x01, 0x830F0000, 0x80E40001}},
                   {"mov_d4 r0, r1", {0x01, 0x8E0F0000, 0x80E40001}},
                   {"mov_d8 r0, r1", {0x01, 0x8D0F0000, 0x80E40001}},
                   {"mov_sat_d2 r0, r1", {0x01, 0x8F1F0000, 0x80E40001}},
                   {"mov r0, -r1_x2", {0x01, 0x800F0000, 0x88E40001}},
                   {"mov r0, -r1_bias.g", {0x01, 0x800F0000, 0x83550001}},
                   {"mov r0.rba, v1.b", {0x01, 0x800D0000, 0x90AA0001}},
                   {"mov r0, 1-v0", {0x01, 0x800F0000, 0x96E40000}},
                   // Co-issue: bit 30 on the second instruction of the pair.
                   {"add r0.rgb, r1, r2\n+add r0.a, r1, r2",
                    {0x02, 0x80070000, 0x80E40001, 0x80E40002, 0x40000002, 0x80080000, 0x80E40001,
                     0x80E40002}},
                   {"mul r0.rgb, r0, v0\n+ mov r0.a, c1",
                    {0x05, 0x80070000, 0x80E40000, 0x90E40000, 0x40000001, 0x80080000, 0xA0E40001}},
               });
}

}  // namespace
}  // namespace shader
