// Frames and the lost-device recovery on the software device: the answers of
// BeginFrame through a loss, refused Resets, surfaces and lights brought back,
// and no object leaked across recoveries.
#include "engine_device_fixture.h"

namespace {

using device_testing::Rgba8Image;

class DeviceFrameTest : public EngineDeviceTest {
protected:
    // Runs one whole frame and returns BeginFrame's answer. A refused frame is neither ended nor
    // presented, so recovery can only happen inside BeginFrame.
    bool Frame() {
        const bool began = engine->BeginFrame();
        if (began) {
            engine->EndFrame();
            engine->PresentFrame();
        }
        return began;
    }

    // Paints off-screen surface n red, so that a later clear shows.
    void PaintSurface(int n) {
        // An ASSERT in a helper leaves only the helper; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(engine->BeginFrame());
        engine->SetState(ST_TARGET, TG_SURFACE_0 + n);
        engine->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
        engine->EndFrame();
    }

    // Light 3 is enabled and light 700 only defined, so a recovery has to restore both the
    // definitions and the on/off state. ExpectLightsOnDevice() checks these same numbers.
    void DefineLights() {
        Vector3 p;
        p.Set(1, 2, 3);
        engine->SetPointLight(3, p, 0.5f, 0.25f, 1.0f, 0.125f, 50.0f);
        engine->EnableLight(3);
        p.Set(0, 0, 4);
        engine->SetDirectionalLight(700, p, 1.0f, 0.5f, 0.0f);  // defined, disabled
    }

    // Asks the device rather than the engine, so it shows what was really applied after a Reset.
    void ExpectLightsOnDevice() {
        D3DLIGHT9 light{};
        ASSERT_EQ(engine->device->GetLight(3, &light), D3D_OK);
        EXPECT_EQ(light.Type, D3DLIGHT_POINT);
        EXPECT_FLOAT_EQ(light.Position.z, 3.0f);
        EXPECT_FLOAT_EQ(light.Diffuse.g, 0.25f);
        EXPECT_FLOAT_EQ(light.Attenuation1, 0.125f);
        EXPECT_FLOAT_EQ(light.Range, 50.0f);
        BOOL enabled = FALSE;
        engine->device->GetLightEnable(3, &enabled);
        EXPECT_TRUE(enabled);
        ASSERT_EQ(engine->device->GetLight(700, &light), D3D_OK);
        EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
        // The direction was given as (0, 0, 4); it reaches the device with length 1.
        EXPECT_FLOAT_EQ(light.Direction.z, 1.0f);
        engine->device->GetLightEnable(700, &enabled);
        EXPECT_FALSE(enabled);
    }

