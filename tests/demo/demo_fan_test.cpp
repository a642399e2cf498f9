// The fan and its glow on the real device, judged by bounds and relations: where
// the feathers may lie on the screen, how the spread opens them, and what the
// glow adds. These need the compiled feather effect.
#include <algorithm>
#include <cmath>

#include "demo_run.h"
#include "model/mesh.h"
#include "model/model_scene.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kCentreX = kWidth / 2.0f;
constexpr float kCentreY = kHeight / 2.0f;
constexpr int kSectors = 16;

// The largest distance of a vertex of the feather mesh from the model's origin.
float LargestVertexDistance(const DemoLoopState& state) {
    const Mesh& mesh = *state.scene->nodes.head->value.mesh;
    float largest = 0.0f;
    for (int i = 0; i < mesh.vertexCount; ++i)
        largest = std::max(largest, mesh.vertices[i].position.Length());
    return largest;
}

struct Coverage {
    std::size_t pixels = 0;
    float farthest = 0.0f;  // from the centre, in pixels
    float nearest = 1e9f;
    int sectors = 0;  // of kSectors about the centre that hold a changed pixel
};

Coverage ChangedPixels(const Frame& frame, const Frame& background) {
    Coverage coverage;
    bool sector[kSectors] = {};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (frame.At(x, y) == background.At(x, y)) continue;
            const float dx = float(x) - kCentreX, dy = float(y) - kCentreY;
            const float r = std::sqrt(dx * dx + dy * dy);
            ++coverage.pixels;
            coverage.farthest = std::max(coverage.farthest, r);
            coverage.nearest = std::min(coverage.nearest, r);
            const float turn = (std::atan2(dy, dx) + kPi) / (2.0f * kPi);
            sector[std::min(kSectors - 1, int(turn * kSectors))] = true;
        }
    for (bool covered : sector) coverage.sectors += covered ? 1 : 0;
    return coverage;
}

int Channel(std::uint32_t pixel, int shift) {
    return int(pixel >> shift) & 0xFF;
}

}  // namespace

// Without off-screen surfaces (so without glow), at distance 20: the feathers
// lie within the projection of the largest scaled feather about the origin,
// reach the centre, and cover more directions at spread 2.0 than at 0.2.
TEST(DemoFanTest, FeathersLieAboutTheCentreAndOpenWithTheSpread) {
    device_testing::Profile profile;
    profile.no_render_target_textures = true;
    DemoRun run;
    ASSERT_TRUE(run.Start(profile));
    ASSERT_NE(run.state.container->effect, nullptr) << "the feather effect did not compile";
    const Frame background = BackgroundAlone(run);
    const float extent = 4.5f * LargestVertexDistance(run.state);
    ASSERT_LT(extent, 20.0f);
    const float bound = 768.0f * extent / (20.0f - extent) + 2.0f;
    int sectors[2] = {};
    const float spreads[2] = {0.2f, 2.0f};
    for (int i = 0; i < 2; ++i) {
        run.state.spread = spreads[i];
        run.state.spreadSpeed = 0.0f;
        run.state.cameraDistance = 20.0f;
        run.Pass();
        const Coverage coverage = ChangedPixels(run.LastFrame(), background);
        SCOPED_TRACE(spreads[i]);
        EXPECT_GT(coverage.pixels, 0u);
        EXPECT_LE(coverage.farthest, bound);
        EXPECT_LE(coverage.nearest, 20.0f);
        sectors[i] = coverage.sectors;
    }
    EXPECT_GT(sectors[1], sectors[0]);
}

// The glow only adds: it is never darker than the same frame without
// surfaces, leaves pixels far from the unscaled fan alone, and brightens the
// middle of the fan.
TEST(DemoGlowTest, AddsLightNearTheFanAndNothingFarFromIt) {
    DemoRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_NE(run.state.container->effect, nullptr) << "the feather effect did not compile";
    ASSERT_NE(g_engine.secondaryEnabled, 0);
    run.RunThrough(3);
    const DemoLoopState record = run.state;
    run.Pass();
    const Frame glowing = run.LastFrame();
    // The unscaled fan as drawn into surface 1, which spans the whole screen.
    const device_testing::Rgba8Image source =
        device_testing::read_rgba8(g_engine.secondarySurface[1]);
    ASSERT_GT(source.width, 0u);
    run.state = record;
    g_engine.secondaryEnabled = 0;
    run.Pass();
    g_engine.secondaryEnabled = 1;
    const Frame plain = run.LastFrame();

    std::vector<std::pair<float, float>> footprint;  // screen positions of the unscaled fan
    for (UINT y = 0; y < source.height; ++y)
        for (UINT x = 0; x < source.width; ++x)
            if ((source.argb(x, y) & 0xFFFFFF) != 0)
                footprint.emplace_back((float(x) + 0.5f) * kWidth / float(source.width),
                                       (float(y) + 0.5f) * kHeight / float(source.height));
    ASSERT_FALSE(footprint.empty());
    const float farAway = 0.15f * std::sqrt(float(kWidth * kWidth + kHeight * kHeight));

    // Whole 8 x 8 blocks are judged far when their centre lies beyond the
    // distance plus half the block's diagonal.
    constexpr int kBlock = 8;
    std::size_t darker = 0, changedFarAway = 0, farPixels = 0;
    for (int by = 0; by < kHeight / kBlock; ++by)
        for (int bx = 0; bx < kWidth / kBlock; ++bx) {
            const float cx = (float(bx) + 0.5f) * kBlock, cy = (float(by) + 0.5f) * kBlock;
            float nearest = 1e9f;
            for (const auto& [fx, fy] : footprint)
                nearest = std::min(nearest, (fx - cx) * (fx - cx) + (fy - cy) * (fy - cy));
            const bool far = std::sqrt(nearest) > farAway + kBlock * 0.71f;
            for (int y = by * kBlock; y < (by + 1) * kBlock; ++y)
                for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
                    const std::uint32_t g = glowing.At(x, y), p = plain.At(x, y);
                    for (int shift : {0, 8, 16})
                        if (Channel(g, shift) < Channel(p, shift)) ++darker;
                    if (far) {
                        ++farPixels;
                        if (g != p) ++changedFarAway;
                    }
                }
        }
    EXPECT_EQ(darker, 0u);
    EXPECT_GT(farPixels, 0u);
    EXPECT_EQ(changedFarAway, 0u);

    bool brighterNearCentre = false;
    for (int y = int(kCentreY) - 20; y <= int(kCentreY) + 20 && !brighterNearCentre; ++y)
        for (int x = int(kCentreX) - 20; x <= int(kCentreX) + 20; ++x) {
            const float dx = float(x) - kCentreX, dy = float(y) - kCentreY;
            if (dx * dx + dy * dy > 400.0f) continue;
            const std::uint32_t g = glowing.At(x, y), p = plain.At(x, y);
            for (int shift : {0, 8, 16})
                if (Channel(p, shift) < 255 && Channel(g, shift) > Channel(p, shift))
                    brighterNearCentre = true;
        }
    EXPECT_TRUE(brighterNearCentre);
}
