#include <gtest/gtest.h>

#include <cmath>

#include "platform/raster/raster_scene.h"
#include "platform/raster/shader_fixture.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::near_colour;
using testing::Scene;

class Sampling : public ::testing::TestWithParam<SimdForm> {
protected:
    // Draws a quad over the whole 8x8 target with coordinates u0..u1, v0..v1.
    void draw(Scene& s, float u0, float v0, float u1, float v1, float size = 8) {
        s.quad(0, 0, size, size, 0xFFFFFFFF, 0.5f, u0, v0, u1, v1);
    }
    void filter(Scene& s, uint32_t f, uint32_t address = texaddress::Wrap) {
        auto& ss = s.state.sampler_states[0];
        ss[ss::MagFilter] = ss[ss::MinFilter] = f;
        ss[ss::AddressU] = ss[ss::AddressV] = address;
    }
};

// A 4x1 texture of grey levels 0, 64, 128, 192 (alpha 255).
std::vector<uint32_t> ramp() {
    return {0xFF000000, 0xFF404040, 0xFF808080, 0xFFC0C0C0};
}

TEST_P(Sampling, PointAndBilinearValuesAndTheHalfTexelOffset) {
    Scene s(8, 8, Format::A8R8G8B8, GetParam());
    testing::bind(s.state, 0, {make_texture(4, 1, ramp())});
    s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
    // The quad (0,0)-(8,8) with u 0..1 samples pixel i at u = i / 8: texel floor(i / 2) when point
    // sampled.
    filter(s, texfilter::Point);
    draw(s, 0, 0, 1, 1);
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(s.pixel(x, 3), ramp()[x / 2]) << x;
    // Bilinear: s = u * 4 - 0.5, pixel 2 (u = .25) sits half-way between texels 0 and 1; pixel 3 at
    // .75 of it.
    filter(s, texfilter::Linear, texaddress::Clamp);
    draw(s, 0, 0, 1, 1);
    EXPECT_EQ(s.pixel(0, 3), 0xFF000000u);  // clamped below texel 0
    EXPECT_TRUE(near_colour(s.pixel(2, 3), 0xFF202020)) << std::hex << s.pixel(2, 3);
    EXPECT_TRUE(near_colour(s.pixel(3, 3), 0xFF404040)) << std::hex << s.pixel(3, 3);
    EXPECT_TRUE(near_colour(s.pixel(5, 3), 0xFF808080)) << std::hex << s.pixel(5, 3);
    EXPECT_EQ(s.pixel(7, 3), 0xFFC0C0C0u);
    // A same-size copy shifted by half a pixel lands on texel centres.
    Scene c(4, 1, Format::A8R8G8B8, GetParam());
    testing::bind(c.state, 0, {make_texture(4, 1, ramp())});
    c.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
    filter(c, texfilter::Linear);
    c.quad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFF, 0.5f, 0, 0, 1, 1);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(c.pixel(x, 0), ramp()[x]) << x;
}