    void ExpectSurfacesCleared() {
        for (int n = 0; n < 2; ++n) {
            ASSERT_NE(engine->secondarySurface[n], nullptr);
            // Samples two opposite corners and masks out alpha, so only the colour has to be
            // black.
            const Rgba8Image image = device_testing::read_rgba8(engine->secondarySurface[n]);
            ASSERT_FALSE(image.pixels.empty());
            EXPECT_EQ(image.argb(0, 0) & 0xFFFFFF, 0u) << n;
            EXPECT_EQ(image.argb(image.width - 1, image.height - 1) & 0xFFFFFF, 0u) << n;
        }
    }
};

// Frames are refused while the device is lost, and once more after the loss ends, because that
// call does the recovery. Only the frame after it draws.
TEST_F(DeviceFrameTest, LossSkipsFramesUntilTheRecoveryFrameHasPassed) {
    ASSERT_EQ(Start(), 1);
    EXPECT_TRUE(Frame());
    device_testing::lose_device(engine->device);
    EXPECT_FALSE(Frame());
    EXPECT_FALSE(Frame());
    device_testing::end_device_loss(engine->device);
    EXPECT_FALSE(Frame());  // the frame of the recovery is not drawn
    EXPECT_TRUE(Frame());
    EXPECT_EQ(engine->device->TestCooperativeLevel(), D3D_OK);
}

TEST_F(DeviceFrameTest, RecoveryBringsSurfacesSamplersAndLightsBack) {
    ASSERT_EQ(Start(), 1);
    DefineLights();
    PaintSurface(0);
    PaintSurface(1);
    // Changes the filter and the light directly on the device, past the engine. Recovery must
    // therefore apply the engine's own values, linear filtering and light 3 on, and not what the
    // device last held.
    engine->device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    engine->device->LightEnable(3, FALSE);

    // Ending the loss at once leaves a device that can be reset, so the very next frame tries the
    // recovery.
    device_testing::lose_device(engine->device);
    device_testing::end_device_loss(engine->device);
    EXPECT_FALSE(Frame());
    EXPECT_TRUE(Frame());
    EXPECT_EQ(engine->secondaryEnabled, 1);
    ExpectSurfacesCleared();
    ExpectLightsOnDevice();
    DWORD filter = 0;
    engine->device->GetSamplerState(1, D3DSAMP_MAGFILTER, &filter);
    EXPECT_EQ(filter, static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(CurrentTarget(), engine->backBuffer);
}

// A refused Reset must leave the engine able to start over: the back buffer and surface pointers
// stay null until a later attempt succeeds.
TEST_F(DeviceFrameTest, ResetRefusedOnceRecoversOnALaterFrame) {
    ASSERT_EQ(Start(), 1);
    device_testing::lose_device(engine->device);
    device_testing::end_device_loss(engine->device);
    device_testing::fail_next_reset(engine->device);
    EXPECT_FALSE(Frame());
    EXPECT_EQ(engine->backBuffer, nullptr);  // nothing made on a device not reset
    EXPECT_EQ(engine->secondaryTexture[0], nullptr);
    EXPECT_FALSE(Frame());  // the whole recovery again, now with success
    EXPECT_NE(engine->backBuffer, nullptr);
    EXPECT_TRUE(Frame());
    ExpectSurfacesCleared();
}

// Here the device is never lost. Init's refused Reset sets resetPending, and that flag alone makes
// the following frames try again: Init is the first try, the two refused frames are the second and
// third.
TEST_F(DeviceFrameTest, ResetRefusedInInitAndInRecoveryRecoversOnTheThirdTry) {
    ASSERT_EQ(Start(), 1);
    DefineLights();
    device_testing::fail_next_reset(engine->device);
    EXPECT_EQ(engine->Init(80, 60, 0), 0);
    EXPECT_EQ(engine->resetPending, 1);
    device_testing::fail_next_reset(engine->device);
    EXPECT_FALSE(Frame());  // pending although the device answers usable
    EXPECT_FALSE(Frame());  // third Reset succeeds
    EXPECT_EQ(engine->resetPending, 0);
    EXPECT_TRUE(Frame());
    D3DSURFACE_DESC desc{};
    engine->backBuffer->GetDesc(&desc);
    // The 80 x 60 size asked for by the failed Init is kept and used by the Reset that finally
    // succeeds.
    EXPECT_EQ(desc.Width, 80u);
    EXPECT_EQ(engine->viewport.Width, 80u);
    ExpectSurfacesCleared();
    ExpectLightsOnDevice();
}

TEST_F(DeviceFrameTest, LaterInitKeepsDefaultResourcesAndReappliesLights) {
    ASSERT_EQ(Start(), 1);
    DefineLights();
    // Both pointers are kept from before the second Init, to show that it resizes the existing
    // device and does not make a new one.
    IDirect3DTexture9* black = engine->blackTexture;
    IDirect3DDevice9* device = engine->device;
    // Switched off on the device only, so finding it on again proves that Init reapplied the
    // lights.
    engine->device->LightEnable(3, FALSE);
    ASSERT_EQ(engine->Init(96, 72, 0), 1);
    EXPECT_EQ(engine->device, device);
    EXPECT_EQ(engine->blackTexture, black);
    EXPECT_EQ(engine->width, 96);
    D3DSURFACE_DESC desc{};
    engine->backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 96u);
    EXPECT_EQ(desc.Height, 72u);
    ExpectLightsOnDevice();
    EXPECT_TRUE(Frame());
}

// Init must notice the loss before it tears anything down, so a failed call leaves the back buffer
// pointer in place.
TEST_F(DeviceFrameTest, LaterInitOnALostDeviceFails) {
    ASSERT_EQ(Start(), 1);
    device_testing::lose_device(engine->device);
    EXPECT_EQ(engine->Init(96, 72, 0), 0);
    EXPECT_NE(engine->backBuffer, nullptr);  // nothing was released
}

// Direct3D 9 refuses a Reset while default-pool resources, such as render-target textures, are
// alive. Surfaces that are off but still allocated must be released too, and they are not made
// again afterwards.
TEST_F(DeviceFrameTest, SwitchedOffSurfacesAreReleasedBeforeReset) {
    ASSERT_EQ(Start(), 1);
    engine->SetState(ST_SECONDARY, SS_OFF);  // the surfaces stay alive
    ASSERT_NE(engine->secondaryTexture[1], nullptr);
    device_testing::lose_device(engine->device);
    device_testing::end_device_loss(engine->device);
    EXPECT_FALSE(Frame());
    EXPECT_TRUE(Frame());
    EXPECT_EQ(engine->secondaryTexture[1], nullptr);
}

// Drawing to a surface keeps the back buffer in savedTarget. A reference still held there would
// block the Reset, so the recovery succeeds only if it has been given up.
TEST_F(DeviceFrameTest, LossWhileOnASurfaceReleasesTheSavedBackBuffer) {
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(engine->BeginFrame());
    engine->SetState(ST_TARGET, TG_SURFACE_0 + 1);
    ASSERT_NE(engine->savedTarget, nullptr);
    device_testing::lose_device(engine->device);
    device_testing::end_device_loss(engine->device);
    engine->EndFrame();  // ends on the back buffer as usual
    EXPECT_FALSE(Frame());
    EXPECT_TRUE(Frame());
    EXPECT_EQ(engine->savedTarget, nullptr);
}

TEST_F(DeviceFrameTest, TenRecoveriesLeakNothing) {
    device_testing::Profile profile;
    profile.vertex_shader_2_0 = true;  // default-pool mode runs the container walkers
    ASSERT_EQ(Start(profile), 1);
    EXPECT_TRUE(Frame());
    // Counted after a full frame, so whatever that frame made belongs to the baseline.
    const size_t alive = device_testing::live_objects_total();
    for (int i = 0; i < 10; ++i) {
        device_testing::lose_device(engine->device);
        device_testing::end_device_loss(engine->device);
        EXPECT_FALSE(Frame());
        EXPECT_TRUE(Frame());
        // Compared after each round, so the failure names the first recovery that left an object
        // too many or too few.
        EXPECT_EQ(device_testing::live_objects_total(), alive) << i;
    }
}

TEST_F(DeviceFrameTest, ClearAsksOnlyForTheBuffersTheTargetHas) {
    ASSERT_EQ(Start(device_testing::Profile{}, true, SS_COUNT_1 + 1), 1);
    ASSERT_EQ(engine->stencilEnabled, 1);
    ASSERT_TRUE(engine->BeginFrame());
    // Fills the target with green and the stencil with 7, so that a clear which did nothing would
    // show.
    engine->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF00FF00, 1.0f, 7);
    engine->ClearFrame();
    const Rgba8Image image = device_testing::read_rgba8(engine->backBuffer);
    EXPECT_EQ(image.argb(3, 3) & 0xFFFFFF, 0u);
    // Kept so that the same surface can be bound again before the frame ends.
    IDirect3DSurface9* depth = CurrentDepth();
    EXPECT_EQ(device_testing::read_stencil(depth)[0], 0);

    // A back buffer without a depth-stencil surface
    // still gets its colour cleared.
    engine->device->SetDepthStencilSurface(nullptr);
    // Direct3D fails a Clear that names a depth or stencil buffer which is not there, and then the
    // colour is not cleared either. ClearFrame must leave those flags out.
    engine->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    engine->ClearFrame();
    EXPECT_EQ(device_testing::read_rgba8(engine->backBuffer).argb(3, 3) & 0xFFFFFF, 0u);
    engine->device->SetDepthStencilSurface(depth);
    engine->EndFrame();
}

TEST_F(DeviceFrameTest, ClearWithoutStencilBitsStillClears) {
    device_testing::Profile profile;
    profile.no_stencil_format = true;
    ASSERT_EQ(Start(profile), 1);
    // Set after Start, so ClearFrame meets a flag that disagrees with the real depth format and
    // has to go by the format.
    engine->stencilEnabled = 1;  // a caller's flag that the depth buffer cannot honour
    ASSERT_TRUE(engine->BeginFrame());
    engine->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    engine->ClearFrame();
    EXPECT_EQ(device_testing::read_rgba8(engine->backBuffer).argb(0, 0) & 0xFFFFFF, 0u);
    engine->EndFrame();
}

}  // namespace
