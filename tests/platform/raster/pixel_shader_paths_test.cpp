// Compiled ps.1.4 steps against the interpreter they replace: every shader shape the
// shader and effect tests draw, over one perspective scene (six coordinate sets that
// cross zero and wrap, both colours, mipmapped, single-level and missing textures),
// with and without the early alpha test, with depth written and tested after, in
// both SIMD forms; every pixel must be the same. Programs of known shapes run as
// whole functions too, compared in the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/raster/raster_scene.h"
#include "platform/raster/shader_fixture.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::Scene;

// Pre-transformed vertex with both colours and six four-component coordinate sets.
struct Vertex6 {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float t[6][4];
};
constexpr uint32_t kFvf6 = 0x0AAA06C4;
constexpr uint32_t kSize = 48;

// Levels of a checker whose alpha and colour vary from texel to texel and level to
// level, so that every filter weight and every alpha test outcome shows.
std::vector<SurfacePtr> graded_chain(uint32_t size, uint32_t seed) {
    std::vector<SurfacePtr> levels;
    for (uint32_t s = size, level = 0; s >= 1; s /= 2, ++level) {
        std::vector<uint32_t> texels(s * s);
        for (uint32_t i = 0; i < s * s; ++i) {
            uint32_t h = (i + 1) * 2654435761u ^ (seed + level) * 40503u;
            h ^= h >> 13;
            texels[i] = h * 2246822519u;
        }
        levels.push_back(make_texture(s, s, texels));
    }
    return levels;
}

std::vector<Vertex6> scene_triangles() {
    auto v = [](float x, float y, float z, float rhw, uint32_t diffuse, float u, float w) {
        Vertex6 out{x, y, z, rhw, diffuse, 0x80FF4020u ^ diffuse, {}};
        for (int k = 0; k < 6; ++k) {
            const float f = 1.0f + 0.37f * float(k);
            out.t[k][0] = (u - 0.3f) * f;
            out.t[k][1] = (w - 0.2f) * f + 0.1f * float(k);
            out.t[k][2] = (u - w) * f + 0.25f;
            out.t[k][3] = 0.5f + u * w + 0.2f * float(k);
        }
        return out;
    };
    const float s = float(kSize);
    return {// a perspective pair over the whole target
            v(0, 0, 0.2f, 1.0f, 0xFFFF8040, 0, 0), v(s, 0, 0.8f, 0.3f, 0x80FFFFFF, 2.5f, 0),
            v(0, s, 0.4f, 1.0f, 0x40408020, 0, 2.5f), v(s, 0, 0.8f, 0.3f, 0x80FFFFFF, 2.5f, 0),
            v(s, s, 0.9f, 0.3f, 0xFF00FF80, 2.5f, 2.5f), v(0, s, 0.4f, 1.0f, 0x40408020, 0, 2.5f),
            // a small affine triangle over it, its edges off the pixel grid
            v(5.3f, 7.7f, 0.1f, 0.5f, 0xFF2080C0, 0.9f, 0.1f),
            v(30.6f, 12.2f, 0.1f, 0.5f, 0x20C08020, 0.1f, 0.7f),
            v(14.1f, 40.9f, 0.1f, 0.5f, 0xA0FFFFFF, 0.6f, 0.9f)};
}

enum class AlphaTest { Off, Greater };

// How the shader runs: the reference interpreter, the compiled steps one by one, or
// a program of known shape as one function (pixel_shader_shapes.h).
enum class Path { Interpreter, Steps, Whole };

