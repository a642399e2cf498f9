// The assembler's front end: turns vs.1.1 or ps.1.4 text into a decoded instruction
// list. It checks the syntax (instruction names, operand counts and forms, register
// names, modifiers, swizzles and masks) but not the rules of the version; those are
// the validator's, so that shaders from text and from tokens get the same checks.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/shader/shader_diagnostic.h"
#include "platform/shader/shader_lexer.h"
#include "platform/shader/shader_program.h"

namespace shader {

// The program, or nothing with the errors in diagnostics.
std::optional<ShaderProgram> ParseShader(std::string_view text,
                                         const std::vector<MacroDefinition>& defines,
                                         Diagnostics& diagnostics);

}  // namespace shader
