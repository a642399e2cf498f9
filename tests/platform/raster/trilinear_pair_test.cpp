// Perspective mipmapped reads of 32-bit textures work out both quads of a block
// side by side; the reference form goes through each quad's level of detail on its
// own. Both must give the same frame, bit for bit, in both SIMD forms: where the
// quads read the same levels, different levels, one level only, with weights near
// 0 and 255, point or linear between levels, and with the filter changing between
// minification and magnification inside a block (also without mipmapping), and for
// border addressing, which the packed form leaves to the reference.
#include <gtest/gtest.h>

#include <set>

#include "platform/raster/raster_scene.h"
#include "platform/raster/shader_fixture.h"

namespace raster {
namespace {

using testing::Scene;
using testing::TLVertex;

struct PairCase {
    uint32_t w, h;  // the first level; each next one halves (down to 1)
    uint32_t address_u, address_v;
    uint32_t mag, min, mip;
    float bias;
    uint32_t max_level;
    bool shader;  // read through a ps.1.4 texld rather than the stage cascade
};

// A floor under strong perspective (far edge at the top) over the whole texture
// many times, so a frame crosses every level of the chain, then a rotated quad whose
// depth changes across it.
std::vector<uint32_t> pair_frame(const PairCase& c, SimdForm simd, bool reference) {
    Scene s(64, 48, Format::A8R8G8B8, simd);
    s.pipeline.set_reference_sampling(reference);
    s.clear(0xFF000000);
    testing::bind(s.state, 0, testing::random_levels(c.w, c.h, c.w * 977 + c.h, true));
    auto& ss = s.state.sampler_states[0];
    ss[ss::MagFilter] = c.mag;
    ss[ss::MinFilter] = c.min;
    ss[ss::MipFilter] = c.mip;
    ss[ss::MipMapLodBias] = float_bits(c.bias);
    ss[ss::MaxMipLevel] = c.max_level;
    ss[ss::AddressU] = c.address_u;
    ss[ss::AddressV] = c.address_v;
    s.state.stage_states[0][tss::ColorOp] = s.state.stage_states[0][tss::AlphaOp] = top::SelectArg1;
    s.state.stage_states[0][tss::AlphaArg1] = ta::Texture;
    if (c.shader) s.state.pixel_shader = testing::pixel_shader("ps.1.4\ntexld r0, t0\n");
    s.draw(0x144,
           std::vector<TLVertex>{{24, 1, 0.5f, 0.04f, 0xFFFFFFFF, -6, -9},
                                 {40, 1, 0.5f, 0.04f, 0xFFFFFFFF, 7, -9},
                                 {-40, 30, 0.5f, 1, 0xFFFFFFFF, -6, 2},
                                 {104, 30, 0.5f, 1, 0xFFFFFFFF, 7, 2}},
           prim::TriangleStrip);
    s.draw(0x144,
           std::vector<TLVertex>{{-5, 31, 0.4f, 1.0f, 0xFFFFFFFF, -0.3f, -0.2f},
                                 {70, 27, 0.4f, 0.15f, 0xFFFFFFFF, 2.4f, -0.1f},
                                 {2, 50, 0.4f, 0.6f, 0xFFFFFFFF, -0.1f, 0.9f},
                                 {66, 47, 0.4f, 0.1f, 0xFFFFFFFF, 2.6f, 1.3f}},
           prim::TriangleStrip);
    return s.pixels(64, 48);
}

// How many pixels of two frames differ.
size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST(TrilinearPair, GivesTheReferencePixelsInBothForms) {
    using namespace texaddress;
    using namespace texfilter;
    // clang-format off
    const PairCase cases[] = {
        // w    h   address u, v    mag     min     mip     bias   max  shader
        {64,  64,  Wrap,   Wrap,   Linear, Linear, Linear, 0.0f,  0,   true},
        {64,  64,  Wrap,   Wrap,   Linear, Linear, Linear, 0.0f,  0,   false},
        {64,  64,  Clamp,  Clamp,  Linear, Linear, Linear, -0.3f, 0,   true},
        {64,  64,  Mirror, Clamp,  Linear, Linear, Linear, 0.45f, 0,   true},
        {32,  128, Wrap,   Mirror, Linear, Linear, Linear, 0.0f,  0,   true},   // non-square
        {128, 32,  Wrap,   Wrap,   Linear, Linear, Linear, 0.3f,  0,   true},   // and wrapped
        {48,  20,  Wrap,   Wrap,   Linear, Linear, Linear, 0.0f,  0,   true},   // not powers of two
        {37,  23,  Mirror, Wrap,   Linear, Linear, Linear, 0.2f,  0,   false},
        {64,  64,  Wrap,   Wrap,   Linear, Linear, Point,  0.0f,  0,   true},   // no blend
        {64,  64,  Wrap,   Wrap,   Point,  Linear, Linear, -1.0f, 0,   true},   // filter flips in blocks
        {64,  64,  Clamp,  Wrap,   Linear, Point,  Linear, -0.8f, 0,   true},
        {64,  64,  Wrap,   Wrap,   Point,  Point,  Linear, 0.0f,  0,   true},
        {64,  64,  Wrap,   Wrap,   Linear, Linear, Linear, 2.0f,  0,   true},   // the last levels
        {64,  64,  Wrap,   Wrap,   Linear, Linear, Linear, 0.0f,  2,   true},   // MAXMIPLEVEL
        {64,  64,  Wrap,   Clamp,  Linear, Linear, Linear, -3.0f, 0,   true},   // mostly magnified
        {8,   8,   Wrap,   Wrap,   Linear, Linear, Linear, 0.0f,  0,   true},   // a short chain
        {64,  64,  Wrap,   Wrap,   Point,  Linear, None,   -0.5f, 0,   true},   // one level, two filters
        {64,  64,  Wrap,   Wrap,   Linear, Point,  None,   0.0f,  1,   false},
        {64,  64,  Border, Clamp,  Linear, Linear, Linear, 0.0f,  0,   true},   // not packed
        {64,  64,  Wrap,   Border, Point,  Linear, Point,  0.0f,  0,   false},
    };
    // clang-format on
    for (const PairCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.w << "x" << c.h << " address " << c.address_u << "," << c.address_v
                     << " filters " << c.mag << c.min << c.mip << " bias " << c.bias << " max "
                     << c.max_level << (c.shader ? " shader" : " stages"));
        const std::vector<uint32_t> reference = pair_frame(c, SimdForm::Baseline, true);
        // Enough of the frame drawn, in enough colours, that the comparison means something.
        const std::set<uint32_t> colours(reference.begin(), reference.end());
        EXPECT_GT(colours.size(), reference.size() / 4);
        EXPECT_EQ(differing(pair_frame(c, SimdForm::Avx2, true), reference), 0u);
        EXPECT_EQ(differing(pair_frame(c, SimdForm::Baseline, false), reference), 0u);
        EXPECT_EQ(differing(pair_frame(c, SimdForm::Avx2, false), reference), 0u);
    }
}

}  // namespace
}  // namespace raster
