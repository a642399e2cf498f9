// vs.1.1 execution: a validated vertex shader, reduced once to its executable
// instructions, its input bindings and its def constants, run over batches of
// vertices with every register held as one lane per vertex.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/raster/draw_state.h"
#include "platform/raster/vertex_shader_compiled.h"
#include "platform/shader/shader_program.h"

namespace raster {

constexpr uint32_t kVertexShaderInputs = 16;
constexpr uint32_t kVertexShaderTemps = 12;
constexpr uint32_t kVertexShaderLanes = 8;  // vertices run together

// An input register as the draw binds it: to the element of the same usage and
// usage index (an input no element supplies reads 0, 0, 0, 1).
struct VertexShaderInput {
    bool declared = false;
    uint8_t usage = 0, usage_index = 0;
};

struct VertexShaderCode {
    std::vector<shader::ShaderInstruction> instructions;  // executable ones, in order
    std::array<VertexShaderInput, kVertexShaderInputs> inputs{};
    struct Definition {
        uint32_t index;
        std::array<float, 4> values;
    };
    std::vector<Definition> definitions;  // def: replaces the application's constant
    uint32_t inputs_read = 0;             // bit n: an instruction reads input register n
    CompiledVertexShader compiled;        // the instructions above, compiled
};

VertexShaderCode translate_vertex_shader(const shader::ShaderProgram& program);

// The constants a shader reads: the application's, with the shader's own def values over them.
using VertexConstants = std::array<std::array<float, 4>, kVertexShaderConstants>;
void apply_definitions(const VertexShaderCode& code, VertexConstants& constants);

struct VertexShaderInputs {
    float v[kVertexShaderInputs][4];
};

// The output registers. Outputs a shader leaves unwritten read as set here:
// colours (1, 1, 1, 1), texture coordinates and the position (0, 0, 0, 1), fog and
// point size 0.
struct VertexShaderOutputs {
    float position[4];
    float colour[2][4];  // oD0, oD1
    float texcoord[kStageCount][4];
    float fog, point_size;
};

// The compiled form gives the interpreter's results bit for bit, in both SIMD
// forms (Compiled takes AVX2 where the processor has it); the interpreter stays
// as the reference the tests compare it with. The same choice holds for the
// vector preparation of vertices for set-up: Interpreted takes the scalar one.
enum class VertexShaderPath { Compiled, CompiledBaseline, Interpreted };

// Runs `count` vertices through the shader, kVertexShaderLanes at a time. Only
// the inputs the shader reads (code.inputs_read) are looked at.
void run_vertex_shader(const VertexShaderCode& code, const VertexConstants& constants,
                       const VertexShaderInputs* inputs, uint32_t count,
                       VertexShaderOutputs* outputs,
                       VertexShaderPath path = VertexShaderPath::Compiled);

CompiledVertexShader compile_vertex_shader(const VertexShaderCode& code);
void run_compiled_vertex_shader(const CompiledVertexShader& program,
                                const VertexConstants& constants, const VertexShaderInputs* inputs,
                                uint32_t count, VertexShaderOutputs* outputs, bool avx2);

}  // namespace raster
