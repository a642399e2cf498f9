/*
 * Runs the stages of shader assembly in order and stops at the first that fails. All stages append
 * to the same diagnostics list, and the tokens are stored only at the very end, so each early
 * return leaves them empty and succeeded() false.
 */
#include "platform/shader/shader_assembler.h"

#include "platform/shader/shader_encoder.h"
#include "platform/shader/shader_parser.h"
#include "platform/shader/shader_reader.h"

namespace shader {

AssembleResult AssembleShader(std::string_view text, const AssembleOptions& options) {
    AssembleResult result;
    const std::optional<ShaderProgram> program =
        ParseShader(text, options.defines, result.diagnostics);
    if (!program) return result;
    if (options.validate && !ValidateShader(*program, result.diagnostics, options.limits))
        return result;
    std::vector<uint32_t> tokens = EncodeShader(*program);
    // The token reader refuses longer streams, so the assembler does not write them.
    if (tokens.size() > kMaxShaderTokens) {
        result.diagnostics.push_back({0, 0,
                                      "the shader is too long (" + std::to_string(tokens.size()) +
                                          " tokens; at most " + std::to_string(kMaxShaderTokens) +
                                          ")"});
        return result;
    }
    result.tokens = std::move(tokens);
    return result;
}

}  // namespace shader