// `shape` receives the translated program's shape.
std::vector<uint32_t> render(const std::string& body, SimdForm simd, Path path, AlphaTest alpha,
                             uint8_t* shape = nullptr) {
    Scene s(kSize, kSize, Format::A8R8G8B8, simd);
    s.pipeline.set_compiled_pixel_shaders(path != Path::Interpreter);
    s.pipeline.set_whole_shader_programs(path == Path::Whole);
    s.clear(0xFF102030, 1.0f);
    for (uint32_t stage = 0; stage < 6; ++stage) {
        if (stage == 4) continue;  // a stage without a texture
        testing::bind(s.state, stage, graded_chain(stage == 1 ? 8 : 32, stage));
        if (stage == 1) {  // one level, bilinear
            s.state.textures[1].level_count = 1;
            s.state.sampler_states[1][ss::MagFilter] = texfilter::Linear;
            s.state.sampler_states[1][ss::MinFilter] = texfilter::Linear;
        } else {
            testing::trilinear(s.state, stage);
        }
    }
    auto& bump = s.state.stage_states[2];
    bump[7] = float_bits(0.5f), bump[8] = float_bits(-0.25f);   // BUMPENVMAT00, 01
    bump[9] = float_bits(0.125f), bump[10] = float_bits(2.0f);  // 10, 11
    s.state.ps_constants[5] = {3.0f, 0.5f, -1.0f, 1.0f};
    s.state.ps_constants[6] = {-0.3f, 0.7f, 0.2f, 0.6f};
    s.state.render_states[rs::ZEnable] = 1;
    s.state.render_states[rs::ZWriteEnable] = 1;
    s.state.render_states[rs::AlphaBlendEnable] = 1;
    s.state.render_states[rs::SrcBlend] = blend::SrcAlpha;
    s.state.render_states[rs::DestBlend] = blend::InvSrcAlpha;
    if (alpha == AlphaTest::Greater) {
        s.state.render_states[rs::AlphaTestEnable] = 1;
        s.state.render_states[rs::AlphaFunc] = cmp::Greater;
        s.state.render_states[rs::AlphaRef] = 0x60;
    }
    s.state.pixel_shader = testing::pixel_shader(
        "ps.1.4\ndef c0, 0.5, 0.25, 1.0, 0.75\ndef c1, 0.25, 0.5, 0.125, 1.0\n"
        "def c2, -0.5, 0.75, 0.0, 0.5\n" +
        body + "\n");
    if (!s.state.pixel_shader) return {};
    if (shape) *shape = s.state.pixel_shader->pixel.shape;
    s.draw(kFvf6, scene_triangles());
    // The depth the shader left shows through a flat quad tested against it.
    s.state.pixel_shader = nullptr;
    s.state.render_states[rs::AlphaTestEnable] = 0;
    s.state.render_states[rs::AlphaBlendEnable] = 0;
    s.quad(0, 0, float(kSize) / 2, float(kSize), 0xFF00FF00, 0.5f);
    return s.pixels(kSize, kSize);
}

// The engine's programs that have a whole-program function, and its number.
const char* const kFeather =
    "texcrd r1.rgb, t1\ntexld r2, t0\nmov r1.a, c0.a\nmul r2, r2, c0\nadd r2, r2, r1\n"
    "phase\ntexld r0, t0\ntexld r1, r2.rgb\nmul r0, r0, r1";
const char* const kBlur =
    "texld r0, t0\ntexld r1, t1\ntexld r2, t2\ntexld r3, t3\nmul r0.rgb, r0, v0\n"
    "mad r0.rgb, r1, v0, r0\nmad r0.rgb, r2, v0, r0\nmad r0.rgb, r3, v0, r0\nmov r0.a, c0.r";
const struct {
    const char* body;
    uint8_t shape;
} kShaped[] = {{kFeather, 0}, {kBlur, 1}};

