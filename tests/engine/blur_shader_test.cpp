// The blur quad's pixel-shader path on the software device: the four taps summed
// by the ps.1.4 shader, in bands for an offset, and against the four-quad path.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "blur_fixture.h"

namespace {

using device_testing::Rgba8Image;

using BlurShaderTest = BlurQuadTest;

TEST_F(BlurShaderTest, ZeroOffsetGivesFourTimesTheTexelTimesTheColourSaturated) {
    MakeSource(64, 64, [](int, int) { return true; });
    Rgba8Image image = Blur(0.0f, 0.5f);
    ASSERT_NE(engine->blurPixelShader, nullptr) << "the shader path ran";
    EXPECT_NEAR(Green(image, 32, 32), 4 * 64 * 127 / 255, 1);  // 4 x 64/255 x 127/255
    EXPECT_EQ(image.argb(32, 32) >> 24, 0xFFu);                // alpha 1 whatever the colour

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
                if (std::abs(s + 0.5f - firstEdge) < 1.5f || std::abs(s + 0.5f - secondEdge) < 1.5f)
                    continue;
                const int expected = s + 0.5f < firstEdge ? 204 : s + 0.5f < secondEdge ? 102 : 0;
                const int value = columns ? Green(image, 20, s) : Green(image, s, 20);
                EXPECT_NEAR(value, expected, 2)
                    << "offset " << o << (columns ? " row " : " column ") << s;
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
        MakeSource(200, 60, [square](int x, int y) {
            return !square || (x >= 24 && x < 40 && y >= 24 && y < 40);
        });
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
