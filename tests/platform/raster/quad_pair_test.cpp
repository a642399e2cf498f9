// Blocks with one live 2x2 quad are shaded two at once, each quad keeping its layout.
// A fan of thin perspective triangles (most of their blocks have one live quad) under
// shaders with dependent reads, the early alpha test and a shader depth: the same
// colours and depths as with every block shaded alone, in both SIMD forms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/raster/raster_scene.h"
#include "platform/raster/shader_fixture.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::Scene;

// Pre-transformed vertex with a diffuse colour and two coordinate sets (FVF 0x244).
struct Vertex2 {
    float x, y, z, rhw;
    uint32_t diffuse;
    float t[2][2];
};
constexpr uint32_t kFvf2 = 0x244;
constexpr uint32_t kSize = 96;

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
                           {{u, 3}, {3 - u, u}}};
        };
        v.push_back(Vertex2{3, 5, 0.1f, 1.0f, 0xFF4080FF, {{0, 0}, {0.5f, 0}}});
        v.push_back(far(a0, 0.0f));
        v.push_back(far(a1, 0.4f));
    }
    return v;
}

struct Case {
    const char* name;
    std::string shader;
    bool alpha_test, depth;
};

const Case kCases[] = {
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
    std::vector<uint32_t> render(const Case& c, bool pairs) {
        Scene s(kSize, kSize, Format::A8R8G8B8, GetParam());
        s.clear(0xFF102030, 0.7f);
        for (uint32_t stage = 0; stage < 3; ++stage) {
            testing::bind(s.state, stage, mip_chain(stage == 1 ? 16 : 32, stage));
            s.state.sampler_states[stage][ss::MagFilter] = texfilter::Linear;
            s.state.sampler_states[stage][ss::MinFilter] = texfilter::Linear;
            s.state.sampler_states[stage][ss::MipFilter] = texfilter::Linear;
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
        std::vector<uint32_t> out = s.pixels(kSize, kSize);
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x)
                out.push_back(uint32_t(s.depth->depth_at(x, y) * 16777215.0f));
        return out;
    }
};

TEST_P(QuadPairs, SameFrameAsBlocksShadedAlone) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> paired = render(c, true);
        EXPECT_EQ(paired, render(c, false));
        // The fan is drawn, and the alpha test drops some of it.
        uint32_t background = 0;
        for (uint32_t i = 0; i < kSize * kSize; ++i) background += paired[i] == 0xFF102030u;
        EXPECT_LT(background, kSize * kSize * 9 / 10);
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, QuadPairs,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
