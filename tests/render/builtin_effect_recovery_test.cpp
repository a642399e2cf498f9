// The built-in effects across a device reset: the lost-device recovery (also
// after a refused Reset, whose next try tells the effects of the loss again)
// and a later Init. The effects are kept and draw as before.
#include "render/builtin_effect_fixture.h"

namespace {

constexpr std::uint32_t kLit = CF_NORMAL | CF_TEX0 | CF_ENV_MAP;
constexpr std::uint32_t kTwoSets = CF_DIFFUSE | CF_TEX1;

enum class Reset { Recovery, RecoveryAfterRefusedReset, LaterInit };

const char* Name(Reset reset) {
    switch (reset) {
        case Reset::Recovery:
            return "Recovery";
        case Reset::RecoveryAfterRefusedReset:
            return "RecoveryAfterRefusedReset";
        case Reset::LaterInit:
            return "LaterInit";
    }
    return "";
}
void PrintTo(Reset reset, std::ostream* out) {
    *out << Name(reset);
}

class BuiltinRecoveryTest : public BuiltinEffectTest, public ::testing::WithParamInterface<Reset> {
protected:
    // Resets the device the row's way; true once a frame can be drawn again.
    bool ResetDevice() {
        engine->EndFrame();
        if (GetParam() == Reset::LaterInit) {
            if (engine->Init(64, 48, 0) != 1) return false;
        } else {
            device_testing::lose_device(device);
            device_testing::end_device_loss(device);
            if (GetParam() == Reset::RecoveryAfterRefusedReset) {
                device_testing::fail_next_reset(device);
                if (engine->BeginFrame()) return false;  // the refused try
                if (engine->resetPending == 0) return false;
            }
            if (engine->BeginFrame()) return false;  // the frame of the recovery
        }
        if (engine->resetPending != 0 || !engine->BeginFrame()) return false;
        ApplyTestStates();
        return true;
    }
};

// An environment-mapped quad on the left, a two-texture quad on the right.
TEST_P(BuiltinRecoveryTest, EffectsDrawAsBeforeAfterTheReset) {
    StartRenderer();
    MakeSolidTexture(1, 0xFF406080);
    MakeSolidTexture(2, 0xFF302010);
    VertexBufferContainer& lit = MakeFlatQuad(kLit, {}, -1, 0);
    VertexBufferContainer& two = MakeFlatQuad(kTwoSets, {}, 0, 1);
    auto draw = [&] {
        engine->BindTexture(1);
        engine->BindTextureStage1(2);
        Render(lit);
        Render(two);
        return Frame();
    };
    const device_testing::Rgba8Image before = draw();
    ASSERT_NE(before.argb(PixelX(-0.5f), 24), 0xFF000000u);
    ASSERT_NE(before.argb(PixelX(0.5f), 24), 0xFF000000u);
    ID3DXEffect* effects[kBuiltinEffectCount];
    std::copy(std::begin(engine->builtinEffects), std::end(engine->builtinEffects), effects);

    ASSERT_TRUE(ResetDevice());
    EXPECT_EQ(draw().pixels, before.pixels);
    EXPECT_TRUE(
        std::equal(std::begin(effects), std::end(effects), std::begin(engine->builtinEffects)));
}

// The device state an effect holds is what an open Begin saved. Telling the
// effect of the loss lets go of it, or the surface texture saved with stage 0
// would keep Reset refused: a half-made pair is told as a whole one is.
TEST_P(BuiltinRecoveryTest, EveryMadeEffectIsToldOfTheLoss) {
    StartRenderer();
    VertexBufferContainer& c = MakeFlatQuad(kLit, {});
    device_testing::fail_effect_creation(2);
    Render(c);
    ID3DXEffect* half = Effect(FX_ENV_ONE_LIGHT);
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(engine->envEffectsCreated, 0);
    ASSERT_NE(engine->secondaryTexture[1], nullptr);
    device->SetTexture(0, engine->secondaryTexture[1]);
    UINT passes = 0;
    ASSERT_EQ(half->Begin(&passes, 0), D3D_OK);
    device->SetTexture(0, nullptr);

    EXPECT_TRUE(ResetDevice());
    EXPECT_EQ(half->End(), D3DERR_INVALIDCALL) << "the loss ended the Begin";
    EXPECT_EQ(Effect(FX_ENV_ONE_LIGHT), half);
}

INSTANTIATE_TEST_SUITE_P(Resets, BuiltinRecoveryTest,
                         ::testing::Values(Reset::Recovery, Reset::RecoveryAfterRefusedReset,
                                           Reset::LaterInit),
                         [](const auto& info) { return std::string(Name(info.param)); });

}  // namespace