TEST_P(Sampling, AddressModes) {
    struct Case {
        uint32_t mode;
        uint32_t expect[8];  // texels at u = -1 .. 1 in steps of 0.25 (pixel centres)
    };
    const uint32_t B = 0xFF0000FF;  // border colour
    const Case cases[] = {
        {texaddress::Wrap, {0, 1, 2, 3, 0, 1, 2, 3}},
        {texaddress::Mirror, {3, 2, 1, 0, 0, 1, 2, 3}},
        {texaddress::Clamp, {0, 0, 0, 0, 0, 1, 2, 3}},
        {texaddress::Border, {B, B, B, B, 0, 1, 2, 3}},
        {texaddress::MirrorOnce, {3, 2, 1, 0, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Scene s(8, 1, Format::A8R8G8B8, GetParam());
        testing::bind(s.state, 0, {make_texture(4, 1, ramp())});
        s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
        s.state.sampler_states[0][ss::BorderColor] = B;
        filter(s, texfilter::Point, c.mode);
        // Pixel i samples u = -1 + (i + 0.5) / 4 with the quad from x = -0.5 to 7.5.
        s.quad(-0.5f, -0.5f, 7.5f, 0.5f, 0xFFFFFFFF, 0.5f, -1, 0, 1, 1);
        for (uint32_t x = 0; x < 8; ++x) {
            uint32_t want = c.expect[x] == B ? B : ramp()[c.expect[x]];
            EXPECT_EQ(s.pixel(x, 0), want) << "mode " << c.mode << " x " << x;
        }
    }
}

TEST_P(Sampling, AnySizeAndEveryFormat) {
    struct Case {
        Format format;
        uint32_t w, h;
    };
    const Case cases[] = {{Format::A8R8G8B8, 3, 5},   {Format::X8R8G8B8, 7, 1},
                          {Format::R5G6B5, 5, 3},     {Format::X1R5G5B5, 1, 1},
                          {Format::A1R5G5B5, 6, 2},   {Format::A4R4G4B4, 3, 3},
                          {Format::A8R8G8B8, 2048, 1}};
    for (const Case& c : cases) {
        std::vector<uint32_t> texels(size_t(c.w) * c.h);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = uint32_t(i * 2654435761u) | 0x80000000u;
        SurfacePtr tex = make_texture(c.w, c.h, texels, c.format);
        Scene s(8, 8, Format::A8R8G8B8, GetParam());
        testing::bind(s.state, 0, {tex});
        s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
        filter(s, texfilter::Point, texaddress::Wrap);
        // Texel (i, j) is hit at pixel centre (i + .5) / w; sample texel (w - 1, h - 1) and (0, 0)
        // across the seam.
        float u = (float(c.w) - 0.5f) / float(c.w), v = (float(c.h) - 0.5f) / float(c.h);
        s.quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, u, v, u, v);
        EXPECT_EQ(s.pixel(4, 4), tex->argb_at(c.w - 1, c.h - 1)) << int(c.format) << " " << c.w;
        s.quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, u + 1.0f / float(c.w), v + 1.0f / float(c.h),
               u + 1.0f / float(c.w), v + 1.0f / float(c.h));
        EXPECT_EQ(s.pixel(4, 4), tex->argb_at(0, 0)) << int(c.format) << " " << c.w;
    }
}

TEST_P(Sampling, MipSelectionOnAMinifiedQuad) {
    // 16x16, 8x8, 4x4, 2x2, 1x1 levels in distinct colours.
    const uint32_t colours[] = {0xFF000000, 0xFF400000, 0xFF800000, 0xFFC00000, 0xFFFF0000};
    std::vector<SurfacePtr> levels;
    for (uint32_t l = 0, size = 16; size >= 1; ++l, size /= 2)
        levels.push_back(make_texture(size, size, std::vector<uint32_t>(size * size, colours[l])));
    struct Case {
        float quad;  // quad size in pixels covering the whole texture: 16 / quad texels per pixel
        uint32_t mip;
        float bias;
        uint32_t max_level;
        uint32_t expect;
    };
    const Case cases[] = {
        {16, texfilter::Point, 0, 0, colours[0]},      // 1:1
        {8, texfilter::Point, 0, 0, colours[1]},       // 2 texels per pixel: level 1
        {4, texfilter::Point, 0, 0, colours[2]},       // level 2
        {8, texfilter::None, 0, 0, colours[0]},        // no mipmapping
        {8, texfilter::Point, 1, 0, colours[2]},       // LOD bias +1
        {16, texfilter::Point, 0, 3, colours[3]},      // MAXMIPLEVEL 3
        {1, texfilter::Point, 0, 0, colours[4]},       // clamped to the last level
        {8, texfilter::Linear, -0.5f, 0, 0xFF200000},  // trilinear half-way between levels 0 and 1
        // 3 texels per pixel: level of detail log2(3) = 1.585, level 2 when rounded,
        // 0.585 of the way from level 1 to level 2 when blended (64 + 0.585 * 64 = 101).
        {16.0f / 3.0f, texfilter::Point, 0, 0, colours[2]},
        {16.0f / 3.0f, texfilter::Linear, 0, 0, 0xFF650000},
    };
    // The stage takes one level of detail for the whole triangle; a pixel shader's read
    // at computed coordinates takes each 2x2 quad's own, from its differences.
    const auto dependent_read =
        testing::pixel_shader("ps.1.4\ntexcrd r1.rgb, t0\nphase\ntexld r0, r1\n");
    ASSERT_NE(dependent_read, nullptr);
    for (bool per_quad : {false, true})
        for (const Case& c : cases) {
            Scene s(16, 16, Format::A8R8G8B8, GetParam());
            s.clear(0);
            testing::bind(s.state, 0, levels);
            s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
            if (per_quad) s.state.pixel_shader = dependent_read;
            auto& ss = s.state.sampler_states[0];
            ss[ss::MipFilter] = c.mip;
            ss[ss::MipMapLodBias] = float_bits(c.bias);
            ss[ss::MaxMipLevel] = c.max_level;
            s.quad(0, 0, c.quad, c.quad, 0xFFFFFFFF, 0.5f, 0, 0, 1, 1);
            EXPECT_TRUE(near_colour(s.pixel(0, 0), c.expect))
                << per_quad << " " << c.quad << " " << c.mip << std::hex << " " << s.pixel(0, 0);
        }
}

