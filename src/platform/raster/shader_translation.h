// The pipeline's executable form of a validated shader, made once when the shader
// is created and shared by every draw that uses it (DrawState::vertex_shader and
// pixel_shader hold it).
#pragma once

#include <memory>

#include "platform/raster/pixel_shader_program.h"
#include "platform/raster/vertex_shader.h"
#include "platform/shader/shader_program.h"

namespace raster {

struct ShaderProgram {
    shader::ShaderKind kind = shader::ShaderKind::Vertex;
    VertexShaderCode vertex;  // vertex shaders
    // Pixel shaders. Its program points back at it, so a ShaderProgram is built in
    // place by translate_shader and never copied.
    PixelShaderCode pixel;

    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
};

std::shared_ptr<const ShaderProgram> translate_shader(const shader::ShaderProgram& program);

// What a device holds for its shader objects and passes to each draw: the
// translated programs (null: fixed function) and the constants the application set.
void bind_shaders(DrawState& draw, std::shared_ptr<const ShaderProgram> vertex_shader,
                  std::shared_ptr<const ShaderProgram> pixel_shader);

// The test interface's run of a vertex shader: `inputs` are the values of v0 ... v15
// for each vertex, `constants` the application's constants (the shader's def values
// apply over them). Returns an empty list for a program that is not a vertex shader.
std::vector<VertexShaderOutputs> run_vertex_shader(const ShaderProgram& program,
                                                   const std::vector<VertexShaderInputs>& inputs,
                                                   const VertexConstants& constants);

}  // namespace raster
