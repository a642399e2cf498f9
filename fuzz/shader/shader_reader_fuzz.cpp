// Token streams of any kind through the reader and the validator, as shader creation
// takes them. A stream it reads must encode and read back to the same program.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/shader/shader_encoder.h"
#include "platform/shader/shader_reader.h"
#include "platform/shader/shader_validator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> tokens(size / 4);
    if (!tokens.empty()) std::memcpy(tokens.data(), data, tokens.size() * 4);
    shader::Diagnostics diagnostics;
    const auto read = shader::ReadShaderTokens(tokens, diagnostics);
    if (!read) return 0;
    shader::ValidateShader(read->program, diagnostics);
    const std::vector<uint32_t> encoded = shader::EncodeShader(read->program);
    const auto again = shader::ReadShaderTokens(encoded, diagnostics);
    if (!again || again->program.instructions != read->program.instructions) __builtin_trap();
    return 0;
}
