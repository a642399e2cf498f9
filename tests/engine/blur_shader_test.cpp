// The blur quad's pixel-shader path on the software device: the four taps summed
// by the ps.1.4 shader, in bands for an offset, and against the four-quad path.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine_device_fixture.h"

namespace {

using device_testing::Rgba8Image;

class BlurShaderTest : public EngineDeviceTest {
protected:
    void SetUp() override { ASSERT_EQ(Start(device_testing::Profile{}, true, SS_COUNT_1 + 1, 64, 64), 1); }
    void TearDown() override {
        if (source) source->Release();
        EngineDeviceTest::TearDown();
    }

    // A 64 x 64 opaque grey source: level `inside` where the predicate holds, else `outside`.
    template <class Inside>
    void MakeSource(std::uint8_t inside, std::uint8_t outside, Inside isInside) {
        if (source) source->Release();
        source = nullptr;
        ASSERT_EQ(engine->device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &source, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(source->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 64; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < 64; ++x) {
                const std::uint32_t g = isInside(x, y) ? inside : outside;
                row[x] = 0xFF000000u | g << 16 | g << 8 | g;
            }
        }
        source->UnlockRect(0);
    }

    // Clears the target, draws one additive blur over it and reads it back.
    Rgba8Image Blur(float offset, float color) {
        EXPECT_TRUE(engine->BeginFrame());
        engine->ClearFrame();
        engine->SetState(ST_DEPTH, 0);
        engine->SetState(ST_BLEND, BL_ADD);
        engine->device->SetTexture(0, source);
        engine->DrawBlurQuad(0, 0, 64, 64, offset, color, color, color, 1.0f);
        engine->device->SetTexture(0, nullptr);
        engine->EndFrame();
        return device_testing::read_rgba8(engine->backBuffer);
    }

    static int Green(const Rgba8Image& image, int x, int y) { return static_cast<int>((image.argb(x, y) >> 8) & 0xFF); }

    void UseFourQuadPath() {
        if (engine->blurPixelShader) engine->blurPixelShader->Release();
        engine->blurPixelShader = nullptr;
        engine->blurShaderFailed = 1;
    }

    IDirect3DTexture9* source = nullptr;
};

TEST_F(BlurShaderTest, ZeroOffsetGivesFourTimesTheTexelTimesTheColourSaturated) {
    MakeSource(64, 64, [](int, int) { return true; });
    Rgba8Image image = Blur(0.0f, 0.5f);
    ASSERT_NE(engine->blurPixelShader, nullptr) << "the shader path ran";
    EXPECT_NEAR(Green(image, 32, 32), 4 * 64 * 127 / 255, 1);  // 4 x 64/255 x 127/255
    EXPECT_EQ(image.argb(32, 32) >> 24, 0xFFu);                  // alpha 1 whatever the colour

    MakeSource(128, 128, [](int, int) { return true; });
    image = Blur(0.0f, 1.0f);
    EXPECT_EQ(Green(image, 32, 32), 255);
}

TEST_F(BlurShaderTest, OffsetSplitsAHalfWhiteSourceIntoThreeBands) {
    for (float o : {0.25f, 0.125f}) {
        const float firstEdge = (0.5f - o) / (1 - o) * 64;
        const float secondEdge = 0.5f / (1 - o) * 64;
        for (bool columns : {false, true}) {
            MakeSource(255, 0, [columns](int x, int y) { return (columns ? y : x) < 32; });
            const Rgba8Image image = Blur(o, 0.2f);
            ASSERT_NE(engine->blurPixelShader, nullptr);
            for (int s = 1; s < 63; ++s) {  // the target's edge pixels sample wrapped texels
                if (std::abs(s + 0.5f - firstEdge) < 1.5f || std::abs(s + 0.5f - secondEdge) < 1.5f) continue;
                const int expected = s + 0.5f < firstEdge ? 204 : s + 0.5f < secondEdge ? 102 : 0;
                const int value = columns ? Green(image, 20, s) : Green(image, s, 20);
                EXPECT_NEAR(value, expected, 2) << "offset " << o << (columns ? " row " : " column ") << s;
            }
        }
    }
}

TEST_F(BlurShaderTest, ShaderPathAgreesWithTheFourQuadPath) {
    const float o = 0.125f;
    // Pixels whose four taps all lie at least two texels from an edge of the square
    // (24 to 40) and away from the target's edges: a tap of set k at pixel s reads
    // texel s x (1 - o) + shift_k, with shifts 0 and 64 o.
    auto clear = [o](int s) {
        if (s < 2 || s > 61) return false;
        for (float edge : {24.0f, 40.0f})
            for (float shift : {0.0f, 64 * o})
                if (std::abs(s * (1 - o) + shift - edge) < 2.5f) return false;
        return true;
    };
    const struct {
        const char* name;
        bool square;
    } sources[] = {{"uniform", false}, {"a square in the middle", true}};
    for (const auto& c : sources) {
        const bool square = c.square;
        MakeSource(200, 60, [square](int x, int y) { return !square || (x >= 24 && x < 40 && y >= 24 && y < 40); });
        engine->blurShaderFailed = 0;
        const Rgba8Image shaded = Blur(o, 0.2f);
        ASSERT_NE(engine->blurPixelShader, nullptr);
        UseFourQuadPath();
        const Rgba8Image quads = Blur(o, 0.2f);
        int compared = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if (!clear(x) || !clear(y)) continue;
                ++compared;
                for (int shift : {0, 8, 16}) {
                    const int a = static_cast<int>((shaded.argb(x, y) >> shift) & 0xFF);
                    const int b = static_cast<int>((quads.argb(x, y) >> shift) & 0xFF);
                    ASSERT_NEAR(a, b, 2) << c.name << " at " << x << "," << y;
                }
            }
        EXPECT_GT(compared, 400) << c.name;
    }
}

}  // namespace
