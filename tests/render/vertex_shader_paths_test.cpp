// Every vertex shader the engine draws with (the built-in effects' and the demo's
// feather effect as the script compiler writes it) gives the same bits through the
// compiled form as through the interpreter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fxscript/effect_compiler.h"
#include "platform/d3dx9/effect_parser.h"
#include "platform/raster/vertex_shader_paths.h"
#include "platform/shader/shader_loader.h"
#include "render/builtin_effect_texts.h"
#include "render/feather_fixture.h"

namespace {

// Checks every vertex shader of the effect text; returns how many there were.
int ExpectSamePathsInText(std::string_view text, const std::string& name) {
    std::vector<effect::EffectError> errors;
    const std::optional<effect::EffectText> parsed = effect::ParseEffectText(text, errors);
    // The function returns a count, so GoogleTest's fatal ASSERT macros, which need a void
    // function, can't be used here. A text that fails to parse records a failure and adds 0
    // shaders.
    EXPECT_TRUE(parsed.has_value()) << name;
    if (!parsed) return 0;
    int shaders = 0;
    for (const effect::EffectTechnique& technique : parsed->techniques)
        for (const effect::EffectPass& pass : technique.passes)
            for (const effect::StateAssignment& state : pass.states) {
                // Other state values are skipped uncounted, so the total covers vertex shaders
                // alone.
                if (state.value.kind != effect::StateValue::Kind::VertexShader) continue;
                shader::Diagnostics diagnostics;
                auto loaded = shader::LoadShader(state.value.shaderTokens.data(),
                                                 shader::ShaderKind::Vertex, diagnostics);
                EXPECT_TRUE(loaded.has_value()) << name << " line " << state.line;
                // The failure is already recorded above. Moving on avoids reading an empty result
                // and still checks the remaining shaders.
                if (!loaded) continue;
                auto program = raster::translate_shader(loaded->program);
                raster::testing::expect_same_paths(*program,
                                                   name + " line " + std::to_string(state.line));
                ++shaders;
            }
    return shaders;
}

TEST(VertexShaderPaths, BuiltInEffectsGiveTheInterpretersBits) {
    int shaders = 0;
    for (int slot = 0; slot < kBuiltinEffectCount; ++slot) {
        const std::string_view text = BuiltinEffectText(BuiltinEffect(slot));
        // A slot with no text adds nothing and is not an error. The slot number goes into the
        // name, so a mismatch can be traced to its effect.
        if (!text.empty()) shaders += ExpectSamePathsInText(text, "slot " + std::to_string(slot));
    }
    // Without this the test would pass even if no slot held a vertex shader to compare.
    EXPECT_GT(shaders, 0);
}

TEST(VertexShaderPaths, TheFeatherEffectGivesTheInterpretersBits) {
    EffectScriptCompiler compiler;
    compiler.Reset();
    const std::string script = FeatherScript();
    ASSERT_FALSE(script.empty());
    compiler.Parse(script.c_str(), SCF_D3D | SCF_DCL | SCF_MULTITEXTURE | SCF_DOT3 | SCF_PS14);
    char* text = compiler.BuildText(0);
    // Must stop here on null, because the call below builds a string_view from the pointer.
    ASSERT_NE(text, nullptr);
    const int shaders = ExpectSamePathsInText(text, "feather");
    // The caller owns the text and releases it with free. The parsing above reads it in place, so
    // it has to come first.
    std::free(text);
    compiler.Clear();
    EXPECT_GT(shaders, 0);
}

}  // namespace
