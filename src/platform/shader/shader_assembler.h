// Shader assembly in one call: text to the Direct3D 9 token stream, through the
// parser, the validator (unless skipped) and the encoder.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/shader/shader_diagnostic.h"
#include "platform/shader/shader_lexer.h"
#include "platform/shader/shader_validator.h"

namespace shader {

struct AssembleOptions {
    std::vector<MacroDefinition> defines;
    bool validate = true;
    ValidationLimits limits;
};

struct AssembleResult {
    std::vector<uint32_t> tokens;  // empty on failure
    Diagnostics diagnostics;
    bool succeeded() const { return !tokens.empty(); }
};

AssembleResult AssembleShader(std::string_view text, const AssembleOptions& options = {});

}  // namespace shader
