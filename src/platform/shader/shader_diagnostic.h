// One error found in shader text or in a token stream: where (a text line, or an
// instruction of a token stream) and why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shader {

struct ShaderDiagnostic {
    int line = 0;         // 1-based text line; 0 when the shader came as tokens
    int instruction = 0;  // 1-based instruction of a token stream; 0 for text
    std::string reason;
};

using Diagnostics = std::vector<ShaderDiagnostic>;

// "memory(3): error: <reason>" for text, "instruction 3: error: <reason>" for tokens,
// "error: <reason>" when neither is known; one line, no line feed.
std::string FormatDiagnostic(const ShaderDiagnostic& diagnostic, std::string_view sourceName);
// Every diagnostic, each followed by a line feed.
std::string FormatDiagnostics(const Diagnostics& diagnostics, std::string_view sourceName);

}  // namespace shader
