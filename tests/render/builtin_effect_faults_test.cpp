// The faults the built-in effect paths guard against: an environment pair made
// only in half keeps its first effect, a refused creation ends the call at
// once and the next call tries again, a view that cannot be inverted puts the
// camera at the origin, and a two-texture effect whose technique search fails
// is let go. The fixture's leak check closes each case.
#include "render/builtin_effect_fixture.h"

namespace {

constexpr std::uint32_t kLit = CF_NORMAL | CF_TEX0 | CF_ENV_MAP;

// With the second creation refused the first call makes FX_ENV_ONE_LIGHT and
// draws nothing; the next makes FX_ENV_TWO_LIGHTS alone.
TEST_F(BuiltinEffectTest, HalfMadeEnvironmentPairKeepsItsFirstEffect) {
    StartRenderer();
    VertexBufferContainer& c = MakeFlatQuad(kLit, {});
    device_testing::fail_effect_creation(2);
    device_testing::mark(device);
    Render(c);
    EXPECT_EQ(device_testing::draws_since_mark(device), 0u);
    ID3DXEffect* first = Effect(FX_ENV_ONE_LIGHT);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Effect(FX_ENV_TWO_LIGHTS), nullptr);
    EXPECT_EQ(engine->envEffectsCreated, 0);

    Render(c);
    EXPECT_EQ(device_testing::draws_since_mark(device), 1u);
    EXPECT_EQ(Effect(FX_ENV_ONE_LIGHT), first);
    EXPECT_NE(Effect(FX_ENV_TWO_LIGHTS), nullptr);
    EXPECT_EQ(engine->envEffectsCreated, 1);
}

// A refused creation ends the call where it is: no range is drawn and the
// stage 1 states set before the call stay. The next call draws both ranges.
TEST_F(BuiltinEffectTest, RefusedCreationEndsTheCallBeforeAnyRange) {
    StartRenderer();
    MakeSolidTexture(1, 0xFFFFFFFF);
    VertexBufferContainer& c = MakeQuads(kLit, {{-1, 0}, {0, 1}});
    AddRange(c, 0, 0, 1);
    AddRange(c, 1, 0, 1);
    device_testing::fail_effect_creation(1);
    DisturbStages();
    device_testing::mark(device);
    Render(c);
    EXPECT_EQ(device_testing::draws_since_mark(device), 0u);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_FALSE(StagesReset());

    Render(c);
    EXPECT_EQ(device_testing::draws_since_mark(device), 2u);
    EXPECT_TRUE(StagesReset());
}

// posCamera comes from the inverse of the view; a view without one gives the
// origin, not what an earlier draw left.
TEST_F(BuiltinEffectTest, SingularViewPutsTheCameraAtTheOrigin) {
    StartRenderer();
    VertexBufferContainer& c = MakeFlatQuad(kLit, {});
    SetView(Translation(1, 2, 3));
    Render(c);
    ID3DXEffect* effect = Effect(FX_ENV_TWO_LIGHTS);
    ASSERT_NE(effect, nullptr);
    ExpectVector(effect, "posCamera", {-1, -2, -3, 0});
    D3DMATRIX flat = Translation(1, 2, 3);
    flat._33 = 0.0f;  // every point onto one plane
    SetView(flat);
    Render(c);
    ExpectVector(effect, "posCamera", {0, 0, 0, 0});
}

// Without MODULATE and ADD no two-texture technique can run: the call draws
// nothing, and the effect it made is let go, so the next call makes it and
// searches again instead of drawing a technique nobody checked.
TEST_F(BuiltinEffectTest, FailedTechniqueSearchClearsTheTwoTextureSlot) {
    device_testing::Profile profile;
    profile.removed_texture_ops = D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_ADD;
    StartRenderer(profile);
    MakeSolidTexture(1, 0xFFFFFFFF);
    engine->BindTexture(1);
    engine->BindTextureStage1(1);
    VertexBufferContainer& c = MakeFlatQuad(CF_DIFFUSE | CF_TEX1, {});
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        DisturbStages();
        device_testing::mark(device);
        Render(c);
        EXPECT_EQ(device_testing::draws_since_mark(device), 0u);
        EXPECT_FALSE(StagesReset());
        for (BuiltinEffect slot :
             {FX_BLEND_MOD_MOD, FX_BLEND_MOD_ADD, FX_BLEND_ADD_MOD, FX_BLEND_ADD_ADD})
            EXPECT_EQ(Effect(slot), nullptr) << slot;
    }
    EXPECT_EQ(engine->heldTextures[0], nullptr);
}

}  // namespace
