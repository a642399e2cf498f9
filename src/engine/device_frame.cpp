// The per-frame calls: begin (with the lost-device recovery), clear, end and
// present. None of them allocates.
#include "engine/device_calls.h"
#include "engine/engine_context.h"
#include "engine/engine_device.h"

namespace dc = device_calls;

void EngineContext::ClearFrame() {
    if (device == nullptr) return;
    if (!TargetIsMissingSurface()) {
        // Direct3D refuses a clear whole when it names a buffer the target
        // lacks, so depth and stencil are asked for only when they exist.
        DWORD flags = D3DCLEAR_TARGET;
        IDirect3DSurface9* depth = dc::GetDepthStencilSurface(device);
        if (depth != nullptr) {
            flags |= D3DCLEAR_ZBUFFER;
            if (stencilEnabled != 0 && dc::DepthHasStencil(device)) flags |= D3DCLEAR_STENCIL;
            dc::ReleaseAndClear(depth);
        }
        dc::Clear(device, flags, 0, 1.0f, 0);
    }
    dc::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dc::SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dc::SetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dc::SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dc::SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dc::SetTextureStageState(device, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    dc::SetTextureStageState(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dc::SetTextureStageState(device, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dc::SetTextureStageState(device, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    dc::SetTextureStageState(device, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    dc::SetTextureStageState(device, 1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dc::SetTextureStageState(device, 1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}

bool EngineContext::BeginFrame() {
    if (device == nullptr) return false;
    const HRESULT level = dc::TestCooperativeLevel(device);
    if (resetPending != 0 || level == D3DERR_DEVICENOTRESET) {
        // The frame in which the device is reset is not drawn.
        RecoverDevice();
        return false;
    }
    if (level != D3D_OK) return false;  // lost: nothing is done until it can be reset
    dc::BeginScene(device);
    return true;
}

void EngineContext::EndFrame() {
    FlushQuadBatch();
    if (renderTarget != TG_BACK_BUFFER) {
        renderTarget = TG_BACK_BUFFER;
        if (savedTarget != nullptr) dc::SetRenderTarget(device, savedTarget);
        dc::SetDepthStencilSurface(device, savedDepth);
        dc::SetViewport(device, savedViewport);
        dc::ReleaseAndClear(savedTarget);
        dc::ReleaseAndClear(savedDepth);
    }
    dc::EndScene(device);
}

void EngineContext::PresentFrame() {
    dc::Present(device);
}
