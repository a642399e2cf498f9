// Screen-aligned textured quads drawn with the fused loop on and off give the same
// pixels, over the states backgrounds and composites use, at target and texture sizes
// on and off the block, tile and power-of-two grids, as fans (one pair) and as strips
// (triangles that cover tiles alone, or the part of a tile on their side of the
// diagonal), bilinear and trilinear, under each alpha function and blend; and quads that
// are not quite rectangles, or states the loop does not run, come out the same too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::Scene;
using testing::TLVertex;
using testing::varied_texels;

struct Corners {
    float x[4], y[4];  // clockwise from the top left
};

Corners rectangle(float x0, float y0, float x1, float y1) {
    return Corners{{x0, x1, x1, x0}, {y0, y0, y1, y1}};
}

struct Case {
    const char* name;
    uint32_t width, height;          // the target
    uint32_t tex_width, tex_height;  // the texture
    Corners corners;
    float u0, v0, u1, v1;
    uint32_t diffuse;
    uint32_t src_blend, dst_blend;  // 0: no blending
    uint32_t filter = texfilter::Linear;
    uint32_t address = texaddress::Clamp;
    Format target = Format::X8R8G8B8;
    bool select_texture = false;  // SELECTARG1 of the texture in place of the product
    bool mipmapped = false;       // a full chain with linear mip filtering
    bool alpha_test = false;
    bool strip = false;      // a strip, whose two triangles have their own reference points
    float bias = 0;          // MIPMAPLODBIAS
    uint32_t max_level = 0;  // MAXMIPLEVEL
    uint32_t alpha_func = cmp::Greater;
    uint32_t alpha_ref = 0x80;
    uint32_t write_mask = 0xF;  // COLORWRITEENABLE
    Format texture = Format::A8R8G8B8;
    // The texels' alphas are 255 but in every fifth row: the rows the loop reads are opaque
    // in some block rows and not in others.
    bool opaque_texels = false;
};

// The u (or v) range over `pixels` that reads `texels_per_pixel` texels of a level of
// `size` texels a pixel.
float span(float texels_per_pixel, uint32_t pixels, uint32_t size) {
    return texels_per_pixel * float(pixels) / float(size);
}

// A 32-bit texture holding `texels` as stored, as a lock writes them: an X8R8G8B8 texel's
// top byte too, which every read must take as 255.
SurfacePtr stored_texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels, Format f) {
    SurfacePtr t = Surface::create(f, w, h);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(t->row(y), &texels[size_t(y) * w], size_t(w) * 4);
    return t;
}

// The frame, and how many tile regions the fused loop shaded in the rectangles.
struct Rendered {
    std::vector<uint32_t> pixels;
    uint64_t fused_regions;
};

