// The shape of a built-in effect's text: its parameters with their types in
// order, and the passes of its techniques T0, T1, ..., as the text reads and
// as the effect made from it reports them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "platform/d3dx9/effect_parser.h"
#include "render/builtin_effect_texts.h"
#include "render/builtin_effects.h"

struct TextShape {
    BuiltinEffect slot;
    std::vector<std::string> parameters;           // type and name, in order
    std::vector<std::vector<std::string>> passes;  // technique T0, T1, ...
};

inline std::string ParameterTypeName(effect::ParameterType type) {
    switch (type) {
        case effect::ParameterType::Texture:
            return "TEXTURE";
        case effect::ParameterType::Matrix:
            return "MATRIX";
        case effect::ParameterType::Vector:
            return "VECTOR";
        case effect::ParameterType::Dword:
            return "DWORD";
    }
    return "?";
}

// The slot's text read against the shape; then the slot's effect, made when
// missing, reports each technique's pass count through Begin.
inline void ExpectTextShape(EngineContext& engine, const TextShape& shape) {
    SCOPED_TRACE(shape.slot);
    std::vector<effect::EffectError> errors;
    const std::optional<effect::EffectText> text =
        effect::ParseEffectText(BuiltinEffectText(shape.slot), errors);
    ASSERT_TRUE(text.has_value()) << effect::FormatEffectErrors(errors);
    std::vector<std::string> parameters;
    for (const effect::EffectParameter& p : text->parameters)
        parameters.push_back(ParameterTypeName(p.type) + " " + p.name);
    EXPECT_EQ(parameters, shape.parameters);
    ASSERT_EQ(text->techniques.size(), shape.passes.size());
    for (size_t t = 0; t < shape.passes.size(); ++t) {
        EXPECT_EQ(text->techniques[t].name, "T" + std::to_string(t));
        std::vector<std::string> passes;
        for (const effect::EffectPass& pass : text->techniques[t].passes)
            passes.push_back(pass.name);
        EXPECT_EQ(passes, shape.passes[t]);
    }

    ASSERT_TRUE(CreateBuiltinEffectIfMissing(engine, shape.slot));
    ID3DXEffect* effect = engine.builtinEffects[shape.slot];
    for (size_t t = 0; t < shape.passes.size(); ++t) {
        ASSERT_EQ(effect->SetTechnique(("T" + std::to_string(t)).c_str()), D3D_OK);
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
        EXPECT_EQ(passes, shape.passes[t].size());
        effect->End();
    }
}
