// Reads a Direct3D 9 token stream of vs.1.1 or ps.1.4 into a decoded instruction
// list; CreateVertexShader and CreatePixelShader use it before validating. In 1.x the
// instruction token does not hold its length, so the operand count of every opcode
// comes from the opcode table. A stream is refused, with the reason, when its version
// is not supported, when it has no end token within the largest size a 1.x shader can
// have, or when it holds an unknown opcode, register type, modifier or reserved bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/shader/shader_diagnostic.h"
#include "platform/shader/shader_program.h"

namespace shader {

// The largest 1.x token stream: a vs.1.1 with its version token, a dcl (3 tokens) for
// each of the 16 inputs, a def (6 tokens) for each of the 96 constants, 128
// one-slot instructions of five tokens each, and the end token. No valid ps.1.4 shader
// comes near it. Comment tokens count within it.
inline constexpr size_t kMaxShaderTokens = 1 + 16 * 3 + 96 * 6 + 128 * 5 + 1;

struct ReadShaderResult {
    ShaderProgram program;
    size_t tokenCount = 0;  // tokens of the stream, the end token included
};

// Reads at most min(tokens.size(), kMaxShaderTokens) tokens, stopping at the end token.
std::optional<ReadShaderResult> ReadShaderTokens(std::span<const uint32_t> tokens,
                                                 Diagnostics& diagnostics);

}  // namespace shader
