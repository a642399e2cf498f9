// Screen-aligned rectangles drawn through a ps.1.4 shader with the pixel shaders' fused
// loop on and off, and with the loop running a known shape's steps straight-line or
// through their kernels, give the same pixels: the blur's four shifted reads, reads beside
// texcrd, the colour and texkill, bilinear and point filters wrapped, clamped and
// mirrored, X8R8G8B8 texels whose unused byte is not 255, target and texture sizes off
// the block, tile and power-of-two grids, fractional corners, fans (one pair) and strips
// (triangles that cover tiles alone), alpha tests, blends that read the target and depth
// tests before and after the shader; and quads that are not quite rectangles, or states
// the loop does not run, come out the same too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/raster/raster_scene.h"
#include "platform/raster/shader_fixture.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::Scene;
using testing::varied_texels;

// Pre-transformed vertex with a diffuse colour and four coordinate sets (FVF 0x444).
struct Vertex4 {
    float x, y, z, rhw;
    uint32_t diffuse;
    float t[4][2];
};
constexpr uint32_t kFvf4 = 0x444;

// Where each coordinate set maps the rectangle: u and v at its left, top, right and bottom.
struct Window {
    float u0, v0, u1, v1;
};

// A stage's texture and sampler.
struct Stage {
    uint32_t width = 0, height = 0;  // 0: no texture
    uint32_t filter = texfilter::Linear;
    uint32_t address = texaddress::Clamp;
    Format format = Format::A8R8G8B8;
    bool mipmapped = false;
};

constexpr char kBlur[] =
    "ps.1.4\ndef c0,1.0,0.0,0.0,0.0\ntexld r0,t0\ntexld r1,t1\ntexld r2,t2\ntexld r3,t3\n"
    "mul r0.rgb,r0,v0\nmad r0.rgb,r1,v0,r0\nmad r0.rgb,r2,v0,r0\nmad r0.rgb,r3,v0,r0\n"
    "mov r0.a,c0.r\n";
// A read beside texcrd of its own coordinates and of another set.
constexpr char kTexcrd[] =
    "ps.1.4\ntexcrd r1.rgb, t1\ntexcrd r2.rgb, t0\ntexld r0, t0\ntexld r3, t1\n"
    "mad r0.rgb, r0, r1, r2\nlrp r0.a, r3.a, r0.a, v0.a\n";
// Two reads blended by the colour; the alpha from the reads.
constexpr char kColour[] =
    "ps.1.4\ntexld r0, t0\ntexld r1, t1\nlrp r0, v0, r0, r1\nmul_x2 r0.a, r0.a, r1.a\n";
// texkill of coordinates that cross zero, beside a read.
constexpr char kKill[] = "ps.1.4\ntexkill t1\ntexld r0, t0\nmul r0, r0, v0\n";
// A second phase reading coordinates that the first computed: not interpolated.
constexpr char kDependent[] = "ps.1.4\ntexld r0, t0\nphase\ntexld r1, r0\nmul r0, r1, v0\n";

enum class Depth { Off, Test, TestAfterAlpha };

struct Case {
    const char* name;
    const char* shader;
    uint32_t width, height;  // the target
    float x0, y0, x1, y1;    // the rectangle
    Window windows[4];
    Stage stages[4];
    uint32_t diffuse_left = 0xFFFFFFFF, diffuse_right = 0xFFFFFFFF;
    uint32_t src_blend = 0, dst_blend = 0;  // 0: no blending
    bool alpha_test = false;
    Depth depth = Depth::Off;
    bool strip = false;   // a strip, whose two triangles have their own reference points
    bool runs = true;     // the fused loop takes the rectangle
    float rhw_right = 1;  // the right corners' 1/w: perspective where it is not 1
    Format target = Format::X8R8G8B8;
    uint32_t alpha_func = cmp::Greater, alpha_ref = 0x80;  // with alpha_test
};

// The frame, and how many tile regions the fused loop shaded in the rectangles.
struct Rendered {
    std::vector<uint32_t> pixels;
    uint64_t regions;
};

// How the rectangles are shaded: the general path, or the fused loop running the
// shader's steps through their kernels or, for a program of known shape, straight-line.
enum class Path { General, FusedSteps, Fused };

