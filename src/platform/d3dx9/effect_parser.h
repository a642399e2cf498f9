// Reads effect text in the older D3DX9 syntax: parameter declarations
// ("TEXTURE name;", "MATRIX", "VECTOR", "DWORD"), "technique" blocks of "pass" blocks of
// state assignments ("Name = value;", "Name[index] = value;"), with the shader blocks
// "VertexShader = decl { } asm { ... };" and "PixelShader = asm { ... };" assembled on
// the way. Keywords match without regard to case; parameter names match exactly.
// Exactly `text.size()` characters are read; a NUL among them is an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3dx9/effect_text.h"

namespace effect {

// Limits of the text, so that a hostile text gets an error rather than unbounded work.
inline constexpr size_t kMaxNameLength = 255;
inline constexpr size_t kMaxParameters = 1024;
inline constexpr size_t kMaxTechniques = 256;
inline constexpr size_t kMaxPasses = 64;  // per technique
inline constexpr size_t kMaxStatesPerPass = 1024;
inline constexpr size_t kMaxVectorValues = 16;  // a matrix written out
inline constexpr size_t kMaxShaderBlockLength = 65536;

// The parsed text, or nothing with the errors (each with its line) in errors.
std::optional<EffectText> ParseEffectText(std::string_view text, std::vector<EffectError>& errors);

// "memory(12): error: <reason>\n" per error.
std::string FormatEffectErrors(const std::vector<EffectError>& errors);

}  // namespace effect
