// Device loss and Reset: the states in order, what blocks a Reset, what a Reset
// restores, and what survives it.
#include "device_fixture.h"

namespace d3d9_test {
namespace {

using Life = DeviceTest;

// Takes one device through its states in order: usable, lost, loss ended but not reset, usable
// again. The two device_testing calls start and end the loss, and TestCooperativeLevel reports
// where the device stands after each step.
TEST_F(Life, LostThenNotResetThenUsable) {
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    device_testing::lose_device(device);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&params), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);  // still lost

    // Drawing calls succeed and do nothing.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // primitives_since_mark counts from here, so the zero expected below concerns just this
    // scene's draw.
    device_testing::mark(device);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    // Each vertex is x, y, z, rhw: four floats, hence the stride of 16. The fan of four vertices
    // makes two triangles over the top-left 8x8 pixels, which include the pixel read back at (0,
    // 0).
    const float quad[4][4] = {{0, 0, 0, 1}, {8, 0, 0, 1}, {8, 8, 0, 1}, {0, 8, 0, 1}};
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 16), D3D_OK);
    EXPECT_EQ(device_testing::primitives_since_mark(device), 0u);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The Clear above asked for white, so opaque black shows that it did not reach the back
    // buffer.
    EXPECT_EQ(device_testing::read_rgba8(back_buffer()).argb(0, 0), 0xFF000000u);

    // The end of the loss does not make the device usable: Present goes on failing with
    // D3DERR_DEVICELOST until a Reset succeeds.
    device_testing::end_device_loss(device);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// The first Reset is refused with both the texture and the back buffer held, the second with the
// texture alone. The device was never lost here; the refused Reset by itself makes it not reset
// and stops Present.
TEST_F(Life, ResetWaitsForEveryDefaultPoolReference) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    // GetBackBuffer hands out a reference, which counts against Reset until it is released.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);

    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(),
              D3DERR_DEVICENOTRESET);  // a refused Reset leaves it not reset
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    back->Release();
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);  // the texture is still held

    // Released but bound to a stage: no longer blocks, and Reset frees it.
    ASSERT_EQ(device->SetTexture(3, target), D3D_OK);
    // This gives up the test's own reference. The binding to stage 3 keeps the texture alive, so
    // the live count below is still three.
    target->Release();
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_DEFAULT),
              3u);  // texture, back buffer, depth buffer
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // Reset cleared stage 3 and with it the texture's last reference, which leaves the back buffer
    // and the depth buffer.
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_DEFAULT), 2u);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device->GetTexture(3, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
}

// The injected failure applies to one call: the same Reset with the same parameters succeeds at
// the end of the test.
TEST_F(Life, AnInjectedResetFailureLeavesTheDeviceNotReset) {
    device_testing::fail_next_reset(device, D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->Reset(&params), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device_testing::read_rgba8(back_buffer()).argb(0, 0), 0xFF000000u);  // nothing drawn
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

// Moves many kinds of state away from their defaults, resets to a new size and reads them back.
// The managed texture is held throughout, because references outside the default pool do not block
// a Reset.
TEST_F(Life, ResetRestoresDefaultsAndKeepsManagedContents) {
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(
        device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Index 1 is texel (1, 0). It lies in the first row, so the pitch does not matter.
    static_cast<uint32_t*>(locked.pBits)[1] = 0x80FF8040;
    managed->UnlockRect(0);

    ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD), D3D_OK);
    ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, managed), D3D_OK);
    D3DMATRIX scale{};
    scale._11 = scale._22 = scale._33 = 2.0f;
    scale._44 = 1.0f;
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &scale), D3D_OK);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    ASSERT_EQ(device->SetLight(5, &light), D3D_OK);
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);
    // Differs from the full target in both origin and size, so a viewport that survived the Reset
    // would show in the checks below.
    D3DVIEWPORT9 small{1, 1, 8, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&small), D3D_OK);

    params.BackBufferWidth = 40;
    params.BackBufferHeight = 30;
    ASSERT_EQ(device->Reset(&params), D3D_OK);

    DWORD value = 0;
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, DWORD(TRUE));
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CCW));
    // Not set above. Direct3D 9 starts it as D3DZB_TRUE when the device has an automatic depth
    // buffer.
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, DWORD(D3DZB_TRUE));
    // The default for stages above 0 is D3DTOP_DISABLE; stage 0 starts as D3DTOP_MODULATE.
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
    device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
    D3DMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(world._11, 1.0f);
    EXPECT_EQ(device->GetLight(5, &light), D3DERR_INVALIDCALL);  // lights are forgotten
    device->GetFVF(&value);
    EXPECT_EQ(value, 0u);
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    // The viewport covers the whole of the new 40x30 back buffer, not the old size and not the 8x8
    // area set before.
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Width, 40u);
    EXPECT_EQ(viewport.Height, 30u);
    D3DSURFACE_DESC desc;
    back_buffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 40u);

    // Reset unbound the texture from stage 0, but the test's reference kept it alive with its
    // contents.
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[1], 0x80FF8040u);
    managed->UnlockRect(0);
    managed->Release();
}

// The excessive back buffer count goes into a copy, so params stays valid for the Reset that
// recovers the device. A null pointer is refused with the same error, and neither failure prevents
// that recovery.
TEST_F(Life, AResetWithBadParametersFailsAndLeavesTheDeviceNotReset) {
    D3DPRESENT_PARAMETERS bad = params;
    bad.BackBufferCount = 9;
    EXPECT_EQ(device->Reset(&bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
}

// The refused inner BeginScene leaves the outer scene open, so a single EndScene still closes it.
TEST_F(Life, ScenesDoNotNest) {
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
}

}  // namespace
}  // namespace d3d9_test