Rendered render(const Case& c, SimdForm simd, Path path, float corner_shift = 0,
                int moved_corner = -1) {
    Scene s(c.width, c.height, c.target, simd);
    s.pipeline.set_fused_shaders(path != Path::General);
    s.pipeline.set_whole_shader_programs(path != Path::FusedSteps);
    s.clear(0xFF000000, 0.5f);
    // A destination (and depth) that differs from pixel to pixel, through the general path.
    auto& stage = s.state.stage_states[0];
    stage[tss::ColorOp] = stage[tss::AlphaOp] = top::SelectArg1;
    testing::bind(s.state, 0, {make_texture(7, 5, varied_texels(7, 5, 1))});
    const float w = float(c.width), h = float(c.height);
    std::vector<testing::TLVertex> background = {{0, 0, 0.1f, 1, 0xFFFFFFFF, 0, 0},
                                                 {w, 0, 0.9f, 1, 0xFFFFFFFF, 1, 0},
                                                 {0, h, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                                                 {w, h, 0.3f, 1, 0xFFFFFFFF, 1, 1}};
    auto& r = s.state.render_states;
    r[rs::ZEnable] = c.depth != Depth::Off;
    r[rs::ZFunc] = cmp::Always;
    r[rs::ZWriteEnable] = 1;
    s.draw(0x144, background, prim::TriangleStrip);
    s.pipeline.flush();
    const uint64_t before = s.pipeline.fused_shader_regions();

    s.state.pixel_shader = testing::pixel_shader(c.shader);
    for (uint32_t k = 0; k < 4; ++k) {
        const Stage& st = c.stages[k];
        s.state.textures[k] = TextureBinding{};
        if (st.width == 0) continue;
        std::vector<SurfacePtr> levels =
            testing::random_levels(st.width, st.height, 11 + k, st.mipmapped, st.format);
        // The unused byte of X8R8G8B8 texels, which reads as 255, holds something else.
        if (st.format == Format::X8R8G8B8)
            for (uint32_t y = 0; y < st.height; ++y)
                for (uint32_t x = 0; x < st.width; ++x)
                    levels[0]->row(y)[4 * x + 3] = uint8_t(x * 37 + y);
        testing::bind(s.state, k, levels);
        auto& ss = s.state.sampler_states[k];
        ss[ss::MagFilter] = ss[ss::MinFilter] = st.filter;
        ss[ss::MipFilter] = st.mipmapped ? texfilter::Linear : texfilter::None;
        ss[ss::AddressU] = ss[ss::AddressV] = st.address;
    }
    r[rs::AlphaBlendEnable] = c.src_blend != 0;
    r[rs::SrcBlend] = c.src_blend;
    r[rs::DestBlend] = c.dst_blend;
    r[rs::AlphaTestEnable] = c.alpha_test || c.depth == Depth::TestAfterAlpha;
    r[rs::AlphaFunc] = c.alpha_test ? c.alpha_func : cmp::Always;
    r[rs::AlphaRef] = c.alpha_ref;
    r[rs::ZFunc] = cmp::LessEqual;
    // Clockwise from the top left; each corner's coordinates in every set.
    const float xs[4] = {c.x0, c.x1, c.x1, c.x0}, ys[4] = {c.y0, c.y0, c.y1, c.y1};
    const bool right[4] = {false, true, true, false}, bottom[4] = {false, false, true, true};
    std::vector<Vertex4> fan;
    for (int k = 0; k < 4; ++k) {
        const float rhw = right[k] ? c.rhw_right : 1.0f;
        Vertex4 v{xs[k], ys[k], 0.4f, rhw, right[k] ? c.diffuse_right : c.diffuse_left, {}};
        if (k == moved_corner) {
            v.x += corner_shift;
            v.y -= corner_shift;
        }
        for (int t = 0; t < 4; ++t) {
            const Window& win = c.windows[t];
            v.t[t][0] = (right[k] ? win.u1 : win.u0) * rhw;
            v.t[t][1] = (bottom[k] ? win.v1 : win.v0) * rhw;
        }
        fan.push_back(v);
    }
    const uint32_t type = c.strip ? prim::TriangleStrip : prim::TriangleFan;
    if (c.strip) std::swap(fan[2], fan[3]);
    s.draw(kFvf4, fan, type);
    // The same rectangle again, over the first, as the blur adds its passes.
    s.draw(kFvf4, fan, type);
    std::vector<uint32_t> pixels = s.pixels(c.width, c.height);
    return {std::move(pixels), s.pipeline.fused_shader_regions() - before};
}

// The pixels where two frames differ, and the first of them, for a short failure message.
std::string differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                        uint32_t width) {
    size_t n = 0, first = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i] && n++ == 0) first = i;
    if (n == 0 && a.size() == b.size()) return "";
    return std::to_string(n) + " pixels, the first at (" + std::to_string(first % width) + ", " +
           std::to_string(first / width) + ")";
}

class FusedShader : public ::testing::TestWithParam<SimdForm> {};

