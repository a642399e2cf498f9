// The order in which a block's program runs, against the plain order, in both SIMD
// forms. The early alpha test: where one texel's alpha decides the alpha test, the
// test of that alpha runs before the rest of the program; each case renders a program
// that has the early read and its twin that has none (its output alpha plus a zero,
// the same value by another path). Quad pairs: blocks with one live 2x2 quad are
// shaded two at once, each quad keeping its layout; a fan of thin perspective
// triangles (most of their blocks have one live quad) must give the colours and
// depths of every block shaded alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/raster/pixel_program.h"
#include "platform/raster/raster_scene.h"
#include "platform/raster/shader_fixture.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::Scene;
using testing::trilinear;

// Pre-transformed vertex with both colours and two coordinate sets (FVF 0x2C4).
struct Vertex2 {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float t[2][2];
};
constexpr uint32_t kFvf2 = 0x2C4;
constexpr uint32_t kSize = 64;
constexpr uint32_t kClear = 0xFF102030;

// An alpha of 0 or 255 in 8 x 8 squares with a ramp across each, mipmapped, so that
// whole blocks fail a test and others pass in part.
std::vector<SurfacePtr> alpha_squares() {
    std::vector<SurfacePtr> levels;
    for (uint32_t s = 32; s >= 1; s /= 2) {
        std::vector<uint32_t> texels(s * s);
        const uint32_t square = s >= 4 ? s / 4 : 1;
        for (uint32_t y = 0; y < s; ++y)
            for (uint32_t x = 0; x < s; ++x) {
                const bool on = ((x / square + y / square) & 1) != 0;
                const uint32_t alpha = on ? 255 - 16 * (x % square) : 8 * (y % square);
                texels[y * s + x] =
                    (alpha << 24) | (0x30 + 4 * x) << 16 | (0x80 + 2 * y) << 8 | 0x40;
            }
        levels.push_back(make_texture(s, s, texels));
    }
    return levels;
}

// A perspective pair of triangles over the target, its diffuse alpha graded.
std::vector<Vertex2> slanted_quad() {
    const float w = float(kSize), h = float(kSize);
    auto v = [](float x, float y, float rhw, uint32_t colour, float u, float t) {
        return Vertex2{x, y, 0.5f, rhw, colour, 0xFF203040, {{u, t}, {t, u}}};
    };
    return {v(0, 0, 1.0f, 0xFFFF8040, 0, 0),  v(w, 0, 0.25f, 0x20FFFFFF, 2, 0),
            v(0, h, 1.0f, 0x90408020, 0, 2),  v(w, 0, 0.25f, 0x20FFFFFF, 2, 0),
            v(w, h, 0.25f, 0xC000FF80, 2, 2), v(0, h, 1.0f, 0x90408020, 0, 2)};
}

struct Case {
    const char* name;
    // A pixel shader's instructions after the definitions, or empty for the stages.
    std::string shader;
    // The stages: stage 0's colour and alpha operations (texture, diffuse).
    uint32_t colour_op, alpha_op;
    uint32_t func, ref;
    bool early, exact;  // the program's decision
};

