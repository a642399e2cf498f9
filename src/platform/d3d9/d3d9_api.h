// The Direct3D 9 interface the engine programs against: Direct3DCreate9, the
// IDirect3D9 object, the device and its resources, with Direct3D's method names,
// argument orders and result codes.
//
// Interfaces are concrete classes without data of their own: each is implemented
// by exactly one class of the device (namespace d3d9), so calls need no virtual
// dispatch. Reference counting follows Direct3D: creation returns one reference,
// every Get... that returns an interface adds one, Release frees at zero. Objects
// the device has bound (textures on stages, the render target, streams, ...) stay
// alive while bound, without showing in the public count.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

struct RGNDATA;

namespace d3d9 {
struct ObjectAccess;
}

// The counted base of every interface.
class IUnknown {
public:
    // Both return the new public count. Release on an object whose count is
    // already zero does nothing and returns 0.
    ULONG AddRef();
    ULONG Release();

    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

protected:
    // `public_refs` is 1 for objects handed to the application at creation, 0 for
    // objects the device owns (the implicit back buffer and depth surface).
    explicit IUnknown(uint32_t public_refs = 1, uint32_t holds = 0);
    virtual ~IUnknown();

    // Called when the public count reaches zero, before the object may be freed;
    // the device drops its bindings here.
    virtual void last_reference_released() {}

    // A texture level surface shares its texture's count: set to the texture.
    void share_count_with(IUnknown* container) { container_ = container; }

private:
    friend struct d3d9::ObjectAccess;
    uint32_t public_refs_;
    uint32_t holds_;  // references the device layer keeps internally
    IUnknown* container_ = nullptr;
};

// ---------------------------------------------------------------------------
// The Direct3D object
// ---------------------------------------------------------------------------
class IDirect3D9 : public IUnknown {
public:
    UINT GetAdapterCount();
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode);
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                            D3DFORMAT BackBufferFormat, BOOL bWindowed);
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                              DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat);
    HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
                                       BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType,
                                       DWORD* pQualityLevels);
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat);
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps);
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                         DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice9** ppReturnedDeviceInterface);

protected:
    IDirect3D9() = default;
};

// Returns the Direct3D object for SDK versions 31 and 32, null for any other.
IDirect3D9* Direct3DCreate9(UINT SDKVersion);

// ---------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------
class IDirect3DResource9 : public IUnknown {
public:
    HRESULT GetDevice(IDirect3DDevice9** ppDevice);
    D3DRESOURCETYPE GetType();

protected:
    IDirect3DResource9(IDirect3DDevice9* device, D3DRESOURCETYPE type, uint32_t public_refs = 1)
        : IUnknown(public_refs), device_(device), type_(type) {}
    IDirect3DDevice9* device() const { return device_; }

private:
    IDirect3DDevice9* device_;
    D3DRESOURCETYPE type_;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
public:
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc);
    // Only lockable surfaces: texture levels that allow locking and a back buffer
    // created with D3DPRESENTFLAG_LOCKABLE_BACKBUFFER.
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags);
    HRESULT UnlockRect();

protected:
    using IDirect3DResource9::IDirect3DResource9;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    DWORD GetLevelCount();

protected:
    using IDirect3DResource9::IDirect3DResource9;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc);
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel);
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags);
    HRESULT UnlockRect(UINT Level);

protected:
    using IDirect3DBaseTexture9::IDirect3DBaseTexture9;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
public:
    // OffsetToLock 0 and SizeToLock 0 lock the whole buffer; SizeToLock 0 locks
    // from the offset to the end.
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags);
    HRESULT Unlock();
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc);

protected:
    using IDirect3DResource9::IDirect3DResource9;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
public:
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags);
    HRESULT Unlock();
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc);

protected:
    using IDirect3DResource9::IDirect3DResource9;
};