// The bilinear filter of the documented rule, in floats: s = u * size - 0.5, texels
// floor(s) and floor(s) + 1 (addressed), weight frac(s); the same along v.
uint32_t bilinear_reference(const std::vector<uint32_t>& texels, int w, int h, uint32_t mode,
                            float u, float v) {
    auto index = [mode](int i, int n) {
        switch (mode) {
            case texaddress::Wrap:
                return ((i % n) + n) % n;
            case texaddress::Mirror: {
                int p = ((i % (2 * n)) + 2 * n) % (2 * n);
                return p < n ? p : 2 * n - 1 - p;
            }
            case texaddress::MirrorOnce:
                i = i < 0 ? -i - 1 : i;
                return i >= n ? n - 1 : i;
            default:
                return i < 0 ? 0 : (i >= n ? n - 1 : i);  // clamp
        }
    };
    double s = double(u) * w - 0.5, t = double(v) * h - 0.5;
    double s0 = std::floor(s), t0 = std::floor(t), fx = s - s0, fy = t - t0;
    int x0 = int(s0), y0 = int(t0);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto c = [&](int x, int y) {
            return double((texels[size_t(index(y, h)) * w + index(x, w)] >> shift) & 255);
        };
        double top = c(x0, y0) + (c(x0 + 1, y0) - c(x0, y0)) * fx;
        double bottom = c(x0, y0 + 1) + (c(x0 + 1, y0 + 1) - c(x0, y0 + 1)) * fx;
        out |= uint32_t(std::lround(top + (bottom - top) * fy)) << shift;
    }
    return out;
}

// A rotated, stretched quad reaching far outside the texture on both sides: every
// address mode, a power-of-two and an odd size, across the seams where a texel's
// right-hand neighbour wraps or folds back, and with negative coordinates.
TEST_P(Sampling, BilinearMatchesTheFloatRuleAcrossSeamsAndNegativeCoordinates) {
    struct Case {
        int w, h;
        uint32_t mode;
    };
    const Case cases[] = {{16, 8, texaddress::Wrap},  {16, 8, texaddress::Mirror},
                          {16, 8, texaddress::Clamp}, {7, 5, texaddress::Wrap},
                          {7, 5, texaddress::Mirror}, {7, 5, texaddress::MirrorOnce},
                          {64, 64, texaddress::Wrap}};
    for (const Case& c : cases) {
        std::vector<uint32_t> texels(size_t(c.w) * c.h);
        uint32_t seed = 7;
        for (uint32_t& t : texels) t = seed = seed * 1664525u + 1013904223u;
        Scene s(32, 32, Format::A8R8G8B8, GetParam());
        testing::bind(s.state, 0, {make_texture(uint32_t(c.w), uint32_t(c.h), texels)});
        s.state.stage_states[0][tss::ColorOp] = s.state.stage_states[0][tss::AlphaOp] =
            top::SelectArg1;
        s.state.stage_states[0][tss::AlphaArg1] = ta::Texture;
        filter(s, texfilter::Linear, c.mode);
        // u runs from -2.3 to 1.9 along x and v from -1.7 to 2.2 along y, each with a slant.
        const float u0 = -2.3f, v0 = -1.7f, du = 4.2f, dv = 3.9f, slant = 0.35f;
        auto uv = [&](float x, float y, float& u, float& v) {
            u = u0 + du * x / 32 + slant * y / 32;
            v = v0 + dv * y / 32 - slant * x / 32;
        };
        float ua, va, ub, vb, uc, vc, ud, vd;
        uv(0, 0, ua, va), uv(32, 0, ub, vb), uv(0, 32, uc, vc), uv(32, 32, ud, vd);
        s.draw(0x144,
               std::vector<testing::TLVertex>{{0, 0, 0.5f, 1, 0xFFFFFFFF, ua, va},
                                              {32, 0, 0.5f, 1, 0xFFFFFFFF, ub, vb},
                                              {0, 32, 0.5f, 1, 0xFFFFFFFF, uc, vc},
                                              {32, 32, 0.5f, 1, 0xFFFFFFFF, ud, vd}},
               prim::TriangleStrip);
        int bad = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                float u, v;
                uv(float(x), float(y), u, v);
                uint32_t want = bilinear_reference(texels, c.w, c.h, c.mode, u, v),
                         got = s.pixel(uint32_t(x), uint32_t(y));
                if (!near_colour(got, want, 1) && bad++ < 3)
                    ADD_FAILURE() << c.w << "x" << c.h << " mode " << c.mode << " at " << x << ","
                                  << y << std::hex << ": " << got << " want " << want;
            }
        EXPECT_EQ(bad, 0) << c.w << "x" << c.h << " mode " << c.mode;
    }
}

