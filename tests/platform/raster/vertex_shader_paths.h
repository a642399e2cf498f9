// The compiled vertex shader against the interpreter it replaces: both run the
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

// Runs `inputs` through both forms and expects the same bits; returns the compiled results.
inline std::vector<VertexShaderOutputs> run_both(const ShaderProgram& program,
                                                 const std::vector<VertexShaderInputs>& inputs,
                                                 const VertexConstants& application,
                                                 const std::string& name = "") {
    VertexConstants constants = application;
    apply_definitions(program.vertex, constants);
    const uint32_t n = uint32_t(inputs.size());
    std::vector<VertexShaderOutputs> compiled(n), interpreted(n);
    run_vertex_shader(program.vertex, constants, inputs.data(), n, compiled.data(),
                      VertexShaderPath::Compiled);
    run_vertex_shader(program.vertex, constants, inputs.data(), n, interpreted.data(),
                      VertexShaderPath::Interpreted);
    for (uint32_t v = 0; v < n; ++v)
        if (!same_bits(compiled[v], interpreted[v])) {
            ADD_FAILURE() << name << ": vertex " << v << " differs\n  compiled    "
                          << describe(compiled[v]) << "\n  interpreted "
                          << describe(interpreted[v]);
            break;
        }
    return compiled;
}

// The table of inputs (not a multiple of the batch width) through both forms.
inline void expect_same_paths(const ShaderProgram& program, const std::string& name) {
    ASSERT_EQ(program.kind, shader::ShaderKind::Vertex) << name;
    run_both(program, table_inputs(203), table_constants(), name);
}

}  // namespace raster::testing
