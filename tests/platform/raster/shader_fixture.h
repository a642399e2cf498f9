// Shaders for the pipeline's tests, from assembly text through the real assembler,
// token reader and validator to the pipeline's translation.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/raster/shader_translation.h"
#include "platform/shader/shader_assembler.h"
#include "platform/shader/shader_loader.h"

namespace raster::testing {

// Assembles, loads and translates the text in turn. If assembling or loading fails, the failure is
// recorded in the running test and the result is null, so a caller must check the pointer before
// using it.
inline std::shared_ptr<const ShaderProgram> translated_shader(const std::string& text,
                                                              shader::ShaderKind kind) {
    shader::AssembleResult assembled = shader::AssembleShader(text);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and don't
    // compile in a function that returns one. The explicit test after it does the early exit
    // instead.
    EXPECT_TRUE(assembled.succeeded())
        << text << shader::FormatDiagnostics(assembled.diagnostics, "");
    if (!assembled.succeeded()) return nullptr;
    shader::Diagnostics diagnostics;
    std::optional<shader::ReadShaderResult> loaded =
        shader::LoadShader(assembled.tokens.data(), kind, diagnostics);
    EXPECT_TRUE(loaded.has_value()) << text;
    if (!loaded) return nullptr;
    return translate_shader(loaded->program);
}

inline std::shared_ptr<const ShaderProgram> vertex_shader(const std::string& text) {
    return translated_shader(text, shader::ShaderKind::Vertex);
}

inline std::shared_ptr<const ShaderProgram> pixel_shader(const std::string& text) {
    return translated_shader(text, shader::ShaderKind::Pixel);
}

}  // namespace raster::testing
