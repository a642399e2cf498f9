// Programs of one texture modulated by the diffuse colour, run as one expression,
// against their steps run one by one: the same pixels, depths and stencils in both SIMD
// forms (the depths written under ZFunc Always included), for wrapped power-of-two
// textures (the shorter read) and every other texture and filter, over small and large
// triangles with varying and constant colours, perspective, and coordinates far outside
// the texture or not numbers at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::Scene;
using testing::TLVertex;

constexpr uint32_t kWidth = 150, kHeight = 100;  // tiles cut at the right and bottom

struct Random {
    uint32_t x;
    uint32_t next() {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return x;
    }
    float in(float lo, float hi) { return lo + (hi - lo) * float(next() % 65536) / 65536.0f; }
};

// Triangles up to `size` pixels across; every fourth one has one colour at all corners,
// and rhw varies where `perspective`.
std::vector<TLVertex> triangles(uint32_t count, float size, bool perspective, uint32_t seed) {
    Random r{seed};
    std::vector<TLVertex> v;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = r.in(-6.0f, kWidth + 2.0f), y = r.in(-6.0f, kHeight + 2.0f);
        const uint32_t colour = r.next();
        for (int k = 0; k < 3; ++k) {
            const float rhw = perspective ? r.in(0.2f, 2.0f) : 1.0f;
            v.push_back(TLVertex{x + r.in(0, size), y + r.in(0, size), r.in(0.0f, 1.0f), rhw,
                                 i % 4 == 0 ? colour : r.next(), r.in(-3.0f, 3.0f) * rhw,
                                 r.in(-3.0f, 3.0f) * rhw});
        }
    }
    return v;
}

// Triangles whose coordinates lie far outside the texture, or are NaN or infinite.
std::vector<TLVertex> odd_coordinates() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[][2] = {{1e9f, -1e9f}, {nan, 0.5f}, {0.5f, inf}, {-inf, nan}, {3e4f, 7e5f}};
    std::vector<TLVertex> v;
    float x = 2.0f;
    for (const auto& c : odd) {
        v.push_back(TLVertex{x, 2.0f, 0.5f, 1.0f, 0xFF80C040u, c[0], c[1]});
        v.push_back(TLVertex{x + 20.0f, 5.0f, 0.5f, 1.0f, 0xC0FFFFFFu, 0.25f, c[1]});
        v.push_back(TLVertex{x + 4.0f, 40.0f, 0.5f, 1.0f, 0x40102030u, c[0], 0.75f});
        x += 28.0f;
    }
    return v;
}

struct Case {
    const char* name;
    uint32_t width, height;
    Format format;
    uint32_t address;  // on both axes
    uint32_t filter;   // magnification and minification
    bool mipmapped;    // a linear mip filter over the whole chain
    bool modulate_alpha;
    bool colour_first;  // DIFFUSE as the first argument, TEXTURE as the second
};

