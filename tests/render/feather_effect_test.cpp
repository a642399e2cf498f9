// The demo's feather script compiled into a container's effect and drawn
// range by range: its technique by the device's pixel shaders, its texture
// roles and its world matrices on screen.
#include "render/feather_fixture.h"

namespace {

constexpr std::uint32_t kBlack = 0xFF000000;

class FeatherTechniqueTest : public FeatherTest, public ::testing::WithParamInterface<bool> {};

// The script's only technique needs pixel shaders 1.4. Without them the
// effect has its parameters and no technique: the feather draws nothing,
// leaves the target as it was and lets go of every texture it took.
TEST_P(FeatherTechniqueTest, TechniqueFollowsPixelShaders) {
    const bool ps14 = GetParam();
    device_testing::Profile profile;
    profile.no_pixel_shaders = !ps14;
    StartRenderer(profile);
    ASSERT_EQ(g_capPs14, ps14 ? 1 : 0);
    MakeFeatherTextures();
    const ULONG colourReferences = References(SlotTexture(0));
    VertexBufferContainer& c = MakeFeather({{-1.0f, 1.0f}}, {{1.0f, 0.0f}});
    EXPECT_EQ(c.CompileEffect(FeatherScript().c_str()), nullptr);
    EXPECT_NE(c.flags & CF_OWN_EFFECT, 0u);
    ASSERT_NE(c.effect, nullptr);
    D3DXHANDLE t0 = c.effect->GetTechniqueByName("T0");
    EXPECT_EQ(t0 != nullptr, ps14);
    if (ps14) {
        EXPECT_EQ(c.effect->GetCurrentTechnique(), t0);
    }
    SetIdentityMatrices(c);

    const device_testing::Rgba8Image before = Frame();
    device_testing::mark(device);
    Render(c);
    EXPECT_EQ(device_testing::draws_since_mark(device), ps14 ? 1u : 0u);
    EXPECT_EQ(Frame().pixels == before.pixels, !ps14);
    EXPECT_EQ(c.heldTextureCount, 0u);
    c.Destroy();
    EXPECT_EQ(References(SlotTexture(0)), colourReferences);
}

INSTANTIATE_TEST_SUITE_P(PixelShaders, FeatherTechniqueTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ps14" : "NoPixelShaders"; });

// A translation in WORLD and WORLD2 moves the feather; its ranges hand the
// effect the colour texture, the normal map and the texture on stage 0.
TEST_F(FeatherTest, WorldMovesItAndRolesBindTheSlots) {
    StartRenderer();
    MakeFeatherTextures();
    VertexBufferContainer& c = MakeFeather({{-1.0f, 0.0f}}, {{0.5f, 0.5f}});
    ASSERT_EQ(c.CompileEffect(FeatherScript().c_str()), nullptr);
    SetIdentityMatrices(c);
    c.SetEffectMatrix("WORLD", Translation(1.0f));
    c.SetEffectMatrix("WORLD2", Translation(1.0f));
    Render(c);
    const device_testing::Rgba8Image frame = Frame();
    EXPECT_EQ(frame.argb(PixelX(-0.5f), 24), kBlack);
    EXPECT_EQ(frame.argb(PixelX(0.5f), 24), 0xFFFFFFFFu);
    EXPECT_EQ(EffectTexture(c, "tex"), SlotTexture(0));
    EXPECT_EQ(EffectTexture(c, "bump"), SlotTexture(1));
    EXPECT_EQ(EffectTexture(c, "env"), SlotTexture(2));
    EXPECT_EQ(c.heldTextureCount, 0u);
    const ULONG references = References(SlotTexture(1));
    Render(c);
    EXPECT_EQ(References(SlotTexture(1)), references);
}

}  // namespace