// clang-format off
const Case kCases[] = {
    {"ShaderTexelAlpha", "texld r0, t0\nmul r0.rgb, r0, v0", 0, 0, cmp::Greater, 0x60, true, true},
    {"ShaderTexelAlphaUnderLess", "texld r0, t0\nmul r0.rgb, r0, v0", 0, 0, cmp::Less, 0x60, true, true},
    {"ShaderProduct", "texld r0, t0\nmul r0, r0, v0", 0, 0, cmp::GreaterEqual, 0x30, true, false},
    // A smaller alpha passes LESS: the product's texel alpha alone must not drop a pixel.
    {"ShaderProductUnderLess", "texld r0, t0\nmul r0, r0, v0", 0, 0, cmp::Less, 0x30, true, false},
    {"ShaderProductWithComplement", "texld r0, t0\nmul r0, r0, 1-v0", 0, 0, cmp::Greater, 0x18, true, false},
    // Read after a dependent read, and moved ahead of it.
    {"ShaderFeather",
     "texcrd r1.rgb, t1\ntexld r2, t0\nmov r1.a, c0.a\nmul r2, r2, c0\nadd r2, r2, r1\n"
     "phase\ntexld r0, t0\ntexld r1, r2\nmul r0, r0, r1\nmul_x2 r0.rgb, r0, v0",
     0, 0, cmp::Greater, 0x40, true, false},
    // Early reads that must keep their place: coordinates from phase 1, and a destination
    // an earlier read still needs.
    {"ShaderComputedCoordinates", "texcrd r1.rgb, t0\nphase\ntexld r0, r1\nmul r0, r0, v0",
     0, 0, cmp::Greater, 0x40, true, false},
    {"ShaderDestinationInUse",
     "texcrd r0.rgb, t1\nmov r2.rgb, r0\nphase\ntexld r0, t0\ntexld r1, r2\nmul r0, r0, r1",
     0, 0, cmp::Greater, 0x40, true, false},
    {"ShaderScaledProduct", "texld r0, t0\nmul_x2 r0, r0, v0", 0, 0, cmp::Greater, 0x60, false, false},
    {"ShaderApplicationConstant", "texld r0, t0\nmul r0, r0, c5", 0, 0, cmp::Greater, 0x20, false, false},
    {"ShaderTwoTexels", "texld r0, t0\ntexld r1, t1\nadd r0.a, r0.a, r1.a", 0, 0, cmp::Greater, 0xA0, false, false},
    {"StagesTexelAlpha", "", top::Modulate, top::SelectArg1, cmp::Greater, 0x60, true, true},
    {"StagesProduct", "", top::Modulate, top::Modulate, cmp::Greater, 0x30, true, false},
    {"StagesProductUnderLess", "", top::Modulate, top::Modulate, cmp::Less, 0x30, true, false},
    // A colour operation the packed form has not: the float program.
    {"FloatStagesProduct", "", top::AddSigned, top::Modulate, cmp::GreaterEqual, 0x30, true, false},
    {"StagesBlend", "", top::Modulate, top::BlendDiffuseAlpha, cmp::Greater, 0x60, false, false},
};
// clang-format on

class EarlyAlphaFrames : public ::testing::TestWithParam<SimdForm> {
protected:
    // The case's program, or with `twin` the same output with no early read.
    static void set_up(Scene& s, const Case& c, bool twin) {
        s.clear(kClear);
        testing::bind(s.state, 0, alpha_squares());
        trilinear(s.state, 0);
        testing::bind(s.state, 1,
                      {make_texture(2, 2, {0xFF0000FF, 0x80FFFFFF, 0xFF00FF00, 0xC0FF0000})});
        s.state.render_states[rs::AlphaTestEnable] = 1;
        s.state.render_states[rs::AlphaFunc] = c.func;
        s.state.render_states[rs::AlphaRef] = c.ref;
        s.state.ps_constants[5] = {0.5f, 0.5f, 0.5f, 0.5f};
        if (!c.shader.empty()) {
            const std::string text = "ps.1.4\ndef c0, 0.2, 0.2, 0.1, 1.0\ndef c7, 0, 0, 0, 0\n" +
                                     c.shader + (twin ? "\nadd r0.a, r0.a, c7.a\n" : "\n");
            s.state.pixel_shader = testing::pixel_shader(text);
            return;
        }
        auto& t0 = s.state.stage_states[0];
        t0[tss::ColorOp] = c.colour_op;
        t0[tss::AlphaOp] = c.alpha_op;
        t0[tss::ColorArg1] = t0[tss::AlphaArg1] = ta::Texture;
        t0[tss::ColorArg2] = t0[tss::AlphaArg2] = ta::Diffuse;
        // Stage 1 passes the colour on; the twin adds the factor's zero alpha.
        auto& t1 = s.state.stage_states[1];
        t1[tss::ColorOp] = top::SelectArg1;
        t1[tss::ColorArg1] = t1[tss::AlphaArg1] = ta::Current;
        t1[tss::AlphaOp] = twin ? top::Add : top::SelectArg1;
        t1[tss::AlphaArg2] = ta::TFactor;
        s.state.render_states[rs::TextureFactor] = 0x00FFFFFF;
    }

    static raster::EarlyAlpha decision(const Scene& s) {
        if (s.state.pixel_shader) return s.state.pixel_shader->pixel.program.early;
        PixelProgram p;
        compile_pixel_program(s.state, p);
        return p.early;
    }

