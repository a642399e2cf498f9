/*
 * Turns diagnostics into printable text, with a prefix chosen by which position is known.
 */
#include "platform/shader/shader_diagnostic.h"

namespace shader {

std::string FormatDiagnostic(const ShaderDiagnostic& diagnostic, std::string_view sourceName) {
    std::string text;
    // A text line wins over an instruction number if both are set; sourceName is used only here,
    // so errors in token streams never show it.
    if (diagnostic.line > 0) {
        text.append(sourceName).append("(");
        text.append(std::to_string(diagnostic.line)).append("): ");
    } else if (diagnostic.instruction > 0) {
        text.append("instruction ").append(std::to_string(diagnostic.instruction)).append(": ");
    }
    text += "error: ";
    text += diagnostic.reason;
    return text;
}

std::string FormatDiagnostics(const Diagnostics& diagnostics, std::string_view sourceName) {
    std::string text;
    for (const ShaderDiagnostic& diagnostic : diagnostics) {
        text += FormatDiagnostic(diagnostic, sourceName);
        text += '\n';
    }
    return text;
}

}  // namespace shader
