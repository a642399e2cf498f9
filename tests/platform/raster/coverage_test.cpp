/*
 * Draws small triangles, quads and fans of known geometry and reads the target back to see which
 * pixels they own. Each test clears a scene of its own, sets its render states, records draws and
 * then looks at pixels; direct reads of s.target follow a flush, because a draw is recorded before
 * it is rendered. Where triangles share edges, additive blending onto zero turns each pixel's
 * value into a count of the triangles that wrote it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::Scene;
using testing::TLVertex;

class Coverage : public ::testing::TestWithParam<SimdForm> {};

TEST_P(Coverage, QuadFromOriginToSizeCoversExactlyItsPixels) {
    Scene s(16, 12, Format::A8R8G8B8, GetParam());
    s.clear(0xFF000000);
    s.quad(0, 0, 16, 12, 0xFFFFFFFF);
    EXPECT_EQ(s.count(0xFFFFFFFF), 16u * 12u);
    s.clear(0xFF000000);
    s.quad(2, 3, 7, 5, 0xFFFFFFFF);  // pixel centres on integers: x 2..6, y 3..4
    EXPECT_EQ(s.count(0xFFFFFFFF), 10u);
    EXPECT_EQ(s.pixel(2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(6, 4), 0xFFFFFFFFu);
    // Column 7 and row 5 are the quad's right and bottom edges, which run through these centres
    // and are left out.
    EXPECT_EQ(s.pixel(7, 4), 0xFF000000u);
    EXPECT_EQ(s.pixel(2, 5), 0xFF000000u);
}

TEST_P(Coverage, FanAroundAPointDrawsEveryPixelOnce) {
    // Additive blending of 1/255 per triangle: a pixel drawn twice would read 2.
    Scene s(32, 32, Format::A8R8G8B8, GetParam());
    s.clear(0x00000000);
    s.state.render_states[rs::AlphaBlendEnable] = 1;
    s.state.render_states[rs::SrcBlend] = blend::One;
    s.state.render_states[rs::DestBlend] = blend::One;
    const float cx = 15.0f, cy = 16.0f;  // the centre sits on a pixel centre
    std::vector<TLVertex> fan = {{cx, cy, 0.5f, 1, 0x01010101, 0, 0}};
    const int kSpokes = 12;
    for (int i = 0; i <= kSpokes; ++i) {
        // The modulo sends the last rim vertex back to angle 0 with the same bits as the first, so
        // the fan closes without a crack: 13 rim vertices make 12 triangles.
        float a = 2.0f * 3.14159265f * float(i % kSpokes) / kSpokes;
        fan.push_back(
            {cx + 13.0f * std::cos(a), cy + 13.0f * std::sin(a), 0.5f, 1, 0x01010101, 0, 0});
    }
    s.draw(0x144, fan, prim::TriangleFan);
    s.pipeline.flush();
    uint32_t ones = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            uint32_t c = s.target->argb_at(x, y);
            ASSERT_TRUE(c == 0 || c == 0x01010101u) << x << "," << y << " " << std::hex << c;
            ones += c != 0;
        }
    EXPECT_EQ(s.target->argb_at(15, 16), 0x01010101u);  // the shared centre is drawn exactly once
    // The twelve-sided outline has an area of about 507 pixels, so this bound catches a fan that
    // is mostly missing, which the loop above would accept.
    EXPECT_GT(ones, 400u);
}

TEST_P(Coverage, TopLeftRuleOnSharedEdges) {
    // Two triangles split a 4x4 square along its diagonal; edges run through pixel centres.
    Scene s(8, 8, Format::A8R8G8B8, GetParam());
    s.clear(0);
    s.state.render_states[rs::AlphaBlendEnable] = 1;
    s.state.render_states[rs::SrcBlend] = blend::One;
    s.state.render_states[rs::DestBlend] = blend::One;
    // The diagonal x + y = 6 runs through the centres (4, 2), (3, 3) and (2, 4). Drawn by both
    // triangles they would read 0x02020202, by neither 0.
    std::vector<TLVertex> v = {{1, 1, 0, 1, 0x01010101, 0, 0}, {5, 1, 0, 1, 0x01010101, 0, 0},
                               {1, 5, 0, 1, 0x01010101, 0, 0}, {5, 1, 0, 1, 0x01010101, 0, 0},
                               {5, 5, 0, 1, 0x01010101, 0, 0}, {1, 5, 0, 1, 0x01010101, 0, 0}};
    s.draw(0x144, v);
    s.pipeline.flush();
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            // Top and left edges are in (x = 1, y = 1), bottom and right are out (x = 5, y = 5).
            bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            EXPECT_EQ(s.target->argb_at(x, y), inside ? 0x01010101u : 0u) << x << "," << y;
        }
}

TEST_P(Coverage, CullModesFollowScreenWinding) {
    struct Case {
        uint32_t cull;
        bool clockwise_drawn, counter_drawn;
    } cases[] = {{cull::None, true, true}, {cull::Cw, false, true}, {cull::Ccw, true, false}};
    for (const Case& c : cases) {
        // A new scene for each mode keeps the triangles of the mode before from counting as drawn.
        Scene s(8, 8, Format::A8R8G8B8, GetParam());
        s.clear(0);
        s.state.render_states[rs::CullMode] = c.cull;
        // Clockwise on screen (y down) on the left, counter-clockwise on the right.
        s.draw(0x144, std::vector<TLVertex>{{0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                            {4, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                            {0, 4, 0, 1, 0xFFFFFFFF, 0, 0},
                                            {4, 0, 0, 1, 0xFF0000FF, 0, 0},
                                            {4, 4, 0, 1, 0xFF0000FF, 0, 0},
                                            {8, 0, 0, 1, 0xFF0000FF, 0, 0}});
        // The target was cleared to 0, so a nonzero pixel inside a triangle means that it was not
        // culled.
        EXPECT_EQ(s.pixel(1, 1) != 0, c.clockwise_drawn) << c.cull;
        EXPECT_EQ(s.pixel(5, 1) != 0, c.counter_drawn) << c.cull;
    }
}

INSTANTIATE_TEST_SUITE_P(BothSimdForms, Coverage,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
