// The bump technique choice on the real effects, as a table over the device
// profile and the settings "a", "b", "c" and "J": the technique of each
// effect, the code 7 ranges' effect and the parallax effect.
#include <string>

#include "render/bump_effect_fixture.h"

namespace {

enum class Device { Full, NoPixelShaders, NoDot3, NoSecondStage, OneStage };

device_testing::Profile ProfileOf(Device kind) {
    device_testing::Profile profile;
    profile.no_pixel_shaders = kind != Device::Full && kind != Device::OneStage;
    if (kind == Device::NoDot3 || kind == Device::NoSecondStage)
        profile.removed_texture_ops = D3DTEXOPCAPS_DOTPRODUCT3;
    profile.one_texture_stage = kind == Device::NoSecondStage || kind == Device::OneStage;
    return profile;
}

struct ChoiceRow {
    const char* name;
    Device device;
    std::int32_t a, b, c, j;
    const char* bump;      // FX_BUMP_PS and FX_BUMP_VS_LIGHTS
    const char* parallax;  // FX_BUMP_PARALLAX
};

void PrintTo(const ChoiceRow& row, std::ostream* out) {
    *out << row.name;
}

// clang-format off
const ChoiceRow kRows[] = {
    {"FullDefaults",              Device::Full, 0, 0, 0, 20, "T0", "T0"},
    {"FullVertexLights",          Device::Full, 0, 1, 0, 20, "T0", "T0"},
    {"FullSingleTextureOption",   Device::Full, 2, 0, 0, 20, "T2", "T0"},
    {"FullMultiTextureQuality3",  Device::Full, 1, 0, 3, 20, "T2", "T5"},   // after T4
    {"FullQuality3",              Device::Full, 0, 0, 3, 20, "T0", "T3"},   // after T2
    {"FullQuality2",              Device::Full, 0, 0, 2, 20, "T0", "T2"},   // after T1
    {"FullShadowPass",            Device::Full, 0, 1, 0, 19, "T4", "T7"},   // T7 stays
    {"NoPixelShaders",            Device::NoPixelShaders, 0, 0, 0, 20, "T1", "T4"},
    {"NoPixelShadersQuality3",    Device::NoPixelShaders, 0, 0, 3, 20, "T1", "T4"},
    {"NoDot3",                    Device::NoDot3, 0, 0, 0, 20, "T2", "T5"},
    {"NoSecondStage",             Device::NoSecondStage, 0, 0, 0, 20, "T3", "T6"},
    {"NoSecondStageOption2",      Device::NoSecondStage, 2, 0, 0, 20, "T3", "T6"},
    {"OneStagePixelShaders",      Device::OneStage, 0, 0, 0, 20, "T0", "T0"},
    {"OneStageOption2",           Device::OneStage, 2, 0, 0, 20, "T3", "T0"},
    {"OneStageOption1Quality3",   Device::OneStage, 1, 0, 3, 20, "T3", "T6"},  // T5 needs two
    {"OneStageShadowPass",        Device::OneStage, 0, 0, 0, 19, "T4", "T7"},
};
// clang-format on

class BumpChoiceTableTest : public BumpEffectTest,
                            public ::testing::WithParamInterface<ChoiceRow> {};

TEST_P(BumpChoiceTableTest, ChoosesByProfileAndSettings) {
    const ChoiceRow& row = GetParam();
    StartRenderer(ProfileOf(row.device));
    *engine->settings.GetRef("a") = row.a;
    *engine->settings.GetRef("b") = row.b;
    *engine->settings.GetRef("c") = row.c;
    *engine->settings.GetRef("J") = row.j;
    // Before the effects exist the choice has nothing to choose for.
    engine->ChooseBumpTechniques();
    EXPECT_EQ(engine->activeBumpEffect, nullptr);
    EXPECT_EQ(engine->parallaxEffect, nullptr);

    for (BuiltinEffect slot : {FX_BUMP_VS_LIGHTS, FX_BUMP_PS, FX_BUMP_PARALLAX})
        ASSERT_NE(MakeEffect(slot), nullptr);
    engine->ChooseBumpTechniques();
    EXPECT_TRUE(IsTechnique(Effect(FX_BUMP_PS), row.bump));
    EXPECT_TRUE(IsTechnique(Effect(FX_BUMP_VS_LIGHTS), row.bump));
    EXPECT_TRUE(IsTechnique(Effect(FX_BUMP_PARALLAX), row.parallax));
    EXPECT_EQ(engine->activeBumpEffect, Effect(row.b != 0 ? FX_BUMP_VS_LIGHTS : FX_BUMP_PS));
    EXPECT_EQ(engine->parallaxEffect, Effect(FX_BUMP_PARALLAX));
}

INSTANTIATE_TEST_SUITE_P(Rows, BumpChoiceTableTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