    std::vector<uint32_t> render(const Case& c, bool twin) {
        Scene s(kSize, kSize, Format::A8R8G8B8, GetParam());
        set_up(s, c, twin);
        s.draw(kFvf2, slanted_quad());
        return s.pixels(kSize, kSize);
    }
};

TEST_P(EarlyAlphaFrames, SameFrameWithAndWithoutTheEarlyTest) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Scene s(kSize, kSize, Format::A8R8G8B8, GetParam()), twin(kSize, kSize);
        set_up(s, c, false);
        set_up(twin, c, true);
        const raster::EarlyAlpha e = decision(s);
        EXPECT_EQ(e.split != 0, c.early);
        if (c.early) {
            EXPECT_EQ(e.exact, c.exact);
        }
        EXPECT_EQ(decision(twin).split, 0);
        const std::vector<uint32_t> frame = render(c, false);
        EXPECT_EQ(frame, render(c, true));
        // The test drops some pixels and keeps others.
        uint32_t dropped = 0;
        for (uint32_t p : frame) dropped += p == kClear;
        EXPECT_GT(dropped, kSize * kSize / 20);
        EXPECT_LT(dropped, kSize * kSize * 19 / 20);
    }
}

// Whether the early test may drop a pixel: a bounding alpha only under the tests
// that no smaller alpha passes.
TEST(EarlyAlphaDecision, AppliesUnderTheTestsItDecides) {
    const raster::EarlyAlpha none{}, exact{1, 0, true}, bound{1, 0, false};
    for (uint32_t func = cmp::Never; func <= cmp::Always; ++func) {
        EXPECT_FALSE(early_alpha_applies(none, func));
        EXPECT_EQ(early_alpha_applies(exact, func), func != cmp::Always) << func;
        EXPECT_EQ(early_alpha_applies(bound, func),
                  func == cmp::Greater || func == cmp::GreaterEqual)
            << func;
    }
}

