#include "platform/shader/shader_loader.h"

#include <span>

namespace shader {

std::optional<ReadShaderResult> LoadShader(const uint32_t* tokens, ShaderKind kind,
                                           Diagnostics& diagnostics,
                                           const ValidationLimits& limits) {
    if (tokens == nullptr) {
        diagnostics.push_back({0, 0, "no shader tokens"});
        return std::nullopt;
    }
    // The caller's stream has no stated length: the reader stops at the end token and
    // never looks further than the largest 1.x shader.
    std::optional<ReadShaderResult> result =
        ReadShaderTokens(std::span(tokens, kMaxShaderTokens), diagnostics);
    if (!result) return std::nullopt;
    if (result->program.kind != kind) {
        diagnostics.push_back({0, 0,
                               kind == ShaderKind::Vertex
                                   ? "a pixel shader where a vertex shader is expected"
                                   : "a vertex shader where a pixel shader is expected"});
        return std::nullopt;
    }
    if (!ValidateShader(result->program, diagnostics, limits)) return std::nullopt;
    return result;
}

}  // namespace shader
