// The device calls of the engine's frame, state, transform, light and quad
// code. Each one does nothing (and answers null or failure) when the device is
// null, so the engine records its members and settings without a device and
// never calls through a null pointer.
#pragma once

#include "platform/d3d9/d3d9_types.h"

namespace device_calls {

HRESULT TestCooperativeLevel(IDirect3DDevice9* device);
HRESULT BeginScene(IDirect3DDevice9* device);
HRESULT EndScene(IDirect3DDevice9* device);
HRESULT Present(IDirect3DDevice9* device);
HRESULT Clear(IDirect3DDevice9* device, DWORD flags, D3DCOLOR color, float z, DWORD stencil);

void SetRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, DWORD value);
void SetTextureStageState(IDirect3DDevice9* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                          DWORD value);
void SetSamplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type,
                     DWORD value);
void SetTexture(IDirect3DDevice9* device, DWORD stage, IDirect3DBaseTexture9* texture);
// The bound texture with a reference added, or null.
IDirect3DBaseTexture9* GetTexture(IDirect3DDevice9* device, DWORD stage);
void SetMaterial(IDirect3DDevice9* device, const D3DMATERIAL9& material);
void SetTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
void SetLight(IDirect3DDevice9* device, DWORD index, const D3DLIGHT9& light);
void LightEnable(IDirect3DDevice9* device, DWORD index, BOOL enable);

void SetRenderTarget(IDirect3DDevice9* device, IDirect3DSurface9* surface);
IDirect3DSurface9* GetRenderTarget(IDirect3DDevice9* device);  // adds a reference
void SetDepthStencilSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface);
IDirect3DSurface9* GetDepthStencilSurface(IDirect3DDevice9* device);  // adds a reference
void SetViewport(IDirect3DDevice9* device, const D3DVIEWPORT9& viewport);
void GetViewport(IDirect3DDevice9* device, D3DVIEWPORT9* viewport);
// The current depth-stencil surface has stencil bits.
bool DepthHasStencil(IDirect3DDevice9* device);

void SetFVF(IDirect3DDevice9* device, DWORD fvf);
void DrawPrimitiveUP(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT primitives,
                     const void* vertices, UINT stride);
void SetPixelShader(IDirect3DDevice9* device, IDirect3DPixelShader9* shader);
// Assembles the shader text and creates the shader; null on any failure.
IDirect3DPixelShader9* CreatePixelShaderFromText(IDirect3DDevice9* device, const char* text,
                                                 UINT length);

// Release a reference when the pointer is set, then clear the pointer, so that
// a second release of the same slot does nothing.
void ReleaseAndClear(IDirect3DSurface9*& surface);
void ReleaseAndClear(IDirect3DTexture9*& texture);
void ReleaseAndClear(IDirect3DBaseTexture9*& texture);

}  // namespace device_calls
