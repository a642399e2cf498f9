/*
 * Forwards the engine's Direct3D 9 requests to the device handed in with each call, and keeps no
 * state of its own. Two macros hold the null test: setters and draws fall through silently, while
 * the frame calls report D3DERR_INVALIDCALL, so EngineContext::BeginFrame sees no drawable device.
 * The surface and texture getters start from null and hand back a counted reference, which callers
 * give up through ReleaseAndClear. The shader and stencil helpers release their temporary objects
 * before returning.
 */
#include "engine/device_calls.h"

#include "platform/d3dx9/d3dx9_api.h"

#include "platform/d3d9/d3d9_api.h"

namespace device_calls {

// Expects a parameter named device in the calling function. The do-while wrapper makes the
// expansion one statement that takes the caller's semicolon, and commas inside the call's own
// parentheses do not split the macro argument.
#define ON_DEVICE(call)                      \
    do {                                     \
        if (device != nullptr) device->call; \
    } while (0)
#define ANSWER_FROM_DEVICE(call, otherwise) return device != nullptr ? device->call : (otherwise)

HRESULT TestCooperativeLevel(IDirect3DDevice9* device) {
    ANSWER_FROM_DEVICE(TestCooperativeLevel(), D3DERR_INVALIDCALL);
}
HRESULT BeginScene(IDirect3DDevice9* device) {
    ANSWER_FROM_DEVICE(BeginScene(), D3DERR_INVALIDCALL);
}
HRESULT EndScene(IDirect3DDevice9* device) {
    ANSWER_FROM_DEVICE(EndScene(), D3DERR_INVALIDCALL);
}
HRESULT Present(IDirect3DDevice9* device) {
    ANSWER_FROM_DEVICE(Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
}
HRESULT Clear(IDirect3DDevice9* device, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    ANSWER_FROM_DEVICE(Clear(0, nullptr, flags, color, z, stencil), D3DERR_INVALIDCALL);
}

void SetRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, DWORD value) {
    ON_DEVICE(SetRenderState(state, value));
}
void SetTextureStageState(IDirect3DDevice9* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                          DWORD value) {
    ON_DEVICE(SetTextureStageState(stage, type, value));
}
void SetSamplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type,
                     DWORD value) {
    ON_DEVICE(SetSamplerState(sampler, type, value));
}
void SetTexture(IDirect3DDevice9* device, DWORD stage, IDirect3DBaseTexture9* texture) {
    ON_DEVICE(SetTexture(stage, texture));
}
IDirect3DBaseTexture9* GetTexture(IDirect3DDevice9* device, DWORD stage) {
    IDirect3DBaseTexture9* texture = nullptr;
    ON_DEVICE(GetTexture(stage, &texture));
    return texture;
}
void SetMaterial(IDirect3DDevice9* device, const D3DMATERIAL9& material) {
    ON_DEVICE(SetMaterial(&material));
}
void SetTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) {
    ON_DEVICE(SetTransform(state, &matrix));
}
void SetLight(IDirect3DDevice9* device, DWORD index, const D3DLIGHT9& light) {
    ON_DEVICE(SetLight(index, &light));
}
void LightEnable(IDirect3DDevice9* device, DWORD index, BOOL enable) {
    ON_DEVICE(LightEnable(index, enable));
}

// Only target 0 is changed. Direct3D resets the viewport to the full new target here, which is why
// EndFrame sets its saved viewport after the target.
void SetRenderTarget(IDirect3DDevice9* device, IDirect3DSurface9* surface) {
    ON_DEVICE(SetRenderTarget(0, surface));
}
IDirect3DSurface9* GetRenderTarget(IDirect3DDevice9* device) {
    IDirect3DSurface9* surface = nullptr;
    ON_DEVICE(GetRenderTarget(0, &surface));
    return surface;
}
void SetDepthStencilSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface) {
    ON_DEVICE(SetDepthStencilSurface(surface));
}
IDirect3DSurface9* GetDepthStencilSurface(IDirect3DDevice9* device) {
    IDirect3DSurface9* surface = nullptr;
    ON_DEVICE(GetDepthStencilSurface(&surface));
    return surface;
}
void SetViewport(IDirect3DDevice9* device, const D3DVIEWPORT9& viewport) {
    ON_DEVICE(SetViewport(&viewport));
}
void GetViewport(IDirect3DDevice9* device, D3DVIEWPORT9* viewport) {
    ON_DEVICE(GetViewport(viewport));
}

// GetDepthStencilSurface adds a reference, so Release runs whether or not GetDesc succeeds. D24S8
// answers true and D24X8 false, since its spare 8 bits are not stencil.
bool DepthHasStencil(IDirect3DDevice9* device) {
    bool hasStencil = false;
    IDirect3DSurface9* depth = GetDepthStencilSurface(device);
    if (depth == nullptr) return false;
    D3DSURFACE_DESC desc{};
    if (SUCCEEDED(depth->GetDesc(&desc))) {
        hasStencil = desc.Format == D3DFMT_D24S8 || desc.Format == D3DFMT_D24X4S4 ||
                     desc.Format == D3DFMT_D15S1 || desc.Format == D3DFMT_D24FS8;
    }
    depth->Release();
    return hasStencil;
}

void SetFVF(IDirect3DDevice9* device, DWORD fvf) {
    ON_DEVICE(SetFVF(fvf));
}
// Counts primitives, not vertices: a list of 2 triangles reads 6 vertices from memory. Direct3D
// clears stream source 0 after this call, so later buffered draws must bind their stream again.
void DrawPrimitiveUP(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT primitives,
                     const void* vertices, UINT stride) {
    ON_DEVICE(DrawPrimitiveUP(type, primitives, vertices, stride));
}
void SetPixelShader(IDirect3DDevice9* device, IDirect3DPixelShader9* shader) {
    ON_DEVICE(SetPixelShader(shader));
}

IDirect3DPixelShader9* CreatePixelShaderFromText(IDirect3DDevice9* device, const char* text,
                                                 UINT length) {
    IDirect3DPixelShader9* shader = nullptr;
    if (device == nullptr) return nullptr;
    ID3DXBuffer* code = nullptr;
    if (FAILED(D3DXAssembleShader(text, length, nullptr, nullptr, 0, &code, nullptr)) ||
        code == nullptr)
        return nullptr;
    // The assembled code is needed only during CreatePixelShader, so its buffer is released on
    // success and failure alike.
    if (FAILED(device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                         &shader)))
        shader = nullptr;
    code->Release();
    return shader;
}

// Drops one reference, not necessarily the last. The overloads exist because a derived interface
// pointer cannot bind to a reference to a base interface pointer.
void ReleaseAndClear(IDirect3DSurface9*& surface) {
    if (surface != nullptr) surface->Release();
    surface = nullptr;
}
void ReleaseAndClear(IDirect3DTexture9*& texture) {
    if (texture != nullptr) texture->Release();
    texture = nullptr;
}
void ReleaseAndClear(IDirect3DBaseTexture9*& texture) {
    if (texture != nullptr) texture->Release();
    texture = nullptr;
}

}  // namespace device_calls
