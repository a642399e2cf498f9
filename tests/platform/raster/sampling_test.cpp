#include <gtest/gtest.h>

#include "platform/raster/raster_scene.h"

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
std::vector<uint32_t> ramp() { return {0xFF000000, 0xFF404040, 0xFF808080, 0xFFC0C0C0}; }

TEST_P(Sampling, PointAndBilinearValuesAndTheHalfTexelOffset) {
  Scene s(8, 8, Format::A8R8G8B8, GetParam());
  testing::bind(s.state, 0, {make_texture(4, 1, ramp())});
  s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
  // The quad (0,0)-(8,8) with u 0..1 samples pixel i at u = i / 8: texel floor(i / 2) when point sampled.
  filter(s, texfilter::Point);
  draw(s, 0, 0, 1, 1);
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(s.pixel(x, 3), ramp()[x / 2]) << x;
  // Bilinear: s = u * 4 - 0.5, pixel 2 (u = .25) sits half-way between texels 0 and 1; pixel 3 at .75 of it.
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
  const Case cases[] = {{Format::A8R8G8B8, 3, 5},  {Format::X8R8G8B8, 7, 1}, {Format::R5G6B5, 5, 3},
                        {Format::X1R5G5B5, 1, 1},  {Format::A1R5G5B5, 6, 2}, {Format::A4R4G4B4, 3, 3},
                        {Format::A8R8G8B8, 2048, 1}};
  for (const Case& c : cases) {
    std::vector<uint32_t> texels(size_t(c.w) * c.h);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint32_t(i * 2654435761u) | 0x80000000u;
    SurfacePtr tex = make_texture(c.w, c.h, texels, c.format);
    Scene s(8, 8, Format::A8R8G8B8, GetParam());
    testing::bind(s.state, 0, {tex});
    s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
    filter(s, texfilter::Point, texaddress::Wrap);
    // Texel (i, j) is hit at pixel centre (i + .5) / w; sample texel (w - 1, h - 1) and (0, 0) across the seam.
    float u = (float(c.w) - 0.5f) / float(c.w), v = (float(c.h) - 0.5f) / float(c.h);
    s.quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, u, v, u, v);
    EXPECT_EQ(s.pixel(4, 4), tex->argb_at(c.w - 1, c.h - 1)) << int(c.format) << " " << c.w;
    s.quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, u + 1.0f / float(c.w), v + 1.0f / float(c.h), u + 1.0f / float(c.w),
           v + 1.0f / float(c.h));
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
      {16, texfilter::Point, 0, 0, colours[0]},  // 1:1
      {8, texfilter::Point, 0, 0, colours[1]},   // 2 texels per pixel: level 1
      {4, texfilter::Point, 0, 0, colours[2]},   // level 2
      {8, texfilter::None, 0, 0, colours[0]},    // no mipmapping
      {8, texfilter::Point, 1, 0, colours[2]},   // LOD bias +1
      {16, texfilter::Point, 0, 3, colours[3]},  // MAXMIPLEVEL 3
      {1, texfilter::Point, 0, 0, colours[4]},   // clamped to the last level
      {8, texfilter::Linear, -0.5f, 0, 0xFF200000}, // trilinear half-way between levels 0 and 1
  };
  for (const Case& c : cases) {
    Scene s(16, 16, Format::A8R8G8B8, GetParam());
    s.clear(0);
    testing::bind(s.state, 0, levels);
    s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
    auto& ss = s.state.sampler_states[0];
    ss[ss::MipFilter] = c.mip;
    ss[ss::MipMapLodBias] = float_bits(c.bias);
    ss[ss::MaxMipLevel] = c.max_level;
    s.quad(0, 0, c.quad, c.quad, 0xFFFFFFFF, 0.5f, 0, 0, 1, 1);
    EXPECT_TRUE(near_colour(s.pixel(0, 0), c.expect)) << c.quad << " " << c.mip << std::hex << " " << s.pixel(0, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BothSimdForms, Sampling, ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
