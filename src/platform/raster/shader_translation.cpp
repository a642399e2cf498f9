/*
 * Converts a validated shader into the form the pipeline runs, attaches such forms to a draw, and
 * runs a vertex shader outside any draw; the kind copied at translation tells the later calls
 * which half was filled.
 */
#include "platform/raster/shader_translation.h"

#include <utility>

namespace raster {

std::shared_ptr<const ShaderProgram> translate_shader(const shader::ShaderProgram& program) {
    auto out = std::make_shared<ShaderProgram>();
    out->kind = program.kind;
    if (program.kind == shader::ShaderKind::Vertex)
        out->vertex = translate_vertex_shader(program);
    else
        translate_pixel_shader(program, out->pixel);
    return out;
}

void bind_shaders(DrawState& draw, std::shared_ptr<const ShaderProgram> vertex_shader,
                  std::shared_ptr<const ShaderProgram> pixel_shader) {
    // A program of the wrong kind becomes null, which a draw takes as fixed function, since the
    // half this slot would run was never translated.
    if (vertex_shader && vertex_shader->kind != shader::ShaderKind::Vertex) vertex_shader.reset();
    if (pixel_shader && pixel_shader->kind != shader::ShaderKind::Pixel) pixel_shader.reset();
    draw.vertex_shader = std::move(vertex_shader);
    draw.pixel_shader = std::move(pixel_shader);
}

std::vector<VertexShaderOutputs> run_vertex_shader(const ShaderProgram& program,
                                                   const std::vector<VertexShaderInputs>& inputs,
                                                   const VertexConstants& constants) {
    if (program.kind != shader::ShaderKind::Vertex) return {};
    // The def values overwrite a copy, so the caller's constants stay untouched.
    VertexConstants c = constants;
    apply_definitions(program.vertex, c);
    std::vector<VertexShaderOutputs> out(inputs.size());
    run_vertex_shader(program.vertex, c, inputs.data(), uint32_t(inputs.size()), out.data());
    return out;
}

}  // namespace raster