Rendered render(const Case& c, SimdForm simd, bool fused) {
    Scene s(c.width, c.height, c.target, simd);
    s.pipeline.set_fused_quads(fused);
    s.clear(0xFF000000);
    // A destination that differs from pixel to pixel, through the general path.
    auto& stage = s.state.stage_states[0];
    stage[tss::ColorOp] = stage[tss::AlphaOp] = top::SelectArg1;
    testing::bind(s.state, 0, {make_texture(7, 5, varied_texels(7, 5, 1))});
    auto& ss = s.state.sampler_states[0];
    ss[ss::MagFilter] = ss[ss::MinFilter] = texfilter::Point;
    s.quad(0, 0, float(c.width), float(c.height), 0xFFFFFFFF);
    s.pipeline.flush();
    const uint64_t fused_before = s.pipeline.fused_regions();

    std::vector<uint32_t> texels = varied_texels(c.tex_width, c.tex_height, 2);
    if (c.opaque_texels)
        for (size_t i = 0; i < texels.size(); ++i)
            if (i / c.tex_width % 5 != 3) texels[i] |= 0xFF000000u;
    std::vector<SurfacePtr> levels = {stored_texture(c.tex_width, c.tex_height, texels, c.texture)};
    for (uint32_t w = c.tex_width, h = c.tex_height; c.mipmapped && (w > 1 || h > 1);) {
        w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
        levels.push_back(stored_texture(w, h, varied_texels(w, h, w + h), c.texture));
    }
    testing::bind(s.state, 0, levels);
    const uint32_t op = c.select_texture ? top::SelectArg1 : top::Modulate;
    stage[tss::ColorOp] = stage[tss::AlphaOp] = op;
    stage[tss::ColorArg1] = stage[tss::AlphaArg1] = ta::Texture;
    stage[tss::ColorArg2] = stage[tss::AlphaArg2] = ta::Diffuse;
    ss[ss::MagFilter] = ss[ss::MinFilter] = c.filter;
    ss[ss::MipFilter] = c.mipmapped ? texfilter::Linear : texfilter::None;
    ss[ss::AddressU] = ss[ss::AddressV] = c.address;
    ss[ss::MipMapLodBias] = float_bits(c.bias);
    ss[ss::MaxMipLevel] = c.max_level;
    auto& r = s.state.render_states;
    r[rs::AlphaBlendEnable] = c.src_blend != 0;
    r[rs::SrcBlend] = c.src_blend;
    r[rs::DestBlend] = c.dst_blend;
    r[rs::AlphaTestEnable] = c.alpha_test;
    r[rs::AlphaFunc] = c.alpha_func;
    r[rs::AlphaRef] = c.alpha_ref;
    r[rs::ColorWriteEnable] = c.write_mask;
    const float u[4] = {c.u0, c.u1, c.u1, c.u0}, v[4] = {c.v0, c.v0, c.v1, c.v1};
    std::vector<TLVertex> fan;
    for (int k = 0; k < 4; ++k)
        fan.push_back({c.corners.x[k], c.corners.y[k], 0.5f, 1.0f, c.diffuse, u[k], v[k]});
    const uint32_t type = c.strip ? prim::TriangleStrip : prim::TriangleFan;
    if (c.strip) std::swap(fan[2], fan[3]);
    s.draw(0x144, fan, type);
    // The same rectangle again, over the first, as a composite adds a glow.
    s.draw(0x144, fan, type);
    std::vector<uint32_t> pixels = s.pixels(c.width, c.height);
    return {std::move(pixels), s.pipeline.fused_regions() - fused_before};
}

class FusedQuad : public ::testing::TestWithParam<SimdForm> {};

