// The blur quad on the software device: four diagonal taps summed, through the
// pixel shader and through four additive quads, read back from the target.
#include <algorithm>
#include <cstdlib>

#include "blur_fixture.h"

namespace {

using device_testing::Rgba8Image;

// The first blur makes the shader. The second must keep the same pointer and take one draw, where
// the four-quad path takes four.
TEST_F(BlurQuadTest, ShaderPathIsMadeOnceAndLeavesStagesAsFound) {
    MakeSource(64, 64, [](int, int) { return true; });
    Blur(0.1f, 1.0f, BL_ADD);
    IDirect3DPixelShader9* shader = engine->blurPixelShader;
    ASSERT_NE(shader, nullptr);
    device_testing::mark(engine->device);
    Blur(0.1f, 1.0f, BL_ADD);
    EXPECT_EQ(engine->blurPixelShader, shader);
    EXPECT_EQ(device_testing::draws_since_mark(engine->device), 1u);
    IDirect3DPixelShader9* bound = nullptr;
    engine->device->GetPixelShader(&bound);
    EXPECT_EQ(bound, nullptr);
    // Stage 0 is left out because Blur() unbinds it itself; the other stages must be emptied by
    // the engine's own draw.
    for (DWORD stage = 1; stage <= 3; ++stage) {
        IDirect3DBaseTexture9* texture = nullptr;
        engine->device->GetTexture(stage, &texture);
        EXPECT_EQ(texture, nullptr) << stage;
        DWORD op = 0;
        engine->device->GetTextureStageState(stage, D3DTSS_COLOROP, &op);
        EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_DISABLE)) << stage;
    }
    EXPECT_EQ(engine->heldTextures[0], nullptr);
    // Release() returns the count that remains, so the extra AddRef lets the test read it without
    // freeing the texture.
    source->AddRef();
    EXPECT_EQ(source->Release(), 1u);  // the reference held for the draw was given back
}

TEST_F(BlurQuadTest, FourQuadPathSumsFourTimesTheTexelTimesTheColour) {
    UseFourQuadPath();
    MakeSource(64, 64, [](int, int) { return true; });
    device_testing::mark(engine->device);
    Rgba8Image image = Blur(0.0f, 0.5f, BL_ADD);
    // The target shows only the sum; the draw count proves that the quads made it.
    EXPECT_EQ(device_testing::draws_since_mark(engine->device), 4u);
    // 4 x 64/255 x 127/255, in units of 1/255.
    EXPECT_NEAR(Green(image, 32, 32), 4 * 64 * 127 / 255, 2);

    MakeSource(128, 128, [](int, int) { return true; });
    image = Blur(0.0f, 1.0f, BL_ADD);
    EXPECT_EQ(Green(image, 32, 32), 255);  // saturated
}

TEST_F(BlurQuadTest, OffsetSplitsAHalfWhiteSourceIntoThreeBands) {
    UseFourQuadPath();
    const float o = 0.25f;
    // Along the split axis a tap reads t x (1 - o) or t x (1 - o) + o for target position t from 0
    // to 1. The shifted taps leave the white half first, where t = (0.5 - o) / (1 - o); the
    // unshifted ones leave it where t = 0.5 / (1 - o).
    const float firstEdge = (0.5f - o) / (1 - o) * 64;  // 21.3
    const float secondEdge = 0.5f / (1 - o) * 64;       // 42.7
    for (bool columns : {false, true}) {
        MakeSource(255, 0, [columns](int x, int y) { return (columns ? y : x) < 32; });
        const Rgba8Image image = Blur(o, 0.2f, BL_ADD);
        for (int s = 1; s < 63; ++s) {  // the target's edge pixels sample wrapped texels
            if (std::abs(s + 0.5f - firstEdge) < 1.5f || std::abs(s + 0.5f - secondEdge) < 1.5f)
                continue;  // within a pixel of an edge
            // Four white taps give 4 x 0.2 x 255 = 204, and the two unshifted ones alone give 102.
            const int expected = s + 0.5f < firstEdge ? 204 : s + 0.5f < secondEdge ? 102 : 0;
            const int value = columns ? Green(image, 20, s) : Green(image, s, 20);
            EXPECT_NEAR(value, expected, 2) << (columns ? "row " : "column ") << s;
        }
    }
}

class BlurQuadNoShaderTest : public BlurQuadTest {
protected:
    // Replaces the parent's set-up, so the engine starts once, without pixel shaders, and has to
    // choose the quads by itself.
    void SetUp() override {
        device_testing::Profile profile;
        profile.no_pixel_shaders = true;
        ASSERT_EQ(Start(profile, true, SS_COUNT_1 + 1, 64, 64), 1);
    }
};

TEST_F(BlurQuadNoShaderTest, DrawsFourAdditiveQuads) {
    ASSERT_EQ(g_capPs14, 0);
    MakeSource(64, 64, [](int, int) { return true; });
    device_testing::mark(engine->device);
    const Rgba8Image image = Blur(0.0f, 0.5f, BL_ADD);
    EXPECT_EQ(engine->blurPixelShader, nullptr);
    EXPECT_EQ(device_testing::draws_since_mark(engine->device), 4u);
    EXPECT_NEAR(Green(image, 32, 32), 4 * 64 * 127 / 255, 2);
}

}  // namespace