// A steep perspective floor, trilinear, where a block's two quads take different
// levels and weights: every SIMD form and thread count gives the same bits, for the
// integer sampler (32-bit texels) and the float one (16-bit texels).
std::vector<uint32_t> perspective_floor(SimdForm simd, unsigned threads, Format format) {
    Scene s(96, 64, Format::A8R8G8B8, simd, threads);
    s.clear(0xFF000000);
    std::vector<SurfacePtr> levels;
    uint32_t seed = 3;
    for (uint32_t size = 64; size >= 1; size /= 2) {
        std::vector<uint32_t> texels(size * size);
        for (uint32_t& t : texels) t = seed = seed * 1664525u + 1013904223u;
        levels.push_back(make_texture(size, size, texels, format));
    }
    testing::bind(s.state, 0, levels);
    auto& ss = s.state.sampler_states[0];
    ss[ss::MagFilter] = ss[ss::MinFilter] = ss[ss::MipFilter] = texfilter::Linear;
    ss[ss::AddressU] = texaddress::Mirror;
    s.state.stage_states[0][tss::ColorOp] = s.state.stage_states[0][tss::AlphaOp] = top::SelectArg1;
    s.state.stage_states[0][tss::AlphaArg1] = ta::Texture;
    // Near edge at the bottom (rhw 1), far edge at the top (rhw 1/16).
    s.draw(0x144,
           std::vector<testing::TLVertex>{{40, 2, 0.5f, 0.0625f, 0xFFFFFFFF, -4, -6},
                                          {56, 2, 0.5f, 0.0625f, 0xFFFFFFFF, 5, -6},
                                          {-30, 64, 0.5f, 1, 0xFFFFFFFF, -4, 3},
                                          {126, 64, 0.5f, 1, 0xFFFFFFFF, 5, 3}},
           prim::TriangleStrip);
    return s.pixels(96, 64);
}

TEST(SamplingDeterminism, PerspectiveTrilinearIsTheSameInEveryFormAndThreadCount) {
    for (Format format : {Format::A8R8G8B8, Format::R5G6B5}) {
        const std::vector<uint32_t> reference = perspective_floor(SimdForm::Baseline, 1, format);
        size_t drawn = 0;
        for (uint32_t p : reference) drawn += p != 0xFF000000u;
        EXPECT_GT(drawn, reference.size() / 2) << int(format);
        for (SimdForm simd : {SimdForm::Baseline, SimdForm::Avx2})
            for (unsigned threads : {1u, 3u})
                EXPECT_EQ(perspective_floor(simd, threads, format), reference)
                    << int(format) << " " << int(simd) << " " << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(BothSimdForms, Sampling,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
