// The token reader that shader creation uses: it decodes what the assembler writes into
// the same program, stops at the end token, and refuses malformed streams with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shader/shader_encoder.h"
#include "platform/shader/shader_loader.h"
#include "platform/shader/shader_parser.h"
#include "platform/shader/shader_reader.h"

namespace shader {
namespace {

// Feeds token streams to the shader reader and compares what comes back: good streams must decode
// to the expected instructions, and bad ones must be refused with a known reason. The first test
// goes full circle, from text through the parser and encoder to the reader and back to tokens, so
// it depends on these agreeing with each other. The later tests start from token arrays written by
// hand, which can hold faults that the assembler's own output would not show. The last test enters
// through LoadShader, which also applies the shader rules and checks the kind of shader asked for.
constexpr uint32_t kVs = kVertexShader11Version;
constexpr uint32_t kPs = kPixelShader14Version;
constexpr uint32_t kEnd = kEndToken;

std::string Reasons(const Diagnostics& diagnostics) {
    std::string text;
    for (const ShaderDiagnostic& diagnostic : diagnostics) text += diagnostic.reason + "\n";
    return text;
}

// Compares twice, because the two checks catch different slips: the decoded program must equal the
// parsed one, and encoding the decoded program again must give the same tokens.
TEST(ShaderReader, DecodesWhatTheAssemblerWrites) {
    const char* texts[] = {
        "vs.1.1\ndcl_position v0\ndcl_normal1 v3\ndef c20, 1, -2.5, 0, 1e9\nmov a0.x, c20.x\n"
        "m4x4 oPos, v0, c[a0.x + 4]\nmad r1.w, v3.y, c14.z, -c14.x\nm3x2 oT0.xy, v3, c8\nexpp "
        "r2.y, r1.w\n"
        "mov oFog, r2.y\nnop\n",
        "ps.1.4\ndef c1, 0, 0.5, 1, -1\ntexcrd r1.rg, t1_dw.xyw\ntexld r2, t2\nbem r3.rg, r2, r1\n"
        "mov_x2_sat r1.rgb, 1-r2\nphase\ntexld r4, r3_dz\ntexkill r1\ntexld r5, t0\n"
        "dp3_d2 r0.rgb, r4_bx2, -r2_bias\n+cnd r0.a, r5.a, c1, -r5_x2\ncmp r0.rgb, r0, r4, r1\n",
    };
    for (const char* text : texts) {
        Diagnostics diagnostics;
        std::optional<ShaderProgram> parsed = ParseShader(text, {}, diagnostics);
        // The check is fatal because the next line dereferences the optional. A failure here ends
        // the test, so a later text is not tried.
        ASSERT_TRUE(parsed) << Reasons(diagnostics);
        const std::vector<uint32_t> tokens = EncodeShader(*parsed);

        std::optional<ReadShaderResult> read = ReadShaderTokens(tokens, diagnostics);
        ASSERT_TRUE(read) << Reasons(diagnostics);
        // The count includes the version token and the end token.
        EXPECT_EQ(read->tokenCount, tokens.size());
        // Tokens carry no source line, so the parser's line numbers are cleared before the
        // instructions are compared with the decoded ones.
        for (ShaderInstruction& instruction : parsed->instructions) instruction.line = 0;
        EXPECT_EQ(read->program.instructions, parsed->instructions) << text;
        EXPECT_EQ(read->program.hasPhaseMarker, parsed->hasPhaseMarker);
        EXPECT_EQ(EncodeShader(read->program), tokens);
    }
}

// Written out, the stream is texld r1, t0; phase; texld r2, r1_dz; mul_sat r0, r2_bx2.w, v0; and a
// co-issued mov r0.a, c1. The phase marker takes a place in the instruction list, which is why
// there are five entries and the second texld is code[2]. In 0x84FF0002 the 4 is the _bx2 modifier
// and FF is component 3 four times, hence ReplicateSwizzle(3). Bit 30 in 0x40000001 gives the
// coissue flag.
TEST(ShaderReader, DecodedStructureCarriesOperandsAndPhases) {
    const std::vector<uint32_t> tokens = {
        kPs,  0x42,       0x800F0001, 0xB0E40000, 0xFFFD,     0x42,       0x800F0002, 0x89E40001,
        0x05, 0x801F0000, 0x84FF0002, 0x90E40000, 0x40000001, 0x80080000, 0xA0E40001, kEnd};
    Diagnostics diagnostics;
    std::optional<ReadShaderResult> read = ReadShaderTokens(tokens, diagnostics);
    ASSERT_TRUE(read) << Reasons(diagnostics);
    const std::vector<ShaderInstruction>& code = read->program.instructions;
    // Fatal, because the lines below index up to code[4].
    ASSERT_EQ(code.size(), 5u);
    EXPECT_TRUE(read->program.hasPhaseMarker);
    EXPECT_EQ(code[0].phase, 1);
    EXPECT_EQ(code[2].phase, 2);
    EXPECT_EQ(code[2].sources[0].modifier, SourceModifier::Dz);
    EXPECT_EQ(code[3].opcode, Opcode::Mul);
    EXPECT_TRUE(code[3].destination.saturate);
    EXPECT_EQ(code[3].sources[0].modifier, SourceModifier::Sign);
    EXPECT_EQ(code[3].sources[0].swizzle, ReplicateSwizzle(3));
    EXPECT_EQ(code[3].sources[1].type, RegisterType::Input);
    EXPECT_TRUE(code[4].coissue);
    EXPECT_EQ(code[4].destination.writeMask, 0x8);
}

// The low half of 0x0002FFFE marks a comment and the high half gives its length, so the two tokens
// after it are passed over unread as instructions. Without that skip 0x42415443 would be taken for
// an instruction token.
TEST(ShaderReader, SkipsCommentsAndStopsAtTheEndToken) {
    // A comment of two tokens (a constant table, say), then mov r0, v0; what follows
    // the end token is never looked at.
    const std::vector<uint32_t> tokens = {kVs,        0x0002FFFE, 0x42415443, 0x80000000, 0x01,
                                          0x800F0000, 0x90E40000, kEnd,       0xDEADBEEF};
    Diagnostics diagnostics;
    std::optional<ReadShaderResult> read = ReadShaderTokens(tokens, diagnostics);
    ASSERT_TRUE(read) << Reasons(diagnostics);
    // Comment tokens count too: of the nine values in the array, just the one behind the end token
    // is left out.
    EXPECT_EQ(read->tokenCount, 8u);
    ASSERT_EQ(read->program.instructions.size(), 1u);
    EXPECT_EQ(read->program.instructions[0].opcode, Opcode::Mov);
}

// The reason need only be a part of the message, so a row can leave out its variable or longer
// parts.
struct BadStream {
    std::vector<uint32_t> tokens;
    const char* reason;
};

TEST(ShaderReader, RefusesMalformedStreams) {
    // The vector is longer than the reader's limit, so the search for the end token has to stop at
    // the limit and not at the end of the data. The four-token row below covers the opposite case,
    // where the data runs out first.
    std::vector<uint32_t> endless(kMaxShaderTokens + 16, 0x00000000);  // nops, no end token
    endless[0] = kVs;
    // Opcodes are reported in decimal, so 0x12 appears as 18, 0x43 as 67 and 0x1F as 31. The
    // version matters: 0x1F is dcl in vs.1.1 but unknown in ps.1.4. The register type also has a
    // part above the index: bit 11 in 0x80E40800 adds 8 to type 0, while 0xF0E40000 gives type 7
    // from bits 28-30. A result shift of 4, as in 0x840F0000, lies outside the range from _d8 to
    // _x8.
    const BadStream cases[] = {
        {{}, "no version token"},
        {{0xFFFF0101, kEnd}, "unsupported shader version token 0xFFFF0101"},
        {{0xFFFE0200, kEnd}, "unsupported shader version token"},
        {{kVs, 0x01, 0x800F0000, 0x90E40000}, "no end token within 4 tokens"},
        {endless, "no end token within 1266 tokens"},
        {{kVs, 0x01, 0x800F0000}, "ends inside a mov instruction"},
        {{kVs, 0x12, 0x800F0000, 0x80E40000, 0x80E40000, 0x80E40000, kEnd},
         "unknown opcode 18 for vs.1.1"},
        {{kPs, 0x43, 0x800F0000, 0xB0E40000, kEnd}, "unknown opcode 67 for ps.1.4"},
        {{kPs, 0x1F, 0x80000000, 0x900F0000, kEnd}, "unknown opcode 31 for ps.1.4"},
        {{kVs, 0x02000001, 0x800F0000, 0x90E40000, kEnd}, "reserved bits set in instruction token"},
        {{kVs, 0x40000001, 0x800F0000, 0x90E40000, kEnd}, "co-issue (bit 30) exists only in pixel"},
        {{kVs, 0x80000001, kEnd}, "expected an instruction token"},
        {{kVs, 0x01, 0x800F0000, 0x10E40000, kEnd}, "expected a parameter token"},
        {{kVs, 0x01, 0x800F0000, 0xF0E40000, kEnd}, "unknown register type 7"},
        {{kVs, 0x01, 0x800F0000, 0x80E40800, kEnd}, "unknown register type 8"},
        {{kPs, 0x01, 0xC00F0000, 0x80E40000, kEnd}, "unknown register type 4"},
        {{kPs, 0x01, 0x800F0000, 0x8BE40001, kEnd}, "unknown source modifier"},
        {{kPs, 0x01, 0x802F0000, 0x80E40001, kEnd}, "unknown result modifier"},
        {{kPs, 0x01, 0x840F0000, 0x80E40001, kEnd}, "unknown result shift"},
        {{kVs, 0x01, 0x800F4000, 0x80E40001, kEnd}, "reserved bits set in parameter token"},
        {{kVs, 0x01, 0x800F2000, 0x80E40001, kEnd}, "a destination cannot be relatively addressed"},
        {{kPs, 0x01, 0x800F0000, 0xA0E42000, kEnd}, "relative addressing in a pixel shader"},
        {{kVs, 0x1F, 0x8000000E, 0x900F0000, kEnd}, "bad dcl usage token"},
        {{kVs, 0x1F, 0x88000000, 0x900F0000, kEnd}, "bad dcl usage token"},
        {{kVs, 0x0005FFFE, 0x1, kEnd}, "a comment runs past the end"},
        {{kPs, 0x41, 0xB0070000, kEnd}, "texkill takes a whole register"},
    };
    for (const BadStream& row : cases) {
        Diagnostics diagnostics;
        EXPECT_FALSE(ReadShaderTokens(row.tokens, diagnostics)) << row.reason;
        // Exactly one diagnostic is required, so the reader must stop at the first fault. The
        // check is fatal because the next line reads diagnostics[0].
        ASSERT_EQ(diagnostics.size(), 1u) << row.reason;
        EXPECT_NE(diagnostics[0].reason.find(row.reason), std::string::npos)
            << "expected: " << row.reason << "\ngot: " << diagnostics[0].reason;
    }
}

// LoadShader gets a bare pointer without a length, so the end token is what bounds the stream. It
// refuses streams that decode but break a shader rule.
TEST(ShaderReader, LoadingValidatesAndNamesTheInstruction) {
    // mov r0, t0 is well formed but t registers are read only by texture instructions.
    const std::vector<uint32_t> invalid = {kPs, 0x01, 0x800F0000, 0xB0E40000, kEnd};
    Diagnostics diagnostics;
    EXPECT_FALSE(LoadShader(invalid.data(), ShaderKind::Pixel, diagnostics));
    ASSERT_FALSE(diagnostics.empty());
    // Instructions are counted from 1. A token stream has no source lines, so the formatted
    // message names the instruction where a message for text would give a line.
    EXPECT_EQ(diagnostics[0].instruction, 1);
    EXPECT_EQ(FormatDiagnostic(diagnostics[0], "memory"),
              "instruction 1: error: t0 can only be read by texture instructions");

    const std::vector<uint32_t> valid = {kPs, 0x01, 0x800F0000, 0xA0E40000, kEnd};
    // The list is reused, so it is emptied first; otherwise a failure below could print the
    // reasons of the earlier load.
    diagnostics.clear();
    std::optional<ReadShaderResult> loaded =
        LoadShader(valid.data(), ShaderKind::Pixel, diagnostics);
    ASSERT_TRUE(loaded) << Reasons(diagnostics);
    EXPECT_EQ(loaded->tokenCount, 5u);
    // The same stream that just loaded as a pixel shader is refused when a vertex shader is asked
    // for, and a null pointer is refused instead of read.
    EXPECT_FALSE(LoadShader(valid.data(), ShaderKind::Vertex, diagnostics));
    EXPECT_FALSE(LoadShader(nullptr, ShaderKind::Vertex, diagnostics));
}

}  // namespace
}  // namespace shader
