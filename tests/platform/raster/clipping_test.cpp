#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::near_colour;
using testing::Scene;
using testing::TLVertex;

class Clipping : public ::testing::TestWithParam<SimdForm> {};

struct P {
    float x, y, z;
    uint32_t c;
};

TEST_P(Clipping, TriangleCrossingTheNearPlaneKeepsItsVisiblePart) {
    // Identity transforms: z = 0.5 at the bottom edge, -0.5 at the apex; z < 0 is cut.
    Scene s(16, 16, Format::A8R8G8B8, GetParam());
    s.clear(0);
    s.draw(0x042, std::vector<P>{{-1, -1, .5f, ~0u}, {1, -1, .5f, ~0u}, {-1, 1, -.5f, ~0u}});
    s.pipeline.flush();
    // Clip-space y = 0 (z = 0) is screen row 8: rows 8 .. 15 drawn near the left edge, rows above
    // not.
    EXPECT_NE(s.target->argb_at(1, 12), 0u);
    EXPECT_NE(s.target->argb_at(1, 8), 0u);
    EXPECT_EQ(s.target->argb_at(1, 7), 0u);
    EXPECT_EQ(s.target->argb_at(1, 2), 0u);
}

TEST_P(Clipping, BehindTheEyeAndNonFiniteVerticesDrawNothing) {
    Scene s(16, 16, Format::A8R8G8B8, GetParam());
    s.clear(0);
    // w = z through the projection; every vertex has z < 0.
    s.state.projection = Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}}};
    s.draw(0x042, std::vector<P>{{-1, -1, -1, ~0u}, {1, -1, -2, ~0u}, {0, 1, -1, ~0u}});
    EXPECT_EQ(s.count(0), 256u);
    s.state.projection = kIdentity;
    const float inf = std::numeric_limits<float>::infinity(),
                nan = std::numeric_limits<float>::quiet_NaN();
    s.draw(0x042, std::vector<P>{{-1, -1, .5f, ~0u}, {nan, -1, .5f, ~0u}, {0, 1, .5f, ~0u}});
    s.draw(0x042, std::vector<P>{{-1, -1, .5f, ~0u}, {1, inf, .5f, ~0u}, {0, 1, .5f, ~0u}});
    s.draw(0x144,
           std::vector<TLVertex>{
               {0, 0, 0, 1, ~0u, 0, 0}, {16, 0, 0, -1, ~0u, 0, 0}, {0, 16, 0, 1, ~0u, 0, 0}});
    s.draw(0x144, std::vector<TLVertex>{
                      {0, 0, 0, 1, ~0u, 0, 0}, {16, 0, 0, 0, ~0u, 0, 0}, {0, 16, 0, 1, ~0u, 0, 0}});
    EXPECT_EQ(s.count(0), 256u);
}

TEST_P(Clipping, VerticesFarBeyondTheGuardBand) {
    Scene s(16, 16, Format::A8R8G8B8, GetParam());
    s.clear(0);
    // A million pixels off screen: the visible part is exactly the first four columns.
    s.draw(0x144,
           std::vector<TLVertex>{
               {0, 0, 0, 1, ~0u, 0, 0}, {4, 0, 0, 1, ~0u, 0, 0}, {0, 1e6f, 0, 1, ~0u, 0, 0}});
    EXPECT_EQ(s.count(0xFFFFFFFF), 64u);
    for (uint32_t y = 0; y < 16; ++y) EXPECT_NE(s.target->argb_at(3, y), 0u) << y;
    s.clear(0);
    s.draw(0x144, std::vector<TLVertex>{{-1e6f, -1e6f, 0, 1, ~0u, 0, 0},
                                        {1e6f, -1e6f, 0, 1, ~0u, 0, 0},
                                        {0, 1e6f, 0, 1, ~0u, 0, 0}});
    EXPECT_EQ(s.count(0xFFFFFFFF), 256u);
    s.clear(0);
    s.draw(0x144, std::vector<TLVertex>{{2e6f, 0, 0, 1, ~0u, 0, 0},
                                        {3e6f, 0, 0, 1, ~0u, 0, 0},
                                        {2e6f, 1e6f, 0, 1, ~0u, 0, 0}});
    EXPECT_EQ(s.count(0), 256u);
}

TEST_P(Clipping, AClippedAndAnUnclippedTriangleShareTheirEdgeExactly) {
    // Additive quarter-intensity draws: a pixel drawn twice reads 0x80, one missed 0.
    Scene s(16, 16, Format::A8R8G8B8, GetParam());
    s.state.render_states[rs::AlphaBlendEnable] = 1;
    s.state.render_states[rs::SrcBlend] = blend::One;
    s.state.render_states[rs::DestBlend] = blend::One;
    s.clear(0);
    // The second triangle reaches far past the guard band and is clipped; its edge
    // with the first runs through pixel centres, so the top-left rule alone decides.
    const uint32_t c = 0x00000040;
    s.draw(0x144, std::vector<TLVertex>{
                      {0, 0, 0, 1, c, 0, 0}, {16, 0, 0, 1, c, 0, 0}, {0, 16, 0, 1, c, 0, 0}});
    s.draw(0x144, std::vector<TLVertex>{
                      {16, 0, 0, 1, c, 0, 0}, {0, 16, 0, 1, c, 0, 0}, {1e6f, 1e6f, 0, 1, c, 0, 0}});
    EXPECT_EQ(s.count(c), 256u);
}

