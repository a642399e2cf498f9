/*
 * Turns a caller's token stream into shader objects. load_shader validates and translates the
 * stream once into a ShaderCode, and a Shader then owns that result until it is destroyed. The
 * interface methods at the end cast themselves to the concrete class and pass on to shared
 * templates, so vertex and pixel shaders answer GetDevice and GetFunction in the same way.
 */
#include "platform/d3d9/shaders.h"

#include <cstring>

#include "platform/d3d9/device.h"
#include "platform/shader/shader_loader.h"

namespace d3d9 {

std::unique_ptr<ShaderCode> load_shader(const Device& device, const DWORD* tokens,
                                        shader::ShaderKind kind) {
    if (!tokens) return nullptr;
    shader::Diagnostics diagnostics;
    shader::ValidationLimits limits;
    limits.vertexShaderConstants = int(device.caps().MaxVertexShaderConst);
    std::optional<shader::ReadShaderResult> read =
        shader::LoadShader(tokens, kind, diagnostics, limits);
    if (!read) return nullptr;
    // A vertex stream of version 0xFFFE0200 is refused against a cap of 0xFFFE0101, while an equal
    // version passes.
    const DWORD supported = kind == shader::ShaderKind::Vertex ? device.caps().VertexShaderVersion
                                                               : device.caps().PixelShaderVersion;
    // Versions compare as plain numbers within a kind; a device without pixel shaders reports 0.
    if (read->program.versionToken > supported) return nullptr;
    auto code = std::make_unique<ShaderCode>();
    // The caller passes no length, so the count the loader found while reading decides how much is
    // copied.
    code->tokens.assign(tokens, tokens + read->tokenCount);
    code->program = std::move(read->program);
    code->translated = raster::translate_shader(code->program);
    return code;
}

template <class Interface>
Shader<Interface>::Shader(Device* device, std::unique_ptr<ShaderCode> code)
    : device_(device), code_(std::move(code)) {
    count_created(LiveKind::NoPool);
    hold(device_);
}

template <class Interface>
Shader<Interface>::~Shader() {
    count_destroyed(LiveKind::NoPool);
    drop(device_);
}

// The member definitions live in this source file, so other files can link only against the
// instantiations made here.
template class Shader<IDirect3DVertexShader9>;
template class Shader<IDirect3DPixelShader9>;

namespace {

template <class Implementation>
HRESULT get_device(Implementation* shader, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    shader->owner()->AddRef();
    *device = shader->owner();
    return D3D_OK;
}

template <class Implementation>
HRESULT get_function(Implementation* shader, void* data, UINT* size) {
    if (!size) return D3DERR_INVALIDCALL;
    const std::vector<DWORD>& tokens = shader->code().tokens;
    const UINT bytes = UINT(tokens.size() * sizeof(DWORD));
    // A null data only asks for the size. Too small a buffer is refused before anything is
    // written, *size included; ten tokens need 40 bytes.
    if (data) {
        if (*size < bytes) return D3DERR_INVALIDCALL;
        std::memcpy(data, tokens.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

}  // namespace
}  // namespace d3d9

HRESULT IDirect3DVertexShader9::GetDevice(IDirect3DDevice9** ppDevice) {
    return d3d9::get_device(static_cast<d3d9::VertexShader*>(this), ppDevice);
}
HRESULT IDirect3DVertexShader9::GetFunction(void* pData, UINT* pSizeOfData) {
    return d3d9::get_function(static_cast<d3d9::VertexShader*>(this), pData, pSizeOfData);
}
HRESULT IDirect3DPixelShader9::GetDevice(IDirect3DDevice9** ppDevice) {
    return d3d9::get_device(static_cast<d3d9::PixelShader*>(this), ppDevice);
}
HRESULT IDirect3DPixelShader9::GetFunction(void* pData, UINT* pSizeOfData) {
    return d3d9::get_function(static_cast<d3d9::PixelShader*>(this), pData, pSizeOfData);
}
