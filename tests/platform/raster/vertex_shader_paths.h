// The compiled vertex shader, in both SIMD forms, against the interpreter it replaces: all run the
// same vertices with the same constants and must give the same bits in every
// output, over a table of inputs that mixes ordinary values, integers (so that
// mov a0.x lands inside, at the edges of and outside the constants) and special
// values (signed zeros, denormals, the largest floats, infinities, NaN).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/raster/shader_translation.h"

namespace raster::testing {

inline float table_value(uint32_t seed) {
    static const float kSpecial[] = {0.0f,
                                     -0.0f,
                                     1.0f,
                                     -1.0f,
                                     0.5f,
                                     -2.5f,
                                     1e-40f,
                                     -1e-40f,
                                     3.4e38f,
                                     -3.4e38f,
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(),
                                     95.0f,
                                     95.5f,
                                     96.0f,
                                     -0.25f,
                                     127.0f};
    uint32_t h = seed * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    switch (h % 8) {
        case 0:
            return kSpecial[(h >> 3) % std::size(kSpecial)];
        case 1:
        case 2:  // whole and half addresses around and beyond the constants
            return float(int32_t((h >> 3) % 212) - 12) * ((h >> 12) & 1 ? 0.5f : 1.0f);
        default:
            return (float((h >> 8) & 0xFFFF) / 65535.0f - 0.5f) * 20.0f;
    }
}

// `count` vertices with every input register filled.
inline std::vector<VertexShaderInputs> table_inputs(uint32_t count) {
    std::vector<VertexShaderInputs> inputs(count);
    for (uint32_t v = 0; v < count; ++v)
        for (uint32_t i = 0; i < kVertexShaderInputs; ++i)
            for (uint32_t c = 0; c < 4; ++c)
                inputs[v].v[i][c] = table_value(v * 64 + i * 4 + c + 1);
    return inputs;
}

inline VertexConstants table_constants() {
    VertexConstants constants{};
    for (uint32_t i = 0; i < kVertexShaderConstants; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            constants[i][c] = i % 7 == 3 ? table_value(100000 + 4 * i + c)
                                         : float(int32_t(i * 4 + c) % 23 - 11) * 0.375f;
    return constants;
}

// The same bits in every output, where any two NaNs count as the same: which NaN
// an operation on two of them returns (its sign and payload) follows the operand
// order the compiler chose, and the pipeline after the shader only compares,
// clamps and converts values, which treats every NaN alike.
inline bool same_bits(const VertexShaderOutputs& a, const VertexShaderOutputs& b) {
    const float* x = &a.position[0];
    const float* y = &b.position[0];
    for (size_t i = 0; i < sizeof a / sizeof(float); ++i) {
        if (std::isnan(x[i]) && std::isnan(y[i])) continue;
        if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0) return false;
    }
    return true;
}

inline std::string describe(const VertexShaderOutputs& o) {
    const float* f = &o.position[0];
    std::string text;
    for (size_t i = 0; i < sizeof o / sizeof(float); ++i) text += std::to_string(f[i]) + " ";
    return text;
}

// Runs `inputs` through the compiled form, in both SIMD forms, and the interpreter,
// and expects the same bits from all three; returns the compiled results.
inline std::vector<VertexShaderOutputs> run_both(const ShaderProgram& program,
                                                 const std::vector<VertexShaderInputs>& inputs,
                                                 const VertexConstants& application,
                                                 const std::string& name = "") {
    VertexConstants constants = application;
    apply_definitions(program.vertex, constants);
    const uint32_t n = uint32_t(inputs.size());
    std::vector<VertexShaderOutputs> out[3];
    const VertexShaderPath paths[3] = {VertexShaderPath::Compiled,
                                       VertexShaderPath::CompiledBaseline,
                                       VertexShaderPath::Interpreted};
    for (int p = 0; p < 3; ++p) {
        out[p].resize(n);
        run_vertex_shader(program.vertex, constants, inputs.data(), n, out[p].data(), paths[p]);
    }
    for (int p = 0; p < 2; ++p)
        for (uint32_t v = 0; v < n; ++v)
            if (!same_bits(out[p][v], out[2][v])) {
                ADD_FAILURE() << name << ": vertex " << v << " differs\n  "
                              << (p == 0 ? "compiled    " : "baseline    ") << describe(out[p][v])
                              << "\n  interpreted " << describe(out[2][v]);
                break;
            }
    return out[0];
}

// The table of inputs (not a multiple of the batch width) through both forms.
inline void expect_same_paths(const ShaderProgram& program, const std::string& name) {
    ASSERT_EQ(program.kind, shader::ShaderKind::Vertex) << name;
    run_both(program, table_inputs(203), table_constants(), name);
}

}  // namespace raster::testing