TEST_P(Clipping, ViewportMappingWithMinAndMaxZ) {
    Scene s(16, 16, Format::A8R8G8B8, GetParam());
    s.state.viewport = Viewport{4, 8, 8, 4, 0.25f, 0.75f};
    s.state.render_states[rs::ZEnable] = 1;
    s.state.render_states[rs::ZFunc] = cmp::Always;
    s.clear(0, 1.0f);
    // A full clip-space quad at z 0.5 fills the viewport only, at depth .25 + .5 * .5.
    s.draw(
        0x042,
        std::vector<P>{{-1, 1, .5f, ~0u}, {1, 1, .5f, ~0u}, {-1, -1, .5f, ~0u}, {1, -1, .5f, ~0u}},
        prim::TriangleStrip);
    EXPECT_EQ(s.count(0xFFFFFFFF), 32u);
    EXPECT_EQ(s.pixel(4, 8), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(11, 11), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(12, 11), 0u);
    EXPECT_NEAR(s.depth->depth_at(5, 9), 0.5f, 1e-6);
}

class Interpolation : public ::testing::TestWithParam<SimdForm> {};

TEST_P(Interpolation, PerspectiveCorrectCheckerboard) {
    // A floor receding from the viewer: the bottom edge (rhw 1) spans the target, the
    // top edge is four times as far (rhw .25) and a quarter as wide. A 2x2 checker
    // repeated twice each way, point sampled.
    Scene s(32, 32, Format::A8R8G8B8, GetParam());
    s.clear(0);
    testing::bind(s.state, 0,
                  {make_texture(2, 2, {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF})});
    s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
    s.draw(0x144,
           std::vector<TLVertex>{{12, 0, .5f, .25f, ~0u, 0, 0},
                                 {20, 0, .5f, .25f, ~0u, 2, 0},
                                 {0, 32, .5f, 1, ~0u, 0, 2},
                                 {32, 32, .5f, 1, ~0u, 2, 2}},
           prim::TriangleStrip);
    s.pipeline.flush();
    int checked = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            float t = float(y) / 32.0f, fx = float(x);
            if (fx < 12.5f - 12 * t || fx > 19.5f + 12 * t) continue;  // outside the floor
            float rhw = 0.25f + 0.75f * t;                             // 1 / w, linear on screen
            float u = (fx / 16.0f - 0.75f * (1 - t)) / rhw;            // u / w is linear too
            float v = 2.0f * t / rhw;
            float su = u * 2.0f, sv = v * 2.0f;  // texel space
            if (std::fabs(sv - std::round(sv)) < 0.02f || std::fabs(su - std::round(su)) < 0.02f)
                continue;
            bool white = ((int(std::floor(su)) + int(std::floor(sv))) & 1) == 0;
            EXPECT_EQ(s.target->argb_at(x, y), white ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 400);
}

TEST_P(Interpolation, FlatAndGouraudColours) {
    std::vector<TLVertex> v = {{0, 0, 0, 1, 0x80FF0000, 0, 0},
                               {16, 0, 0, 1, 0x4000FF00, 0, 0},
                               {0, 16, 0, 1, 0x000000FF, 0, 0}};
    Scene s(16, 16, Format::A8R8G8B8, GetParam());
    s.clear(0);
    s.state.render_states[rs::ShadeMode] = kShadeFlat;
    s.draw(0x144, v);
    EXPECT_EQ(s.pixel(1, 1), 0x80FF0000u);  // the first vertex's colour, alpha included
    EXPECT_EQ(s.pixel(10, 3), 0x80FF0000u);
    s.state.render_states[rs::ShadeMode] = 2;
    s.draw(0x144, v);
    // At (4, 4): weights 1/2, 1/4, 1/4.
    EXPECT_TRUE(near_colour(s.pixel(4, 4), 0x50804040)) << std::hex << s.pixel(4, 4);
}

TEST_P(Interpolation, WrapTakesTheShortWayRoundTheSeam) {
    // u runs 0.75 -> 1.25 when wrapped (0.75 -> 0.25 without): the middle samples u = 1.0 -> texel
    // 0.
    Scene s(16, 1, Format::A8R8G8B8, GetParam());
    testing::bind(s.state, 0,
                  {make_texture(4, 1, {0xFF000000, 0xFF404040, 0xFF808080, 0xFFC0C0C0})});
    s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
    std::vector<TLVertex> v = {{0, -1, 0, 1, ~0u, .75f, 0},
                               {16, -1, 0, 1, ~0u, .25f, 0},
                               {0, 2, 0, 1, ~0u, .75f, 0},
                               {16, 2, 0, 1, ~0u, .25f, 0}};
    s.draw(0x144, v, prim::TriangleStrip);
    EXPECT_EQ(s.pixel(8, 0), 0xFF808080u);  // u = 0.5 through the middle of 0..1
    s.state.render_states[rs::Wrap0] = 1;
    s.draw(0x144, v, prim::TriangleStrip);
    EXPECT_EQ(s.pixel(8, 0), 0xFF000000u);
}

INSTANTIATE_TEST_SUITE_P(BothSimdForms, Clipping,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));
INSTANTIATE_TEST_SUITE_P(BothSimdForms, Interpolation,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
