// What CreateVertexShader and CreatePixelShader do with the caller's tokens: read the
// stream (stopping at its end token) and validate it with the full rules, whatever
// validated it before.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/shader/shader_diagnostic.h"
#include "platform/shader/shader_reader.h"
#include "platform/shader/shader_validator.h"

namespace shader {

// The decoded, validated program of the stream that starts at tokens (read up to its end
// token, at most kMaxShaderTokens), or nothing with the reasons. A stream of the other
// kind of shader than the one asked for is refused.
std::optional<ReadShaderResult> LoadShader(const uint32_t* tokens, ShaderKind kind,
                                           Diagnostics& diagnostics,
                                           const ValidationLimits& limits = {});

}  // namespace shader
