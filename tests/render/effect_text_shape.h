// What a built-in effect's text declares and holds: its parameters in order
// and each technique's passes, checked against the parsed text and against
// the effect D3DX9 makes from it.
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

inline std::string TypeName(effect::ParameterType type) {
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

// Technique t's name: T0, T1, ... Appended, since GCC's -O3 warnings misjudge
// "literal" + std::string.
inline std::string TechniqueName(size_t t) {
    std::string name = "T";
    name += std::to_string(t);
    return name;
}

// The slot's text reads as the shape says and makes an effect whose
// techniques report their pass counts; a second creation keeps it.
inline void ExpectTextShape(EngineContext& engine, const TextShape& shape) {
    SCOPED_TRACE(shape.slot);
    std::vector<effect::EffectError> errors;
    const std::optional<effect::EffectText> text =
        effect::ParseEffectText(BuiltinEffectText(shape.slot), errors);
    ASSERT_TRUE(text.has_value()) << effect::FormatEffectErrors(errors);
    std::vector<std::string> parameters;
    for (const effect::EffectParameter& p : text->parameters)
        parameters.push_back(TypeName(p.type) + " " + p.name);
    EXPECT_EQ(parameters, shape.parameters);
    ASSERT_EQ(text->techniques.size(), shape.passes.size());
    for (size_t t = 0; t < shape.passes.size(); ++t) {
        EXPECT_EQ(text->techniques[t].name, TechniqueName(t));
        std::vector<std::string> passes;
        for (const effect::EffectPass& pass : text->techniques[t].passes)
            passes.push_back(pass.name);
        EXPECT_EQ(passes, shape.passes[t]);
    }

    ASSERT_TRUE(CreateBuiltinEffectIfMissing(engine, shape.slot));
    ID3DXEffect* effect = engine.builtinEffects[shape.slot];
    for (size_t t = 0; t < shape.passes.size(); ++t) {
        ASSERT_EQ(effect->SetTechnique(TechniqueName(t).c_str()), D3D_OK);
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
        EXPECT_EQ(passes, shape.passes[t].size());
        effect->End();
    }
    EXPECT_TRUE(CreateBuiltinEffectIfMissing(engine, shape.slot));
    EXPECT_EQ(engine.builtinEffects[shape.slot], effect);
}