TEST_P(FusedQuad, GivesTheGeneralPathsPixels) {
    const uint32_t kSrcAlpha = blend::SrcAlpha, kOne = blend::One;
    // clang-format off
    const Case cases[] = {
        {"background", 1024, 768, 256, 256, rectangle(0, 0, 1024, 768), 0, 0, 1, 1, 0xFFFFFFFF, 0, 0},
        {"composite", 333, 203, 128, 64, rectangle(0, 0, 333, 203), 0, 0, 1, 1, 0xFFFFFFFF, kSrcAlpha, kOne},
        {"odd texture", 100, 75, 37, 23, rectangle(0, 0, 100, 75), 0, 0, 1, 1, 0xC0A08060, kSrcAlpha, kOne},
        {"tinted, magnified", 130, 70, 16, 16, rectangle(0, 0, 130, 70), 0, 0, 1, 1, 0x80FF4020, 0, 0},
        {"wrapped, repeated", 96, 80, 24, 16, rectangle(0, 0, 96, 80), -0.3f, 0.2f, 3.7f, 2.6f, 0xFFFFFFFF, kOne, kOne, texfilter::Linear, texaddress::Wrap},
        {"point, mirrored", 90, 66, 30, 20, rectangle(0, 0, 90, 66), 0, 0, 2.5f, 1.5f, 0xFFFFFFFF, kSrcAlpha, blend::InvSrcAlpha, texfilter::Point, texaddress::Mirror},
        {"past the target", 70, 50, 32, 32, rectangle(-13, -7, 90, 61), 0, 0, 1, 1, 0xFFFFFFFF, 0, 0},
        {"inside, fractional", 150, 90, 40, 40, rectangle(3.25f, 5.5f, 141.75f, 77.125f), 0.1f, 0, 0.9f, 1, 0xFFFFFFFF, kSrcAlpha, kOne},
        {"pixel centres", 67, 41, 64, 64, rectangle(1, 2, 66, 40), 0, 0, 1, 1, 0xFFFFFFFF, 0, 0},
        {"flipped", 80, 60, 32, 16, rectangle(0, 0, 80, 60), 1, 1, 0, 0, 0xFFFFFFFF, 0, 0},
        {"alpha target", 77, 69, 32, 32, rectangle(0, 0, 77, 69), 0, 0, 1, 1, 0xFFFFFFFF, kSrcAlpha, kOne, texfilter::Linear, texaddress::Clamp, Format::A8R8G8B8},
        {"selected texel", 77, 69, 33, 31, rectangle(0, 0, 77, 69), 0, 0, 1, 1, 0x40404040, kSrcAlpha, kOne, texfilter::Linear, texaddress::Clamp, Format::X8R8G8B8, true},
        {"minified, mipmapped", 96, 72, 256, 128, rectangle(0, 0, 96, 72), 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, texfilter::Linear, texaddress::Clamp, Format::X8R8G8B8, false, true},
        {"alpha tested", 64, 64, 16, 16, rectangle(0, 0, 64, 64), 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, texfilter::Linear, texaddress::Clamp, Format::X8R8G8B8, false, false, true},
        {"strip", 1024, 768, 256, 256, rectangle(0, 0, 1024, 768), 0, 0, 4, 3, 0xFFFFFFFF, kOne, kOne, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, false, false, true},
        {"strip, tinted, alpha tested", 150, 90, 40, 40, rectangle(3.25f, 5.5f, 141.75f, 77.125f), 0.1f, 0, 0.9f, 1, 0xA0FFC080, kSrcAlpha, blend::InvSrcAlpha, texfilter::Linear, texaddress::Clamp, Format::X8R8G8B8, false, false, true, true},
        {"strip, mipmapped, alpha tested", 200, 120, 256, 128, rectangle(0, 0, 200, 120), 0, 0, 3, 2, 0xFFFFFFFF, kSrcAlpha, blend::InvSrcAlpha, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, true, true, true},
        // Trilinear rectangles: two levels mixed, each read as one level is.
        {"trilinear, wrapped", 200, 120, 64, 64, rectangle(0, 0, 200, 120), 0, 0, span(1.5f, 200, 64), span(1.5f, 120, 64), 0xFFFFFFFF, kSrcAlpha, blend::InvSrcAlpha, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, true, true},
        {"trilinear, clamped, odd texture", 60, 40, 37, 23, rectangle(2.5f, 3.25f, 24.75f, 17.5f), 0, 0, 1, 1, 0xFFFFFFFF, kSrcAlpha, kOne, texfilter::Linear, texaddress::Clamp, Format::X8R8G8B8, true, true},
        {"trilinear, mirrored, tinted", 70, 50, 24, 40, rectangle(0, 0, 70, 50), -0.5f, 2.5f, span(1.7f, 70, 24) - 0.5f, 2.5f - span(1.7f, 50, 40), 0xC080FF40, 0, 0, texfilter::Linear, texaddress::Mirror, Format::A8R8G8B8, false, true},
        {"trilinear, into the last level", 64, 48, 2, 2, rectangle(0, 0, 64, 48), 0, 0, span(1.4f, 64, 2), span(1.4f, 48, 2), 0xFFFFFFFF, 0, 0, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, true},
        {"trilinear, weight rounding to 0", 96, 64, 64, 64, rectangle(0, 0, 96, 64), 0, 0, span(2.0014f, 96, 64), span(2.0014f, 64, 64), 0xFFFFFFFF, kOne, kOne, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, true},
        {"trilinear, weight rounding to 255", 96, 64, 64, 64, rectangle(0, 0, 96, 64), 0, 0, span(3.997f, 96, 64), span(3.997f, 64, 64), 0xFFFFFFFF, kOne, kOne, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, true},
        {"trilinear, magnified with a bias", 100, 70, 16, 16, rectangle(0, 0, 100, 70), 0, 0, 1, 1, 0xFFFFFFFF, kSrcAlpha, blend::InvSrcAlpha, texfilter::Linear, texaddress::Clamp, Format::X8R8G8B8, true, true, false, false, 2.9f},
        {"trilinear, from level 1", 80, 60, 64, 32, rectangle(0, 0, 80, 60), 0, 0, span(3.0f, 80, 64), span(3.0f, 60, 32), 0xFFFFFFFF, 0, 0, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, true, false, false, 0, 1},
        {"strip, point, mirrored", 130, 90, 30, 20, rectangle(0.5f, 0, 129.25f, 90), 0, 0, 2.5f, 1.5f, 0xFFFFFFFF, kSrcAlpha, blend::InvSrcAlpha, texfilter::Point, texaddress::Mirror, Format::X8R8G8B8, false, false, false, true},
        {"trilinear strip, fractional", 150, 90, 64, 64, rectangle(3.25f, 5.5f, 141.75f, 77.125f), 0.1f, 0, span(1.5f, 138, 64), span(1.5f, 72, 64), 0xFFFFFFFF, kSrcAlpha, blend::InvSrcAlpha, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, true, true, true},
        {"trilinear, wrapped, odd texture", 100, 70, 37, 23, rectangle(0, 0, 100, 70), 0.3f, -0.2f, 0.3f + span(1.6f, 100, 37), span(1.6f, 70, 23) - 0.2f, 0xFFFFFFFF, kSrcAlpha, kOne, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, true},
        {"trilinear, one texel high", 80, 40, 64, 2, rectangle(0, 0, 80, 40), 0, 0, span(1.5f, 80, 64), 1, 0xFFFFFFFF, 0, 0, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, true},
        {"trilinear, one texel", 40, 30, 1, 1, rectangle(0, 0, 40, 30), 0, 0, 3, 2, 0x80C0E0FF, kSrcAlpha, blend::InvSrcAlpha, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, false, true},
        {"trilinear, negative bias", 96, 64, 64, 64, rectangle(0, 0, 96, 64), 0, 0, span(3.0f, 96, 64), span(3.0f, 64, 64), 0xFFFFFFFF, 0, 0, texfilter::Linear, texaddress::Clamp, Format::X8R8G8B8, true, true, false, false, -0.6f},
        {"trilinear, MAXMIPLEVEL past the chain", 80, 60, 32, 32, rectangle(0, 0, 80, 60), 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, true, false, false, 0, 9},
        {"trilinear strip, mirrored, odd texture", 90, 60, 45, 27, rectangle(0, 0, 90, 60), 0, 0, span(2.3f, 90, 45), span(2.3f, 60, 27), 0xFFFFFFFF, kOne, kOne, texfilter::Linear, texaddress::Mirror, Format::X8R8G8B8, true, true, false, true},
        {"trilinear strip, steep diagonal", 60, 300, 64, 64, rectangle(1.5f, 0, 58.25f, 300), 0, 0, span(1.3f, 57, 64), span(1.3f, 300, 64), 0xFFFFFFFF, kSrcAlpha, blend::InvSrcAlpha, texfilter::Linear, texaddress::Wrap, Format::X8R8G8B8, true, true, true, true},
        {"trilinear strip, past the target", 70, 50, 32, 32, rectangle(-13, -7, 90, 61), 0, 0, span(1.5f, 103, 32), span(1.5f, 68, 32), 0xFFFFFFFF, 0, 0, texfilter::Linear, texaddress::Clamp, Format::X8R8G8B8, true, true, false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Rendered fused = render(c, GetParam(), true), general = render(c, GetParam(), false);
        EXPECT_EQ(fused.pixels, general.pixels) << c.name;
        // Every rectangle here is one the fused loop takes, so the comparison means something.
        EXPECT_GT(fused.fused_regions, 0u) << c.name;
        EXPECT_EQ(general.fused_regions, 0u) << c.name;
        if (c.width > 512) continue;  // the small targets show the edges well enough
        // Slightly off a rectangle: one corner moved by a sixteenth of a pixel, each way.
        for (int corner = 0; corner < 4; ++corner)
            for (float shift : {1.0f / 16, -1.0f / 16}) {
                Case off = c;
                off.corners.x[corner] += shift;
                off.corners.y[(corner + 1) % 4] -= shift;
                EXPECT_EQ(render(off, GetParam(), true).pixels,
                          render(off, GetParam(), false).pixels)
                    << c.name << ", corner " << corner << " moved by " << shift;
            }
    }
}

// Rectangles whose texture rows are shared from block row to block row, which the loop
// filters along x once a row where each feeds two pixel rows or more: magnified along y
// by 6, by 2.4 and by less (1.5, and 1 with a fractional shift or exactly), constant along
// y, minified along x alone, and minified; rows wrapped, clamped and mirrored past the
// edges (where a block row reads the rows the one before it read, and where it turns
// back) and in descending order; an odd number of block columns, whose pairs fold at
// the clamped edge; regions that start mid-tile; and two levels of trilinear rectangles.
TEST_P(FusedQuad, RowsFilteredOnceGiveTheGeneralPathsPixels) {
    using texaddress::Clamp, texaddress::Mirror, texaddress::Wrap;
    const uint32_t kSrcAlpha = blend::SrcAlpha, kOne = blend::One, kLinear = texfilter::Linear;
    const Format kX8 = Format::X8R8G8B8, kA8 = Format::A8R8G8B8;
    const float shift = 0.3f / 64;
    // clang-format off
    const Case cases[] = {
        {"a row a texel, shifted", 96, 64, 96, 64, rectangle(0, 0, 96, 64), 0.4f / 96, shift, 1 + 0.4f / 96, 1 + shift, 0xFFFFFFFF, kOne, kOne},
        {"a row a texel, exactly", 96, 64, 48, 64, rectangle(0, 0, 96, 64), 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, kLinear, Wrap},
        {"a texel for 2.4 rows", 96, 96, 40, 40, rectangle(0, 0, 96, 96), 0, 0, 1, 1, 0xFFFFFFFF, 0, 0},
        {"a texel for 1.5 rows", 150, 90, 75, 60, rectangle(0, 0, 150, 90), 0, 0, 1, 1, 0xFFFFFFFF, 0, 0},
        {"a texel for 6 rows, tinted", 128, 150, 16, 25, rectangle(0, 0, 128, 150), 0, 0, 1, 1, 0xC0FF8040, kSrcAlpha, kOne, kLinear, Clamp, kA8, false, false, false, false, 0, 0, cmp::Greater, 0x80, 0xF, kX8},
        {"constant along y", 80, 60, 32, 32, rectangle(0, 0, 80, 60), 0, 0.37f, 1, 0.37f, 0xFFFFFFFF, kSrcAlpha, blend::InvSrcAlpha},
        {"minified along x alone", 40, 96, 128, 16, rectangle(0, 0, 40, 96), 0, 0, 1, 1, 0xFFFFFFFF, kOne, kOne, kLinear, Wrap},
        {"minified", 96, 64, 128, 128, rectangle(0, 0, 96, 64), 0, 0, 1, 1, 0xFFFFFFFF, 0, 0},
        {"rows wrapped past the edges", 96, 90, 24, 16, rectangle(0, 0, 96, 90), -0.2f, -0.4f, 2.1f, 1.3f, 0xFFFFFFFF, kOne, kOne, kLinear, Wrap},
        {"rows clamped past the edges", 96, 90, 24, 20, rectangle(0, 0, 96, 90), -0.3f, -0.3f, 1.2f, 1.4f, 0xFFFFFFFF, 0, 0},
        {"rows mirrored past the edges", 96, 90, 30, 20, rectangle(0, 0, 96, 90), -1.2f, -0.5f, 1.6f, 1.5f, 0xFFFFFFFF, 0, 0, kLinear, Mirror},
        {"a texel for 3 rows, mirrored past the edges", 96, 150, 24, 30, rectangle(0, 0, 96, 150), -0.1f, -0.3f, 1.1f, 1.3f, 0xFFFFFFFF, kOne, kOne, kLinear, Mirror},
        {"odd block columns, clamped past the right", 50, 64, 20, 16, rectangle(0, 0, 50, 64), 0, 0, 1.3f, 1, 0xFFFFFFFF, 0, 0},
        {"rows descending", 96, 90, 32, 20, rectangle(0, 0, 96, 90), 1, 1.1f, 0, -0.1f, 0xFFFFFFFF, 0, 0, kLinear, Wrap},
        {"one texel high", 96, 40, 32, 1, rectangle(0, 0, 96, 40), 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, kLinear, Wrap},
        {"mid-tile, strip", 150, 110, 40, 30, rectangle(13.5f, 21.25f, 141.75f, 100.5f), 0.1f, 0.05f, 0.9f, 0.95f, 0x80FFFFFF, kSrcAlpha, kOne, kLinear, Clamp, kX8, false, false, false, true},
        {"trilinear, magnified with a bias", 100, 70, 16, 16, rectangle(0, 0, 100, 70), 0, 0, 1, 1, 0xFFFFFFFF, kSrcAlpha, blend::InvSrcAlpha, kLinear, Clamp, kX8, true, true, false, false, 2.9f},
        {"trilinear, minified along x alone", 80, 60, 64, 64, rectangle(3.5f, 0, 80, 60), 0, 0, span(2.4f, 80, 64), span(0.5f, 60, 64), 0xFFFFFFFF, kOne, kOne, kLinear, Wrap, kX8, true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Rendered fused = render(c, GetParam(), true), general = render(c, GetParam(), false);
        EXPECT_EQ(fused.pixels, general.pixels) << c.name;
        EXPECT_GT(fused.fused_regions, 0u) << c.name;
    }
}

// Each alpha function at both ends of the reference range and between them, under each
// blend the loop stores in its own way (and one it does not) and with a write mask, on
// trilinear and bilinear strips: an alpha texture tinted or not, one without alpha, and
// targets with and without alpha and of 16 bits.
TEST_P(FusedQuad, AlphaTestsAndBlendsGiveTheGeneralPathsPixels) {
    const Case base{.name = "strip",
                    .width = 70,
                    .height = 50,
                    .tex_width = 32,
                    .tex_height = 32,
                    .corners = rectangle(0, 0, 70, 50),
                    .u0 = 0,
                    .v0 = 0,
                    .u1 = span(1.5f, 70, 32),
                    .v1 = span(1.5f, 50, 32),
                    .diffuse = 0xFFFFFFFF,
                    .src_blend = 0,
                    .dst_blend = 0,
                    .address = texaddress::Wrap,
                    .target = Format::A8R8G8B8,
                    .mipmapped = true,
                    .alpha_test = true,
                    .strip = true};
    struct Variant {
        const char* name;
        Format texture, target;
        uint32_t diffuse;
        bool mipmapped;
    };
    const Variant variants[] = {
        {"trilinear", Format::A8R8G8B8, Format::A8R8G8B8, 0xFFFFFFFF, true},
        {"trilinear, tinted, opaque target", Format::A8R8G8B8, Format::X8R8G8B8, 0xC0FF8040, true},
        {"trilinear, texture without alpha", Format::X8R8G8B8, Format::A8R8G8B8, 0x80FFFFFF, true},
        {"bilinear, tinted", Format::A8R8G8B8, Format::A8R8G8B8, 0x90E0C0A0, false},
        {"trilinear, 16-bit target", Format::A8R8G8B8, Format::R5G6B5, 0xFFFFFFFF, true},
    };
    const uint32_t blends[][2] = {{0, 0},
                                  {blend::One, blend::One},
                                  {blend::SrcAlpha, blend::InvSrcAlpha},
                                  {blend::SrcAlpha, blend::One},
                                  {blend::DestColor, blend::InvSrcAlpha}};
    for (const Variant& v : variants)
        for (const auto& blend_factors : blends)
            for (uint32_t func = cmp::Never; func <= cmp::Always; ++func)
                for (uint32_t ref : {0u, 0x80u, 0xFFu})
                    for (uint32_t write_mask : {0xFu, 0x5u}) {
                        Case c = base;
                        c.texture = v.texture, c.target = v.target, c.diffuse = v.diffuse;
                        c.mipmapped = v.mipmapped;
                        c.src_blend = blend_factors[0];
                        c.dst_blend = blend_factors[1];
                        c.alpha_func = func;
                        c.alpha_ref = ref;
                        c.write_mask = write_mask;
                        const Rendered fused = render(c, GetParam(), true);
                        EXPECT_EQ(fused.pixels, render(c, GetParam(), false).pixels)
                            << v.name << ", blend " << c.src_blend << ", " << c.dst_blend
                            << ", alpha function " << func << ", reference " << ref
                            << ", write mask " << write_mask;
                        EXPECT_GT(fused.fused_regions, 0u) << v.name;
                    }
}

// Rows whose texels are all opaque have one alpha in every lane, 255 or the colour's: each
// alpha function and reference on it, under each blend, with the rows filtered once (a
// texture magnified along y) and without (minified), tinted or not, whole tiles and
// rectangles that start and end mid-block.
TEST_P(FusedQuad, OpaqueTexelsGiveTheGeneralPathsPixels) {
    const Case base{.name = "magnified",
                    .width = 150,
                    .height = 90,
                    .tex_width = 24,
                    .tex_height = 16,
                    .corners = rectangle(0, 0, 150, 90),
                    .u0 = 0,
                    .v0 = 0,
                    .u1 = 1,
                    .v1 = 1,
                    .diffuse = 0xFFFFFFFF,
                    .src_blend = 0,
                    .dst_blend = 0,
                    .alpha_test = true,
                    .opaque_texels = true};
    struct Variant {
        const char* name;
        Corners corners;
        float u1, v1;
        uint32_t diffuse;
        Format target;
    };
    const Variant variants[] = {
        {"magnified", rectangle(0, 0, 150, 90), 1, 1, 0xFFFFFFFF, Format::X8R8G8B8},
        {"magnified, tinted, alpha target", rectangle(0, 0, 150, 90), 1, 1, 0xC0FF8040,
         Format::A8R8G8B8},
        {"magnified, mid-block", rectangle(5.5f, 3.25f, 141.75f, 86.5f), 1, 1, 0xFFFFFFFF,
         Format::A8R8G8B8},
        {"minified", rectangle(0, 0, 150, 90), 1.3f, 8, 0xFFFFFFFF, Format::X8R8G8B8},
    };
    const uint32_t blends[][2] = {{0, 0},
                                  {blend::One, blend::One},
                                  {blend::SrcAlpha, blend::InvSrcAlpha},
                                  {blend::SrcAlpha, blend::One}};
    for (const Variant& v : variants)
        for (const auto& blend_factors : blends)
            for (uint32_t func = cmp::Never; func <= cmp::Always; ++func)
                for (uint32_t ref : {0u, 0xC0u, 0xFFu}) {
                    Case c = base;
                    c.corners = v.corners, c.u1 = v.u1, c.v1 = v.v1, c.diffuse = v.diffuse;
                    c.target = v.target;
                    c.src_blend = blend_factors[0];
                    c.dst_blend = blend_factors[1];
                    c.alpha_func = func;
                    c.alpha_ref = ref;
                    const Rendered fused = render(c, GetParam(), true);
                    EXPECT_EQ(fused.pixels, render(c, GetParam(), false).pixels)
                        << v.name << ", blend " << c.src_blend << ", " << c.dst_blend
                        << ", alpha function " << func << ", reference " << ref;
                    EXPECT_GT(fused.fused_regions, 0u) << v.name;
                }
}

INSTANTIATE_TEST_SUITE_P(BothSimdForms, FusedQuad,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
