// Shader creation and binding, and the shader constants.
#include <algorithm>

#include "platform/d3d9/device.h"

namespace d3d9 {

namespace {

// Callers name only the concrete class; the interface type is deduced from the out pointer. A null
// from load_shader means the tokens were not accepted, and the caller's pointer is then already
// null.
template <class Implementation, class Interface>
HRESULT create_shader(Device* device, const DWORD* tokens, shader::ShaderKind kind,
                      Interface** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    std::unique_ptr<ShaderCode> code = load_shader(*device, tokens, kind);
    if (!code) return D3DERR_INVALIDCALL;
    *out = new Implementation(device, std::move(code));
    return D3D_OK;
}

// With nothing bound this still succeeds and returns null. Otherwise the added reference belongs
// to the caller, who must release it, while the binding keeps its own.
template <class Implementation, class Interface>
HRESULT get_bound(const Held<Implementation>& bound, Interface** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = bound.get();
    if (*out) (*out)->AddRef();
    return D3D_OK;
}

// Registers start .. start + count - 1 of a file of `limit` registers.
template <size_t N>
HRESULT set_constants(std::array<std::array<float, 4>, N>& file, DWORD limit, UINT start,
                      const float* data, UINT count) {
    // The sum is made in 64 bits because start 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits
    // and pass. With a limit of 8, start 6 takes count 2 but not 3. The loop does not test N, so
    // limit must not exceed it.
    if (!data || uint64_t(start) + count > limit) return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < count; ++i)
        std::copy(data + 4 * i, data + 4 * i + 4, file[start + i].begin());
    return D3D_OK;
}

template <size_t N>
HRESULT get_constants(const std::array<std::array<float, 4>, N>& file, DWORD limit, UINT start,
                      float* data, UINT count) {
    // Applies the same range rule as set_constants; on failure the caller's data is left
    // unwritten.
    if (!data || uint64_t(start) + count > limit) return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < count; ++i)
        std::copy(file[start + i].begin(), file[start + i].end(), data + 4 * i);
    return D3D_OK;
}

}  // namespace

HRESULT Device::create_vertex_shader(const DWORD* tokens, IDirect3DVertexShader9** shader) {
    return create_shader<VertexShader>(this, tokens, shader::ShaderKind::Vertex, shader);
}

HRESULT Device::create_pixel_shader(const DWORD* tokens, IDirect3DPixelShader9** shader) {
    return create_shader<PixelShader>(this, tokens, shader::ShaderKind::Pixel, shader);
}

HRESULT Device::set_vertex_shader(IDirect3DVertexShader9* shader) {
    auto* s = static_cast<VertexShader*>(shader);
    // A shader belongs to the device that made it. Null skips the owner test and unbinds, while a
    // foreign shader leaves the current binding as it was.
    if (s && s->owner() != this) return D3DERR_INVALIDCALL;
    state_.vertex_shader.reset(s);
    return D3D_OK;
}

HRESULT Device::set_pixel_shader(IDirect3DPixelShader9* shader) {
    auto* s = static_cast<PixelShader*>(shader);
    // Same owner rule as for vertex shaders, with null again meaning unbind.
    if (s && s->owner() != this) return D3DERR_INVALIDCALL;
    state_.pixel_shader.reset(s);
    return D3D_OK;
}

HRESULT Device::get_vertex_shader(IDirect3DVertexShader9** shader) {
    return get_bound(state_.vertex_shader, shader);
}
HRESULT Device::get_pixel_shader(IDirect3DPixelShader9** shader) {
    return get_bound(state_.pixel_shader, shader);
}

HRESULT Device::set_vertex_shader_constants(UINT start, const float* data, UINT count) {
    // The limit comes from the reported caps, so a profile with fewer registers refuses numbers
    // that the 256-entry array itself could hold.
    return set_constants(state_.vs_constants, caps_.MaxVertexShaderConst, start, data, count);
}
HRESULT Device::get_vertex_shader_constants(UINT start, float* data, UINT count) const {
    return get_constants(state_.vs_constants, caps_.MaxVertexShaderConst, start, data, count);
}
HRESULT Device::set_pixel_shader_constants(UINT start, const float* data, UINT count) {
    // The pixel limit is the array's own size, 8, and does not vary with the profile.
    return set_constants(state_.ps_constants, kPixelShaderConstants, start, data, count);
}
HRESULT Device::get_pixel_shader_constants(UINT start, float* data, UINT count) const {
    return get_constants(state_.ps_constants, kPixelShaderConstants, start, data, count);
}

}  // namespace d3d9