TEST_P(FusedShader, GivesTheGeneralPathsPixels) {
    using texaddress::Clamp, texaddress::Mirror, texaddress::Wrap;
    using texfilter::Linear, texfilter::Point;
    const uint32_t kOne = blend::One, kSrcAlpha = blend::SrcAlpha;
    constexpr float o = 0.0375f;
    const Window blur[4] = {{o, o, 1, 1}, {0, o, 1 - o, 1}, {o, 0, 1, 1 - o}, {0, 0, 1 - o, 1 - o}};
    const Window repeated[4] = {
        {-0.3f, 0.2f, 3.7f, 2.6f}, {1.5f, -2, -1.25f, 0.75f}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    const Window unit[4] = {{0, 0, 1, 1}, {0.1f, 0, 0.9f, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    const Stage b256{256, 256, Linear}, p256{256, 256, Point};
    const Stage odd{37, 23, Linear}, odd_point{29, 17, Point};
    const Stage wrap{24, 16, Linear, Wrap}, mirror{30, 20, Linear, Mirror};
    const Stage point_wrap{24, 16, Point, Wrap}, point_mirror{30, 20, Point, Mirror};
    const Stage opaque{16, 16, Linear, Clamp, Format::X8R8G8B8}, one{1, 1, Linear, Wrap};
    const Stage mipmapped{64, 64, Linear, Clamp, Format::A8R8G8B8, true};
    const Stage none{};
    // clang-format off
    const Case cases[] = {
        {"blur", kBlur, 128, 128, 0, 0, 128, 128, {blur[0], blur[1], blur[2], blur[3]}, {b256, b256, p256, p256}, 0x24242424, 0x24242424, kOne, kOne},
        {"blur, magnified, strip", kBlur, 300, 200, 0, 0, 300, 200, {blur[0], blur[1], blur[2], blur[3]}, {odd, b256, odd_point, p256}, 0x20202020, 0x20202020, kOne, kOne, false, Depth::Off, true},
        {"blur, alpha target, fractional", kBlur, 99, 77, 3.25f, 5.5f, 91.75f, 70.125f, {blur[0], blur[1], blur[2], blur[3]}, {opaque, odd, b256, odd_point}, 0x80402010, 0x80201008, kSrcAlpha, kOne, false, Depth::Off, false, true, 1, Format::A8R8G8B8},
        {"blur, a stage without a texture, depth", kBlur, 80, 60, 0, 0, 80, 60, {blur[0], blur[1], blur[2], blur[3]}, {b256, odd, none, p256}, 0x30303030, 0x30303030, kOne, kOne, true, Depth::Test},
        {"texcrd, wrapped", kTexcrd, 96, 80, 0, 0, 96, 80, {repeated[0], repeated[1], unit[2], unit[3]}, {wrap, mirror, none, none}, 0xFF00FFFF, 0x20FF0000, kSrcAlpha, blend::InvSrcAlpha},
        {"colour, mirrored, point", kColour, 90, 66, 0, 0, 90, 66, {repeated[0], repeated[1], unit[2], unit[3]}, {point_mirror, point_wrap, none, none}, 0xC0A08060, 0x4080FF10},
        {"colour, one texel, no texture", kColour, 70, 50, -13, -7, 90, 61, {unit[0], unit[1], unit[2], unit[3]}, {one, none, none, none}, 0xFFFFFFFF, 0x00000000, kOne, kOne},
        {"alpha tested", kColour, 64, 64, 0, 0, 64, 64, {unit[0], unit[1], unit[2], unit[3]}, {odd, opaque, none, none}, 0x80808080, 0xFF00FF00, 0, 0, true},
        {"depth", kColour, 150, 90, 3.25f, 5.5f, 141.75f, 77.125f, {unit[0], repeated[1], unit[2], unit[3]}, {odd, wrap, none, none}, 0xFFFFFFFF, 0x80402010, 0, 0, false, Depth::Test},
        {"depth after the alpha test, strip", kColour, 200, 120, 0, 0, 200, 120, {repeated[0], unit[1], unit[2], unit[3]}, {mirror, odd, none, none}, 0xFFFFFFFF, 0x80402010, kSrcAlpha, kOne, true, Depth::TestAfterAlpha, true},
        {"texkill, depth", kKill, 67, 41, 1, 2, 66, 40, {unit[0], {-0.5f, -0.3f, 0.5f, 0.7f}, unit[2], unit[3]}, {odd, none, none, none}, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, false, Depth::Test},
        {"huge coordinates", kColour, 40, 40, 0, 0, 40, 40, {{-3e9f, 1e30f, 3e9f, -1e30f}, {0, 0, 1e7f, 1e7f}, unit[2], unit[3]}, {wrap, point_mirror, none, none}},
        // States and shapes the loop does not take.
        {"mipmapped", kColour, 64, 64, 0, 0, 64, 64, {unit[0], unit[1], unit[2], unit[3]}, {mipmapped, odd, none, none}, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, false, Depth::Off, false, false},
        {"dependent read", kDependent, 64, 64, 0, 0, 64, 64, {unit[0], unit[1], unit[2], unit[3]}, {odd, b256, none, none}, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, false, Depth::Off, false, false},
        {"perspective", kColour, 64, 64, 0, 0, 64, 64, {unit[0], unit[1], unit[2], unit[3]}, {odd, wrap, none, none}, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, false, Depth::Off, false, false, 0.5f},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Rendered fused = render(c, GetParam(), Path::Fused),
                       steps = render(c, GetParam(), Path::FusedSteps),
                       general = render(c, GetParam(), Path::General);
        EXPECT_EQ(differences(fused.pixels, general.pixels, c.width), "") << c.name;
        EXPECT_EQ(differences(steps.pixels, general.pixels, c.width), "") << c.name << ", steps";
        // The loop runs in every case that says so, so the comparison means something.
        EXPECT_EQ(fused.regions > 0, c.runs) << c.name;
        EXPECT_EQ(steps.regions, fused.regions) << c.name;
        EXPECT_EQ(general.regions, 0u) << c.name;
        if (c.width > 150 || !c.runs) continue;
        // Slightly off a rectangle: one corner moved by a sixteenth of a pixel, each way.
        for (int corner = 0; corner < 4; ++corner)
            for (float shift : {1.0f / 16, -1.0f / 16}) {
                EXPECT_EQ(differences(render(c, GetParam(), Path::Fused, shift, corner).pixels,
                                      render(c, GetParam(), Path::General, shift, corner).pixels,
                                      c.width),
                          "")
                    << c.name << ", corner " << corner << " moved by " << shift;
            }
    }
}

// The blur's alpha is a constant, the same in every lane: 1, one between and 0, under each
// alpha function and reference, each blend that reads the alpha and one that does not,
// and with a depth test before the shader and after the alpha test.
TEST_P(FusedShader, ConstantAlphaTestsAndBlendsGiveTheGeneralPathsPixels) {
    constexpr float o = 0.0375f;
    const Window blur[4] = {{o, o, 1, 1}, {0, o, 1 - o, 1}, {o, 0, 1, 1 - o}, {0, 0, 1 - o, 1 - o}};
    const Stage odd{37, 23, texfilter::Linear};
    const std::string body =
        "texld r0,t0\ntexld r1,t1\ntexld r2,t2\ntexld r3,t3\nmul r0.rgb,r0,v0\n"
        "mad r0.rgb,r1,v0,r0\nmad r0.rgb,r2,v0,r0\nmad r0.rgb,r3,v0,r0\nmov r0.a,c0.r\n";
    const std::string shaders[] = {"ps.1.4\ndef c0,1.0,0.0,0.0,0.0\n" + body,
                                   "ps.1.4\ndef c0,0.6,0.0,0.0,0.0\n" + body,
                                   "ps.1.4\ndef c0,0.0,0.0,0.0,0.0\n" + body};
    const uint32_t blends[][2] = {{0, 0},
                                  {blend::One, blend::One},
                                  {blend::SrcAlpha, blend::InvSrcAlpha},
                                  {blend::SrcAlpha, blend::One}};
    for (const std::string& shader : shaders)
        for (const auto& blend_factors : blends)
            for (Depth depth : {Depth::Off, Depth::Test, Depth::TestAfterAlpha})
                for (uint32_t func = cmp::Never; func <= cmp::Always; ++func)
                    for (uint32_t ref : {0u, 0x99u, 0xFFu}) {
                        const Case c{"blur",
                                     shader.c_str(),
                                     70,
                                     50,
                                     0,
                                     0,
                                     70,
                                     50,
                                     {blur[0], blur[1], blur[2], blur[3]},
                                     {odd, odd, odd, odd},
                                     0x30303030,
                                     0x30303030,
                                     blend_factors[0],
                                     blend_factors[1],
                                     true,
                                     depth,
                                     false,
                                     true,
                                     1,
                                     Format::A8R8G8B8,
                                     func,
                                     ref};
                        const Rendered fused = render(c, GetParam(), Path::Fused);
                        EXPECT_EQ(differences(fused.pixels,
                                              render(c, GetParam(), Path::General).pixels, c.width),
                                  "")
                            << shader << "blend " << c.src_blend << ", " << c.dst_blend
                            << ", depth " << int(depth) << ", alpha function " << func
                            << ", reference " << ref;
                        EXPECT_GT(fused.regions, 0u);
                    }
}

INSTANTIATE_TEST_SUITE_P(BothSimdForms, FusedShader,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