// Shader bodies after the constants: each instruction, modifier, mask and result
// modifier, co-issue, phases, dependent reads, the texture instructions and the
// shapes the engine's effects use.
const char* const kBodies[] = {
    // the feather's shape, the blur's and the effects' two-phase shapes
    kFeather,
    kBlur,
    "texld r0, t0\ntexld r1, t1\ntexld r2, t2\ntexld r3, t3\nmul r0.rgb, r0, v0\n"
    "mad r0.rgb, r1, v0, r0\nmad r0.rgb, r2, v0, r0\nmad r0.rgb, r3, v0, r0\nmov r0.a, c3.r",
    "texld r1, t0\nphase\ntexld r0, t0\nmul r0, r0, c0",
    "texld r1, t1\nphase\ntexld r0, t0\nmul r0.rgb, r0, r1\nmad r0, r0, c0, v0",
    "texld r0, t0\nmul r0, r0, v0",
    "texld r0, t0",
    "mov r0, v0",
    "mov r0, c5",
    // arithmetic, with every result and source modifier
    "texld r0, t0\ntexld r1, t1\nadd r0, r0, r1",
    "texld r0, t0\ntexld r1, t1\nsub_sat r0, r0, r1",
    "texld r0, t0\nlrp r0, v0, r0, v1",
    "texld r0, t5\nmad_x2 r0, r0, v0, -v1",
    "texld r0, t0\ncmp r0, r0_bias, c0, c1",
    "texld r0, t0\ncnd r0, r0.a, c0, v1",
    "texld r0, t0\ntexld r1, t1\ndp3 r0, r0_bx2, r1_bx2",
    "texld r0, t0\ndp4_sat r0, r0, v0",
    "texld r0, t0\ndp3_x4 r0.rgb, r0_bias, c2\nmov r0.a, r0.b",
    "texld r0, t0\nmul_x8 r0, r0, 1-v0",
    "texld r0, t0\nmul_d2 r0.rg, r0_x2, -v0\nmov r0.ba, v1",
    "texld r0, t0\nadd r0.r, r0.g, -r0_bias.b\nmov r0.gba, r0.r",
    "texld r0, t0\nmov r0.rgb, r0.b\n+mov r0.a, v0.b",
    "texld r0, t0\nmul r0.rgb, r0, v0\n+add r0.a, r0.a, c1.a",
    "texld r0, t0\nmov r0, 1-r0\nmov_sat r0.a, r0_x2",
    "texcrd r0.rgb, t0\nmov r0.a, c0.a",
    "texcrd r0.rgb, t1.xyw\nmov r0.a, c2.b\nmad r0, r0, c0, -v1.b",
    "texcrd r0.rgb, t2_dw.xyw\nmov r0.b, v1.r\n+mov_x4 r0.a, r0.r",
    "texcrd r0.rgb, t3_dw.xyw\nmov r0.a, c1\n+mov r0.b, v0.g",
    // texture instructions
    "texld r0, t0_dw.xyw",
    "texcrd r3.rgb, t3\nphase\ntexld r3, r3_dz.xyz\nmov r0, r3",
    "texld r4, t4\nmov r0, r4",  // no texture on the stage
    "texkill t2\ntexld r0, t0",
    "texkill t1\ntexcrd r1.rgb, t0\nmov r1.a, v0.a\nmov r0, r1",
    "texkill t3\nmov r0, v0",
    "texcrd r5.rgb, t5\nphase\ntexdepth r5\nmov r0, v0",
    "texcrd r0.rgb, t1\nphase\ntexld r2, r0\nmov r0, r2",
    "texld r2, t0\nbem r2.rg, c0, r2\nphase\ntexld r2, r2\nmov r0, r2",
    "texld r1, t0\ntexld r2, t1\ndp3 r1.rgb, r1_bx2, r2_bx2\nphase\ntexld r3, r1_dz\n"
    "mul r0, r3, v0",
    "texcrd r1.rgb, t1\ntexld r0, t0\nphase\ntexld r1, r1\ncmp r0.rgb, r1_bias, r0, c1\n"
    "+mul r0.a, c1.a, r1.a",
    // early alpha kill shapes: a product of factors, a bound, and alpha formed otherwise
    "texld r0, t0\ntexld r1, t1\nmul r0, r0, r1",
    "texld r0, t0\ntexld r1, t1\nmul r0.rgb, r0, r1\nmul r0.a, r0.a, v0.a",
    "texld r1, t1\ntexld r0, t0\nmul_sat r0.rgb, r0, c6\n+mov r0.a, r0.a",
    "texld r0, t0\ntexld r1, t1\nadd r0.a, r0.a, r1.a",
    // early reads that keep their place: computed coordinates, a destination still read
    "texcrd r1.rgb, t0\nphase\ntexld r0, r1\nmul r0, r0, v0",
    "texcrd r0.rgb, t1\nmov r2.rgb, r0\nphase\ntexld r0, t0\ntexld r1, r2\nmul r0, r0, r1",
};

class PixelShaderPaths : public ::testing::TestWithParam<SimdForm> {};

TEST_P(PixelShaderPaths, CompiledStepsGiveTheInterpretersPixels) {
    for (const char* body : kBodies)
        for (AlphaTest alpha : {AlphaTest::Off, AlphaTest::Greater}) {
            const std::vector<uint32_t> reference =
                render(body, GetParam(), Path::Interpreter, alpha);
            EXPECT_FALSE(reference.empty()) << body;
            if (reference.empty()) continue;
            for (Path path : {Path::Steps, Path::Whole}) {
                const std::vector<uint32_t> compiled = render(body, GetParam(), path, alpha);
                size_t differing = 0;
                for (size_t i = 0; i < reference.size(); ++i)
                    differing += compiled[i] != reference[i];
                EXPECT_EQ(differing, 0u) << body << (alpha == AlphaTest::Off ? "" : "\nalpha test")
                                         << (path == Path::Steps ? "\nsteps" : "\nwhole");
            }
        }
}

// The engine's programs run as whole functions (the comparison above covers their
// pixels); any other program, such as the blur with a different constant, runs its steps.
TEST_P(PixelShaderPaths, EnginesProgramsHaveTheirShapes) {
    for (const auto& shaped : kShaped) {
        uint8_t shape = 0;
        render(shaped.body, GetParam(), Path::Whole, AlphaTest::Off, &shape);
        EXPECT_EQ(shape, shaped.shape) << shaped.body;
    }
    uint8_t shape = 0;
    render(kBodies[2], GetParam(), Path::Whole, AlphaTest::Off, &shape);
    EXPECT_EQ(shape, PixelShaderCode::kNoShape);
}

INSTANTIATE_TEST_SUITE_P(BothForms, PixelShaderPaths,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