std::vector<uint32_t> render(const Case& c, const std::vector<TLVertex>& v, SimdForm simd,
                             bool products) {
    Scene s(kWidth, kHeight, Format::A8R8G8B8, simd);
    s.pipeline.set_texture_products(products);
    s.clear(0xFF203040, 1.0f, 0x5A);  // stencil bits that the depth writes keep
    testing::bind(s.state, 0, testing::random_levels(c.width, c.height, 7, c.mipmapped, c.format));
    auto& sampler = s.state.sampler_states[0];
    sampler[ss::AddressU] = sampler[ss::AddressV] = c.address;
    sampler[ss::MagFilter] = sampler[ss::MinFilter] = c.filter;
    sampler[ss::MipFilter] = c.mipmapped ? texfilter::Linear : texfilter::None;
    auto& stage = s.state.stage_states[0];
    stage[tss::ColorOp] = top::Modulate;
    stage[tss::ColorArg1] = c.colour_first ? ta::Diffuse : ta::Texture;
    stage[tss::ColorArg2] = c.colour_first ? ta::Texture : ta::Diffuse;
    stage[tss::AlphaOp] = c.modulate_alpha ? top::Modulate : top::SelectArg1;
    stage[tss::AlphaArg1] = ta::Texture;
    stage[tss::AlphaArg2] = ta::Diffuse;
    // Depth written whatever it holds, then tested by a second draw of the same triangles.
    s.state.render_states[rs::ZEnable] = 1;
    s.state.render_states[rs::ZWriteEnable] = 1;
    s.state.render_states[rs::ZFunc] = cmp::Always;
    s.draw(0x144, v);
    s.state.render_states[rs::ZFunc] = cmp::Less;
    s.state.render_states[rs::AlphaBlendEnable] = 1;
    s.state.render_states[rs::SrcBlend] = blend::SrcAlpha;
    s.state.render_states[rs::DestBlend] = blend::InvSrcAlpha;
    s.draw(0x144, v);
    // Colours, then depths and stencils.
    std::vector<uint32_t> out = s.pixels(kWidth, kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            out.push_back(s.depth->depth_bits_at(x, y) << 8 | s.depth->stencil_at(x, y));
    return out;
}

class TextureProduct : public ::testing::TestWithParam<SimdForm> {};

TEST_P(TextureProduct, GivesTheStepsPixels) {
    const uint32_t wrap = texaddress::Wrap, linear = texfilter::Linear;
    const Case cases[] = {
        {"wrapped 64 x 64", 64, 64, Format::A8R8G8B8, wrap, linear, false, false, false},
        {"wrapped, alpha modulated, colour first", 32, 8, Format::A8R8G8B8, wrap, linear, false,
         true, true},
        {"wrapped X8R8G8B8", 16, 32, Format::X8R8G8B8, wrap, linear, false, false, true},
        {"wrapped one texel high", 8, 1, Format::A8R8G8B8, wrap, linear, false, false, false},
        {"wrapped one texel", 1, 1, Format::A8R8G8B8, wrap, linear, false, true, false},
        {"wrapped, not a power of two", 24, 20, Format::A8R8G8B8, wrap, linear, false, false,
         false},
        {"clamped", 16, 16, Format::A8R8G8B8, texaddress::Clamp, linear, false, false, false},
        {"mirrored", 16, 8, Format::A8R8G8B8, texaddress::Mirror, linear, false, true, false},
        {"border", 16, 16, Format::A8R8G8B8, texaddress::Border, linear, false, false, false},
        {"point", 16, 16, Format::A8R8G8B8, wrap, texfilter::Point, false, false, false},
        {"trilinear", 32, 32, Format::A8R8G8B8, wrap, linear, true, false, false},
        {"16-bit texels", 16, 16, Format::R5G6B5, wrap, linear, false, false, false},
    };
    const struct {
        const char* name;
        std::vector<TLVertex> triangles;
    } scenes[] = {
        {"small triangles", triangles(1500, 7.0f, false, 1)},
        {"large triangles", triangles(30, 90.0f, false, 2)},
        {"perspective", triangles(200, 40.0f, true, 3)},
        {"odd coordinates", odd_coordinates()},
    };
    for (const Case& c : cases)
        for (const auto& scene : scenes) {
            const std::vector<uint32_t> steps = render(c, scene.triangles, GetParam(), false);
            const std::vector<uint32_t> product = render(c, scene.triangles, GetParam(), true);
            size_t differing = 0, drawn = 0;
            for (size_t i = 0; i < steps.size(); ++i) differing += product[i] != steps[i];
            for (size_t i = 0; i < kWidth * kHeight; ++i) drawn += steps[i] != 0xFF203040u;
            EXPECT_EQ(differing, 0u) << c.name << ", " << scene.name;
            EXPECT_GT(drawn, 200u) << c.name << ", " << scene.name;  // the scene draws something
        }
}

INSTANTIATE_TEST_SUITE_P(BothForms, TextureProduct,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
