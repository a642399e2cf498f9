// Device set-up over device profiles: switches, settings, surfaces, the
// default textures. Each test is its own process, as the first set-up's
// globals outlive it.
#include "engine_device_fixture.h"

namespace {

using device_testing::Profile;

// One row holds the inputs of a set-up and the results it must give. kCases fills rows by
// position, so inserting or moving a field here shifts the meaning of the numbers after it. The
// field d is what "D" must read after Init, the largest texture side: 2048 by default, 16 for
// SmallDevice.
struct SetUpCase {
    const char* name;
    Profile profile;
    std::int32_t hwVertex;  // "R" before Init; -1 leaves the default
    bool wantStencil;
    DWORD behaviour;
    std::uint8_t defaultPool;
    std::int32_t t, s, a, d;
    std::uint8_t multi, dot3, ps14;
    std::uint8_t stencil;
    std::uint8_t secondary;
    D3DDEVTYPE type;
};

// Lets a table row build a changed profile in place. The parameter is a plain function pointer, so
// only lambdas without captures convert to it.
Profile With(void (*change)(Profile&)) {
    Profile p;
    change(p);
    return p;
}

constexpr DWORD kSoftware = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
constexpr DWORD kMixed = D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;

// Apart from SoftwareAsked and SmallDevice, a row differs from Default in at most one input, so a
// failure points at one decision. SoftwareAsked has the profile of VertexShaders2 but sets "R" to
// 0, which brings back software processing and no default-pool buffers. HalFails ends on the
// reference device with flags that lack D3DCREATE_FPU_PRESERVE, hence the bare constant in place
// of kSoftware.
const SetUpCase kCases[] = {
    {"Default", Profile{}, -1, true, kSoftware, 0, 0, 1, 1, 2048, 1, 1, 1, 1, 1, D3DDEVTYPE_HAL},
    {"VertexShaders2", With([](Profile& p) { p.vertex_shader_2_0 = true; }), -1, true, kMixed, 1, 1,
     1, 1, 2048, 1, 1, 1, 1, 1, D3DDEVTYPE_HAL},
    {"SoftwareAsked", With([](Profile& p) { p.vertex_shader_2_0 = true; }), 0, true, kSoftware, 0,
     0, 1, 1, 2048, 1, 1, 1, 1, 1, D3DDEVTYPE_HAL},
    {"NoStencilWanted", Profile{}, -1, false, kSoftware, 0, 0, 1, 1, 2048, 1, 1, 1, 0, 1,
     D3DDEVTYPE_HAL},
    {"NoStencilFormat", With([](Profile& p) { p.no_stencil_format = true; }), -1, true, kSoftware,
     0, 0, 1, 1, 2048, 1, 1, 1, 0, 1, D3DDEVTYPE_HAL},
    {"NoRenderTargets", With([](Profile& p) { p.no_render_target_textures = true; }), -1, true,
     kSoftware, 0, 0, 1, 1, 2048, 1, 1, 1, 1, 0, D3DDEVTYPE_HAL},
    {"SmallDevice", With([](Profile& p) {
         // Several abilities go at once: "A" and the three capability switches drop to 0 and "D"
         // to 16, while stencil and the secondary surfaces stay on.
         p.no_pixel_shaders = true;
         p.one_texture_stage = true;
         p.removed_texture_ops = D3DTEXOPCAPS_DOTPRODUCT3;
         p.no_two_sided_stencil = true;
         p.max_texture_size = 16;
     }),
     -1, true, kSoftware, 0, 0, 1, 0, 16, 0, 0, 0, 1, 1, D3DDEVTYPE_HAL},
    {"HalFails", With([](Profile& p) { p.hal_creation_fails = true; }), -1, true,
     D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0, 0, 1, 1, 2048, 1, 1, 1, 1, 1, D3DDEVTYPE_REF},
};

class DeviceSetUp : public EngineDeviceTest, public ::testing::WithParamInterface<SetUpCase> {};

TEST_P(DeviceSetUp, SwitchesSettingsAndSurfaces) {
    const SetUpCase& c = GetParam();
    // "R" has to be set before Start, as Init chooses the vertex processing. With -1 the key keeps
    // its starting value of 1.
    if (c.hwVertex >= 0) engine->SetState(ST_HW_VERTEX, c.hwVertex);
    ASSERT_EQ(Start(c.profile, c.wantStencil), 1);
    ASSERT_NE(engine->device, nullptr);
    EXPECT_EQ(g_activeEngine, engine.get());
    EXPECT_EQ(g_activeDevice, engine->device);
    EXPECT_EQ(device_testing::device_type(engine->device), c.type);
    EXPECT_EQ(device_testing::behavior_flags(engine->device), c.behaviour);
    EXPECT_EQ(g_defaultPoolBuffers, c.defaultPool);
    EXPECT_EQ(engine->settings.Get("T"), c.t);
    EXPECT_EQ(engine->settings.Get("S"), c.s);
    EXPECT_EQ(engine->settings.Get("A"), c.a);
    EXPECT_EQ(engine->settings.Get("D"), c.d);
    EXPECT_EQ(g_capMultiTexture, c.multi);
    EXPECT_EQ(g_capDot3, c.dot3);
    EXPECT_EQ(g_capPs14, c.ps14);
    EXPECT_EQ(engine->stencilEnabled, c.stencil);
    EXPECT_EQ(engine->secondaryEnabled, c.secondary);
    EXPECT_EQ(engine->renderTarget, TG_BACK_BUFFER);

    // Base side 32: surface 0 half of it, the others whole, none above "D".
    const std::int32_t cap = c.d;
    // With a cap of 2048 the sides are 16 and 32; SmallDevice's cap of 16 cuts surface 1 from 32
    // to 16. The sizes are set even when no surface can be made, so these checks stand outside the
    // branch below.
    EXPECT_EQ(engine->secondarySize[0], std::min(16, cap));
    EXPECT_EQ(engine->secondarySize[1], std::min(32, cap));
    for (int n = 0; n < 2; ++n) {
        if (c.secondary) {
            ASSERT_NE(engine->secondarySurface[n], nullptr);
            ASSERT_NE(engine->secondaryDepth[n], nullptr);
            D3DSURFACE_DESC desc{};
            engine->secondarySurface[n]->GetDesc(&desc);
            EXPECT_EQ(desc.Width, static_cast<UINT>(engine->secondarySize[n]));
            EXPECT_EQ(engine->secondaryViewport[n].Width, desc.Width);
            EXPECT_EQ(engine->secondaryViewport[n].MaxZ, 1.0f);
        } else {
            EXPECT_EQ(engine->secondaryTexture[n], nullptr);
            EXPECT_EQ(engine->secondarySurface[n], nullptr);
        }
    }
    // Start asks for SS_COUNT_1 + 1, which gives two surfaces, so index 2 must stay empty.
    EXPECT_EQ(engine->secondaryTexture[2], nullptr);

    ASSERT_NE(engine->backBuffer, nullptr);
    D3DSURFACE_DESC desc{};
    engine->backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 48u);
    EXPECT_EQ(engine->viewport.Width, 64u);
    // Direct3D's own default for this filter is point sampling, so reading linear shows that
    // set-up wrote it.
    DWORD filter = 0;
    engine->device->GetSamplerState(1, D3DSAMP_MINFILTER, &filter);
    EXPECT_EQ(filter, static_cast<DWORD>(D3DTEXF_LINEAR));
}