// Where the early read lands: first where it depends on no earlier step and no earlier
// step touches its destination, in its own place otherwise. Where first, the coordinates
// it reads lead the inputs, the only ones a block loads before the early test.
TEST(EarlyAlphaDecision, IndependentReadMovesFirst) {
    struct Placement {
        const char* shader;
        uint32_t split;  // one past the early read
        uint32_t early_coords;
    };
    const Placement kPlacements[] = {
        {"texcrd r1.rgb, t1\ntexld r2, t0\nmov r1.a, c0.a\nmul r2, r2, c0\nadd r2, r2, r1\n"
         "phase\ntexld r0, t0\ntexld r1, r2\nmul r0, r0, r1",
         1, 2},
        {"texld r1, t1\nphase\ntexld r0, t0\nmul r0.rgb, r0, r1", 1, 2},
        {"texcrd r1.rgb, t0\nphase\ntexld r0, r1\nmul r0, r0, v0", 2, 0},
        {"texcrd r0.rgb, t1\nmov r2.rgb, r0\nphase\ntexld r0, t0\ntexld r1, r2\nmul r0, r0, r1", 3,
         0},
    };
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.shader);
        const auto program =
            testing::pixel_shader(std::string("ps.1.4\ndef c0, 0.2, 0.2, 0.1, 1.0\n") + p.shader);
        ASSERT_TRUE(program);
        const PixelShaderCode& code = program->pixel;
        ASSERT_EQ(code.program.early.split, p.split);
        const PsStep& read = code.steps[p.split - 1];
        EXPECT_EQ(read.kind, PsStepKind::Texld);
        EXPECT_EQ(read.stage, 0);
        EXPECT_EQ(code.program.early.source, read.dst[3]);
        ASSERT_EQ(code.early_coords, p.early_coords);
        for (uint32_t k = 0; k < p.early_coords; ++k) {
            EXPECT_TRUE(code.coords[k].slot == read.a[0] || code.coords[k].slot == read.a[1]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, EarlyAlphaFrames,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

constexpr uint32_t kFanSize = 96;

std::vector<SurfacePtr> mip_chain(uint32_t size, uint32_t seed) {
    std::vector<SurfacePtr> levels;
    for (uint32_t s = size; s >= 1; s /= 2) {
        std::vector<uint32_t> texels(s * s);
        for (uint32_t i = 0; i < s * s; ++i) texels[i] = (i * 2654435761u + seed) | 0x10000000u;
        levels.push_back(make_texture(s, s, texels));
    }
    return levels;
}

// Sixteen thin triangles from a point near the top left, deeper towards their far ends.
std::vector<Vertex2> thin_fan() {
    std::vector<Vertex2> v;
    for (int i = 0; i < 16; ++i) {
        const float a0 = 0.1f * float(i), a1 = a0 + 0.035f, r = 110.0f;
        auto far = [&](float a, float u) {
            return Vertex2{3 + r * std::cos(a),
                           5 + r * std::sin(a),
                           0.2f + 0.04f * float(i),
                           0.3f,
                           0x80FFC040u + uint32_t(i) * 0x0B050301u,
                           0,
                           {{u, 3}, {3 - u, u}}};
        };
        v.push_back(Vertex2{3, 5, 0.1f, 1.0f, 0xFF4080FF, 0, {{0, 0}, {0.5f, 0}}});
        v.push_back(far(a0, 0.0f));
        v.push_back(far(a1, 0.4f));
    }
    return v;
}

struct PairCase {
    const char* name;
    std::string shader;
    bool alpha_test, depth;
};

const PairCase kPairCases[] = {
    {"DependentRead",
     "def c0, 0.2, 0.2, 0.1, 1.0\ntexcrd r1.rgb, t1\ntexld r2, t0\nmov r1.a, c0.a\n"
     "mul r2, r2, c0\nadd r2, r2, r1\nphase\ntexld r0, t0\ntexld r1, r2\nmul r0, r0, r1\n"
     "mul_x2 r0.rgb, r0, v0",
     false, false},
    {"EarlyAlphaTest", "texld r0, t0\ntexld r1, t1\nmul r0, r0, v0\nmul r0.rgb, r0, r1", true,
     false},
    {"ShaderDepth", "texcrd r5.rgb, t0\nphase\ntexld r0, t0\ntexdepth r5\nmul r0, r0, v0", false,
     true},
};

class QuadPairs : public ::testing::TestWithParam<SimdForm> {
protected:
    // Colours then depths, with `pairs` saying whether one-quad blocks are paired.
    std::vector<uint32_t> render(const PairCase& c, bool pairs) {
        Scene s(kFanSize, kFanSize, Format::A8R8G8B8, GetParam());
        s.clear(0xFF102030, 0.7f);
        for (uint32_t stage = 0; stage < 3; ++stage) {
            testing::bind(s.state, stage, mip_chain(stage == 1 ? 16 : 32, stage));
            trilinear(s.state, stage);
        }
        auto shader = testing::pixel_shader("ps.1.4\n" + c.shader + "\n");
        EXPECT_TRUE(shader && shader->pixel.program.pairs_quads) << c.name;
        if (!shader) return {};
        // The program is the test's own: it may turn the pairing off.
        const_cast<ShaderProgram&>(*shader).pixel.program.pairs_quads = pairs;
        s.state.pixel_shader = shader;
        s.state.render_states[rs::AlphaBlendEnable] = 1;
        s.state.render_states[rs::SrcBlend] = blend::SrcAlpha;
        s.state.render_states[rs::DestBlend] = blend::InvSrcAlpha;
        s.state.render_states[rs::AlphaTestEnable] = c.alpha_test;
        s.state.render_states[rs::AlphaFunc] = cmp::Greater;
        s.state.render_states[rs::AlphaRef] = 0x70;
        s.state.render_states[rs::ZEnable] = c.depth;
        s.state.render_states[rs::ZWriteEnable] = c.depth;
        s.draw(kFvf2, thin_fan());
        std::vector<uint32_t> out = s.pixels(kFanSize, kFanSize);
        for (uint32_t y = 0; y < kFanSize; ++y)
            for (uint32_t x = 0; x < kFanSize; ++x)
                out.push_back(uint32_t(s.depth->depth_at(x, y) * 16777215.0f));
        return out;
    }
};

TEST_P(QuadPairs, SameFrameAsBlocksShadedAlone) {
    for (const PairCase& c : kPairCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> paired = render(c, true);
        EXPECT_EQ(paired, render(c, false));
        // The fan is drawn, and the alpha test drops some of it.
        uint32_t background = 0;
        for (uint32_t i = 0; i < kFanSize * kFanSize; ++i) background += paired[i] == 0xFF102030u;
        EXPECT_LT(background, kFanSize * kFanSize * 9 / 10);
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, QuadPairs,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
