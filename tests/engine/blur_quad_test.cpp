// The blur quad on the software device: four diagonal taps summed, through the
// pixel shader and through four additive quads, read back from the target.
#include <algorithm>
#include <cstdlib>

#include "engine_device_fixture.h"

namespace {

using device_testing::Rgba8Image;

class BlurQuadTest : public EngineDeviceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Start(device_testing::Profile{}, true, SS_COUNT_1 + 1, 64, 64), 1);
    }
    void TearDown() override {
        if (source) source->Release();
        EngineDeviceTest::TearDown();
    }

    // A 64 x 64 opaque source, grey level `inside` where the predicate holds
    // and `outside` elsewhere.
    template <class Inside>
    void MakeSource(std::uint8_t inside, std::uint8_t outside, Inside isInside) {
        if (source) source->Release();
        source = nullptr;
        ASSERT_EQ(engine->device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &source, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(source->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 64; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) +
                                                         y * locked.Pitch);
            for (int x = 0; x < 64; ++x) {
                const std::uint32_t g = isInside(x, y) ? inside : outside;
                row[x] = 0xFF000000u | g << 16 | g << 8 | g;
            }
        }
        source->UnlockRect(0);
    }

    // Clears the target, draws one blur over it and reads it back.
    Rgba8Image Blur(float offset, float color, std::int32_t blend) {
        EXPECT_TRUE(engine->BeginFrame());
        engine->ClearFrame();
        engine->SetState(ST_DEPTH, 0);
        engine->SetState(ST_BLEND, blend);
        engine->device->SetTexture(0, source);
        engine->DrawBlurQuad(0, 0, 64, 64, offset, color, color, color, 1.0f);
        engine->device->SetTexture(0, nullptr);
        engine->EndFrame();
        return device_testing::read_rgba8(engine->backBuffer);
    }

    static int Green(const Rgba8Image& image, int x, int y) {
        return static_cast<int>((image.argb(x, y) >> 8) & 0xFF);
    }

    void UseFourQuadPath() {
        if (engine->blurPixelShader) engine->blurPixelShader->Release();
        engine->blurPixelShader = nullptr;
        engine->blurShaderFailed = 1;
    }

    IDirect3DTexture9* source = nullptr;
};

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
    for (DWORD stage = 1; stage <= 3; ++stage) {
        IDirect3DBaseTexture9* texture = nullptr;
        engine->device->GetTexture(stage, &texture);
        EXPECT_EQ(texture, nullptr) << stage;
        DWORD op = 0;
        engine->device->GetTextureStageState(stage, D3DTSS_COLOROP, &op);
        EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_DISABLE)) << stage;
    }
    EXPECT_EQ(engine->heldTextures[0], nullptr);
    source->AddRef();
    EXPECT_EQ(source->Release(), 1u);  // the reference held for the draw was given back
}

TEST_F(BlurQuadTest, FourQuadPathSumsFourTimesTheTexelTimesTheColour) {
    UseFourQuadPath();
    MakeSource(64, 64, [](int, int) { return true; });
    device_testing::mark(engine->device);
    Rgba8Image image = Blur(0.0f, 0.5f, BL_ADD);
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
    const float firstEdge = (0.5f - o) / (1 - o) * 64;  // 21.3
    const float secondEdge = 0.5f / (1 - o) * 64;       // 42.7
    for (bool columns : {false, true}) {
        MakeSource(255, 0, [columns](int x, int y) { return (columns ? y : x) < 32; });
        const Rgba8Image image = Blur(o, 0.2f, BL_ADD);
        for (int s = 1; s < 63; ++s) {  // the target's edge pixels sample wrapped texels
            if (std::abs(s + 0.5f - firstEdge) < 1.5f || std::abs(s + 0.5f - secondEdge) < 1.5f)
                continue;  // within a pixel of an edge
            const int expected = s + 0.5f < firstEdge ? 204 : s + 0.5f < secondEdge ? 102 : 0;
            const int value = columns ? Green(image, 20, s) : Green(image, s, 20);
            EXPECT_NEAR(value, expected, 2) << (columns ? "row " : "column ") << s;
        }
    }
}

class BlurQuadNoShaderTest : public BlurQuadTest {
protected:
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
