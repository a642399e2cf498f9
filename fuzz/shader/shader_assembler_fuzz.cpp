// Shader text of any kind through the assembler. Whatever it accepts must load again
// through the token reader and the validator (as CreateVertexShader and
// CreatePixelShader load it) and decode to the same program.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/shader/shader_assembler.h"
#include "platform/shader/shader_encoder.h"
#include "platform/shader/shader_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const shader::AssembleResult result = shader::AssembleShader(text);
    if (!result.succeeded()) return 0;
    const shader::ShaderKind kind = result.tokens[0] == shader::kVertexShader11Version
                                        ? shader::ShaderKind::Vertex
                                        : shader::ShaderKind::Pixel;
    shader::Diagnostics diagnostics;
    const auto loaded = shader::LoadShader(result.tokens.data(), kind, diagnostics);
    if (!loaded || loaded->tokenCount != result.tokens.size()) __builtin_trap();
    if (shader::EncodeShader(loaded->program) != result.tokens) __builtin_trap();
    return 0;
}
