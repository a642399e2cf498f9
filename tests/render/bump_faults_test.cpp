// The faults the bump and parallax ranges guard against: a refused FX_BUMP_PS
// leaves the FX_BUMP_VS_LIGHTS made before it, a refused parallax text is
// logged only with the log on, a light index outside the table gives zero,
// and a view that cannot be inverted puts the eye at the origin. The
// fixture's leak check closes each case.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/engine_log.h"
#include "render/bump_effect_fixture.h"

namespace {

namespace fs = std::filesystem;

// With the second creation refused the first code 7 draw makes
// FX_BUMP_VS_LIGHTS alone and draws nothing; the next makes only FX_BUMP_PS.
TEST_F(BumpEffectTest, RefusedPixelBumpEffectKeepsItsPartner) {
    StartRenderer();
    VertexBufferContainer& c = MakeBumpQuad(kCode7Flags, {});
    AddRange(c, 0, 0, 0);
    device_testing::fail_effect_creation(2);
    const RenderOutcome refused = RenderCounted(c);
    EXPECT_EQ(refused.draws, 0u);
    EXPECT_FALSE(refused.reset);
    ID3DXEffect* first = Effect(FX_BUMP_VS_LIGHTS);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Effect(FX_BUMP_PS), nullptr);

    const RenderOutcome made = RenderCounted(c);
    EXPECT_EQ(Effect(FX_BUMP_VS_LIGHTS), first);
    EXPECT_NE(Effect(FX_BUMP_PS), nullptr);
    EXPECT_EQ(made.draws, 1u);
    EXPECT_TRUE(made.reset);
}

// Each case in a fresh directory, since the log goes to the working directory.
class BumpLogTest : public BumpEffectTest {
protected:
    void SetUp() override {
        BumpEffectTest::SetUp();
        previous_ = fs::current_path();
        directory_ = fs::temp_directory_path() / ("bump_log_test_" + std::to_string(getpid()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        fs::current_path(directory_);
    }
    void TearDown() override {
        g_logEnabled = 0;
        fs::current_path(previous_);
        fs::remove_all(directory_);
        BumpEffectTest::TearDown();
    }
    // Everything the log holds, "" when nothing was written.
    std::string LogText() const {
        std::ifstream file(directory_ / "kordo_log.txt");
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // With the log switch as given once the engine is set up, a refused
    // parallax text ends the call; the next call makes and draws it.
    void RefuseTheParallaxTextOnce(bool log) {
        StartRenderer();
        g_logEnabled = log ? 1 : 0;
        VertexBufferContainer& c = MakeBumpQuad(kCode9Flags, {});
        AddRange(c, 0, 0, 0);
        device_testing::fail_effect_creation(1);
        const RenderOutcome refused = RenderCounted(c);
        EXPECT_EQ(refused.draws, 0u);
        EXPECT_FALSE(refused.reset);
        EXPECT_EQ(Effect(FX_BUMP_PARALLAX), nullptr);
        EXPECT_EQ(engine->parallaxEffect, nullptr);
        const RenderOutcome made = RenderCounted(c);
        EXPECT_NE(Effect(FX_BUMP_PARALLAX), nullptr);
        EXPECT_EQ(made.draws, 2u);  // T0's two passes
        EXPECT_TRUE(made.reset);
    }

    fs::path previous_, directory_;
};

TEST_F(BumpLogTest, RefusedParallaxTextIsLoggedWithTheLogOn) {
    RefuseTheParallaxTextOnce(true);
    // The buffer's message keeps its own line end.
    EXPECT_EQ(LogText(), "error\nmemory: error: out of memory\n\n");
}

TEST_F(BumpLogTest, RefusedParallaxTextIsNotLoggedWithTheLogOff) {
    RefuseTheParallaxTextOnce(false);
    EXPECT_EQ(LogText(), "");
    EXPECT_FALSE(fs::exists(directory_ / "kordo_log.txt"));
}

// A light index outside the 1024 slots gives a zero light and no falloff,
// for either code.
TEST_F(BumpEffectTest, LightIndexOutsideTheTableGivesZero) {
    StartRenderer();
    DefinePointLight(0, {1, 2, 3});
    engine->lights[0].falloff = 0.5f;
    *engine->settings.GetRef("b") = 1;
    VertexBufferContainer& code7 = MakeBumpQuad(kCode7Flags, {});
    VertexBufferContainer& code9 = MakeBumpQuad(kCode9Flags, {});
    for (VertexBufferContainer* c : {&code7, &code9}) {
        AddRange(*c, 0, 0, 0);
        c->bumpLightIndex[0] = 0;
        c->bumpLightIndex[1] = kLightSlotCount;
        c->bumpLightIndex[2] = -1;
    }
    code7.bumpLightIndex[2] = 100000;
    Render(code7);
    Render(code9);
    for (BuiltinEffect slot : {FX_BUMP_VS_LIGHTS, FX_BUMP_PARALLAX}) {
        SCOPED_TRACE(slot);
        ID3DXEffect* effect = Effect(slot);
        ASSERT_NE(effect, nullptr);
        ExpectVector(effect, "vecLight1", {1, 2, 3, 0});
        ExpectVector(effect, "vecVar1", {0.5f, 0.5f, 0.5f, 0});
        for (const char* name : {"vecLight2", "vecLight3", "vecVar2", "vecVar3"})
            ExpectVector(effect, name, {0, 0, 0, 0});
    }
}

// "Eye" comes from the inverse of the view; a view without one gives the
// origin, not what an earlier draw left.
TEST_F(BumpEffectTest, SingularViewPutsTheEyeAtTheOrigin) {
    StartRenderer();
    VertexBufferContainer& c = MakeBumpQuad(kCode9Flags, {});
    AddRange(c, 0, 0, 0);
    SetView(Translation(1, 2, 3));
    Render(c);
    ID3DXEffect* effect = Effect(FX_BUMP_PARALLAX);
    ASSERT_NE(effect, nullptr);
    ExpectVector(effect, "Eye", {-1, -2, -3, 0});
    D3DMATRIX flat = Translation(1, 2, 3);
    flat._33 = 0.0f;
    SetView(flat);
    Render(c);
    ExpectVector(effect, "Eye", {0, 0, 0, 0});
}

}  // namespace
