// An engine with a real software device on a headless window. The engine
// never releases its device (it lives until the process ends), so the fixture
// releases what the engine holds and then checks that nothing else is alive.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/testing/device_testing.h"

class EngineDeviceTest : public ::testing::Test {
protected:
    // A first Init under the profile, with the settings a caller makes first.
    std::int32_t Start(const device_testing::Profile& profile = {}, bool wantStencil = true,
                       std::int32_t surfaceCountCode = SS_COUNT_1 + 1, int w = 64, int h = 48) {
        engine->SetWindow(reinterpret_cast<HWND>(uintptr_t(0x1000)));
        engine->stencilEnabled = wantStencil ? 1 : 0;
        engine->secondaryBaseSize = 32;
        if (surfaceCountCode != 0) engine->SetState(ST_SECONDARY, surfaceCountCode);
        device_testing::set_profile(profile);
        const std::int32_t result = engine->Init(w, h, 0);
        device_testing::reset_profile();
        return result;
    }

    void TearDown() override {
        EngineContext& e = *engine;
        e.SetState(ST_QUAD_BATCH, 0);
        if (e.savedTarget) e.savedTarget->Release();
        if (e.savedDepth) e.savedDepth->Release();
        for (int n = 0; n < kSecondarySurfaceCount; ++n) {
            if (e.secondarySurface[n]) e.secondarySurface[n]->Release();
            if (e.secondaryTexture[n]) e.secondaryTexture[n]->Release();
            if (e.secondaryDepth[n]) e.secondaryDepth[n]->Release();
        }
        for (IDirect3DTexture9* texture : {e.blackTexture, e.whiteTexture})
            if (texture) texture->Release();
        if (e.blurPixelShader) e.blurPixelShader->Release();
        if (e.backBuffer) e.backBuffer->Release();
        if (e.device) {
            EXPECT_EQ(e.device->Release(), 0u);
        }
        if (e.d3d) {
            EXPECT_EQ(e.d3d->Release(), 0u);
        }
        FreeTextureManagers(e);
        g_activeEngine = nullptr;
        g_activeDevice = nullptr;
        EXPECT_EQ(device_testing::live_objects_total(), 0u) << "objects outlived the engine";
    }

    IDirect3DSurface9* CurrentTarget() {
        IDirect3DSurface9* surface = nullptr;
        engine->device->GetRenderTarget(0, &surface);
        if (surface) surface->Release();
        return surface;
    }
    IDirect3DSurface9* CurrentDepth() {
        IDirect3DSurface9* surface = nullptr;
        engine->device->GetDepthStencilSurface(&surface);
        if (surface) surface->Release();
        return surface;
    }
    DWORD RenderState(D3DRENDERSTATETYPE state) {
        DWORD value = 0;
        engine->device->GetRenderState(state, &value);
        return value;
    }

    std::unique_ptr<EngineContext> engine = std::make_unique<EngineContext>();
};