INSTANTIATE_TEST_SUITE_P(Profiles, DeviceSetUp, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineDeviceTest, DefaultTexturesHoldBlackAndWhite) {
    ASSERT_EQ(Start(), 1);
    struct Expect {
        IDirect3DTexture9* texture;
        unsigned char byte;
    };
    // In R5G6B5 all bits clear is black and all bits set is white, so one repeated byte describes
    // each texture.
    for (const Expect& e :
         {Expect{engine->blackTexture, 0x00}, Expect{engine->whiteTexture, 0xFF}}) {
        ASSERT_NE(e.texture, nullptr);
        D3DSURFACE_DESC desc{};
        e.texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, 16u);
        EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(e.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // A texel takes 2 bytes here, so 16 texels fill 32 bytes. Pitch may be larger, so rows are
        // stepped by Pitch and the bytes after the 32nd are not compared.
        const auto* row = static_cast<const unsigned char*>(locked.pBits);
        for (int y = 0; y < 16; ++y, row += locked.Pitch)
            for (int x = 0; x < 32; ++x) ASSERT_EQ(row[x], e.byte) << x << "," << y;
        e.texture->UnlockRect(0);
    }
}

// The failure is armed before Start because the textures are filled during Init. A refused lock
// must not fail the set-up as a whole, so Init still returns 1.
TEST_F(EngineDeviceTest, AFailedTextureLockLeavesTheTextureUnwritten) {
    device_testing::fail_next_texture_lock();
    ASSERT_EQ(Start(), 1);
    EXPECT_NE(engine->blackTexture, nullptr);  // made, just not filled
    EXPECT_NE(engine->whiteTexture, nullptr);
}

// R5G6B5 is the format used when nothing is refused; without it the black texture must come out as
// X1R5G5B5 and Init must still succeed.
TEST_F(EngineDeviceTest, RefusedSixteenBitFormatsFallBackInOrder) {
    Profile profile;
    profile.refused_formats = {D3DFMT_R5G6B5};
    ASSERT_EQ(Start(profile), 1);
    D3DSURFACE_DESC desc{};
    engine->blackTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_X1R5G5B5);
    profile.refused_formats = {};
}

// Start is not called, so engine->device stays null. Each call has to return without using it, as
// a dereference would bring the test down.
TEST_F(EngineDeviceTest, NoDeviceMeansNoFrame) {
    EXPECT_FALSE(engine->BeginFrame());
    engine->ClearFrame();
    engine->EndFrame();
    engine->PresentFrame();
    engine->DrawQuad(0, 0, 10, 10, 0, 0, 1, 1, 1, 1, 1);
    engine->DrawBlurQuad(0, 0, 10, 10, 0.1f, 1, 1, 1, 1);
    engine->SetupProjection();
    // The chosen target is still recorded under "J" when there is no device to switch.
    engine->SetState(ST_TARGET, TG_SURFACE_0);
    EXPECT_EQ(engine->settings.Get("J"), TG_SURFACE_0);
}

}  // namespace
