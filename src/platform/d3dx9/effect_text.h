// An effect text as parsed: its parameter declarations and its techniques, each with
// passes of state assignments in text order. Shader blocks are already assembled into
// token streams. State names and enum values stay as written (their meaning is looked
// up when the effect is created on a device).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace effect {

enum class ParameterType { Texture, Matrix, Vector, Dword };

struct EffectParameter {
    ParameterType type;
    std::string name;  // matched exactly
    int line = 0;
};

// One entry of a decl { } block in the older declarator syntax: "float v0[3];" reads
// `count` components of `type` into input register `reg` from `stream`.
struct DeclEntry {
    int stream = 0;
    std::string type;  // float, d3dcolor, ubyte, short (lower case)
    int reg = 0;
    int count = 0;
};

struct StateValue {
    enum class Kind {
        Number,        // 12, -1, 0.5f, 0x40
        Name,          // an enum name such as SrcAlpha or True (matched without case later),
                       // or flags joined with '|' (Texture | Complement, CameraSpaceNormal | 1)
        Reference,     // <parameter>
        Vector,        // { 1.0f, 0.0f, ... } or ( ... )
        VertexShader,  // [decl { ... }] asm { vs.1.1 ... }
        PixelShader,   // asm { ps.1.4 ... }
    };
    Kind kind = Kind::Number;
    double number = 0.0;
    bool integer = false;       // written without a decimal point or exponent (hex included)
    uint32_t integerValue = 0;  // the bits of an integer number (negative ones as two's complement)
    std::string text;           // Name: the first term as written; Reference: the parameter's name
    std::vector<std::string> terms;  // Name: every term joined by '|', as written
    std::vector<float> vector;
    std::vector<uint32_t> shaderTokens;
    std::vector<DeclEntry> decl;
};

struct StateAssignment {
    std::string name;  // as written
    std::optional<int> index;
    StateValue value;
    int line = 0;
};

struct EffectPass {
    std::string name;
    std::vector<StateAssignment> states;
    int line = 0;
};

struct EffectTechnique {
    std::string name;
    std::vector<EffectPass> passes;
    int line = 0;
};

struct EffectText {
    std::vector<EffectParameter> parameters;
    std::vector<EffectTechnique> techniques;

    const EffectParameter* FindParameter(const std::string& name) const;
};

struct EffectError {
    int line = 0;
    std::string reason;
};

}  // namespace effect
