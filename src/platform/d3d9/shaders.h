// Vertex and pixel shaders: the caller's token stream, kept as given, and the
// validated program decoded from it, which the pipeline translates for drawing.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d9/d3d9_api.h"
#include "platform/raster/shader_translation.h"
#include "platform/shader/shader_program.h"

namespace d3d9 {

class Device;

struct ShaderCode {
    std::vector<DWORD> tokens;  // the end token included
    shader::ShaderProgram program;
    // The pipeline's executable form, made once and shared by every draw that uses it.
    std::shared_ptr<const raster::ShaderProgram> translated;
};

// Reads and validates a stream of `kind` against the device's capabilities;
// null when it is refused.
std::unique_ptr<ShaderCode> load_shader(const Device& device, const DWORD* tokens,
                                        shader::ShaderKind kind);

template <class Interface>
class Shader final : public Interface {
public:
    Shader(Device* device, std::unique_ptr<ShaderCode> code);
    ~Shader() override;
    Device* owner() const { return device_; }
    const ShaderCode& code() const { return *code_; }

private:
    Device* device_;
    std::unique_ptr<ShaderCode> code_;
};

using VertexShader = Shader<IDirect3DVertexShader9>;
using PixelShader = Shader<IDirect3DPixelShader9>;

}  // namespace d3d9
