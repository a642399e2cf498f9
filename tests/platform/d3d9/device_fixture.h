// A device for tests: a Direct3D object of a chosen profile and a windowed
// device on a headless window, released (with a leak check) at the end.
#pragma once

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_api.h"
#include "platform/testing/device_testing.h"

namespace d3d9_test {

// Windowed presentation parameters of the kind the engine uses.
inline D3DPRESENT_PARAMETERS windowed_params(UINT width, UINT height, HWND window,
                                             D3DFORMAT depth = D3DFMT_D24S8) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
    p.AutoDepthStencilFormat = depth;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    return p;
}

// A window handle for devices in tests: a handle no window owns, which the
// window layer treats as a window that was destroyed.
inline HWND test_window() {
    return reinterpret_cast<HWND>(uintptr_t(0x1000));
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { create(device_testing::Profile{}); }

    void create(const device_testing::Profile& profile, D3DFORMAT depth = D3DFMT_D24S8,
                UINT width = 64, UINT height = 48) {
        destroy();
        device_testing::set_profile(profile);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        device_testing::reset_profile();
        ASSERT_NE(d3d, nullptr);
        params = windowed_params(width, height, test_window(), depth);
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, test_window(),
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
    }

    void destroy() {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        device = nullptr;
        d3d = nullptr;
    }

    void TearDown() override {
        destroy();
        EXPECT_EQ(device_testing::live_objects_total(), 0u) << "objects outlived their device";
    }

    IDirect3DSurface9* back_buffer() {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
        surface->Release();  // the device keeps it
        return surface;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

}  // namespace d3d9_test