class IDirect3DVertexDeclaration9 : public IUnknown {
public:
    HRESULT GetDevice(IDirect3DDevice9** ppDevice);
    // With pDecl null, *pNumElements receives the count (the end marker included).
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* pDecl, UINT* pNumElements);

protected:
    explicit IDirect3DVertexDeclaration9(uint32_t public_refs = 1) : IUnknown(public_refs) {}
};

// Shaders: the validated token stream a device was given.
class IDirect3DVertexShader9 : public IUnknown {
public:
    HRESULT GetDevice(IDirect3DDevice9** ppDevice);
    // With pData null, *pSizeOfData receives the size of the token stream in bytes.
    HRESULT GetFunction(void* pData, UINT* pSizeOfData);

protected:
    IDirect3DVertexShader9() = default;
};

class IDirect3DPixelShader9 : public IUnknown {
public:
    HRESULT GetDevice(IDirect3DDevice9** ppDevice);
    HRESULT GetFunction(void* pData, UINT* pSizeOfData);

protected:
    IDirect3DPixelShader9() = default;
};

// ---------------------------------------------------------------------------
// The device
// ---------------------------------------------------------------------------
class IDirect3DDevice9 : public IUnknown {
public:
    // Life.
    HRESULT TestCooperativeLevel();
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters);
    HRESULT GetDirect3D(IDirect3D9** ppD3D9);
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps);
    HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode);
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters);

    // Frame.
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil);
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion);

    // Targets.
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer);
    HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget);
    HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget);
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface);
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport);
    HRESULT GetViewport(D3DVIEWPORT9* pViewport);
    HRESULT SetScissorRect(const RECT* pRect);
    HRESULT GetScissorRect(RECT* pRect);

    // Resources.
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                          D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle);
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                      BOOL Discard, IDirect3DSurface9** ppSurface,
                                      HANDLE* pSharedHandle);
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle);
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle);
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                    IDirect3DVertexDeclaration9** ppDecl);

    // States.
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue);
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value);
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue);
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value);
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue);
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture);
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture);
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix);
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial);
    HRESULT GetMaterial(D3DMATERIAL9* pMaterial);
    HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight);
    HRESULT GetLight(DWORD Index, D3DLIGHT9* pLight);
    HRESULT LightEnable(DWORD Index, BOOL Enable);
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable);

    // Vertex input.
    HRESULT SetFVF(DWORD FVF);
    HRESULT GetFVF(DWORD* pFVF);
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl);
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl);
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                            UINT OffsetInBytes, UINT Stride);
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                            UINT* pOffsetInBytes, UINT* pStride);
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData);
    HRESULT GetIndices(IDirect3DIndexBuffer9** ppIndexData);

    // Shaders. A token stream that does not validate, or whose version the device's
    // capabilities do not reach, is refused with D3DERR_INVALIDCALL.
    HRESULT CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader);
    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader);
    HRESULT GetVertexShader(IDirect3DVertexShader9** ppShader);
    HRESULT SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                     UINT Vector4fCount);
    HRESULT GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount);
    HRESULT CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader);
    HRESULT SetPixelShader(IDirect3DPixelShader9* pShader);
    HRESULT GetPixelShader(IDirect3DPixelShader9** ppShader);
    HRESULT SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData,
                                    UINT Vector4fCount);
    HRESULT GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount);

    // Drawing. Arguments are checked against the bound buffers: a draw that would
    // read past a vertex or index buffer fails with D3DERR_INVALIDCALL.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                 UINT MinVertexIndex, UINT NumVertices, UINT StartIndex,
                                 UINT PrimitiveCount);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                            const void* pVertexStreamZeroData, UINT VertexStreamZeroStride);
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex,
                                   UINT NumVertices, UINT PrimitiveCount, const void* pIndexData,
                                   D3DFORMAT IndexDataFormat, const void* pVertexStreamZeroData,
                                   UINT VertexStreamZeroStride);

protected:
    IDirect3DDevice9() = default;
};
