// Compiled ps.1.4 steps against the interpreter they replace: every shader shape the
// shader and effect tests draw, over one perspective scene (six coordinate sets that
// cross zero and wrap, both colours, mipmapped, single-level and missing textures),
// with and without the early alpha test, with depth written and tested after, in
// both SIMD forms; every pixel must be the same. Reads that share an earlier read's
// plan are compared too, with the samplers agreeing and differing, and programs of
// known shapes run as whole functions, compared in the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster/pixel_shader_shapes.h"
#include "platform/raster/raster_scene.h"
#include "platform/raster/shader_fixture.h"
#include "platform/raster/state_decoding.h"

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

// A change to the scene's textures or sampler states before the draw.
using StateChange = void (*)(DrawState&);

// How the shader runs: the reference interpreter, the compiled steps one by one, or
// a program of known shape as one function (pixel_shader_shapes.h).
enum class Path { Interpreter, Steps, Whole };

// Whether the draw of `state`'s pixel shader runs its shape's wrapped form
// (ps_shapes::reads_wrapped), from its samplers as the draw decodes them.
bool runs_wrapped_form(const DrawState& state) {
    std::vector<SamplerDesc> samplers(kStageCount);
    for (uint32_t st = 0; st < kStageCount; ++st) samplers[st] = decode_sampler(state, st);
    const PixelShaderCode& code = state.pixel_shader->pixel;
    return ps_shapes::reads_wrapped(code.shape, samplers.data(),
                                    shared_read_stages(code, samplers.data()));
}

// The target's pixels; `shared_draws` receives how many draws had a read share an
// earlier one's plan, `shape` the translated program's shape, and `wrapped` whether
// the draw's samplers fit that shape's wrapped form (which runs where the shape runs whole).
std::vector<uint32_t> render(const std::string& body, SimdForm simd, Path path, AlphaTest alpha,
                             StateChange change = nullptr, uint64_t* shared_draws = nullptr,
                             uint8_t* shape = nullptr, bool* wrapped = nullptr) {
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
    if (change) change(s.state);
    if (shape) *shape = s.state.pixel_shader->pixel.shape;
    if (wrapped) *wrapped = runs_wrapped_form(s.state);
    const uint64_t shared_before = s.pipeline.shared_plan_draws();
    s.draw(kFvf6, scene_triangles());
    s.pipeline.flush();
    if (shared_draws) *shared_draws = s.pipeline.shared_plan_draws() - shared_before;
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
    // reads of the same coordinates, which share the first one's plan: after the early
    // read, three of them, computed coordinates, and the early read sharing an earlier one
    "texld r0, t0\ntexld r2, t0\nmul r0, r0, r2",
    "texld r2, t0\ntexld r3, t0\ntexld r0, t0\nmad r0, r2, r3, r0",
    "texcrd r1.rgb, t1\nphase\ntexld r2, r1\ntexld r3, r1\nsub r0, r2, r3",
    "texld r3, t0\ntexcrd r0.rgb, t1\nmov r2.rgb, r0\nphase\ntexld r0, t0\ntexld r1, r2\n"
    "mul r0, r0, r1\nmul r0.rgb, r0, r3",
};

class PixelShaderPaths : public ::testing::TestWithParam<SimdForm> {};

TEST_P(PixelShaderPaths, CompiledStepsGiveTheInterpretersPixels) {
    for (const char* body : kBodies)
        for (AlphaTest alpha : {AlphaTest::Off, AlphaTest::Greater}) {
            const std::vector<uint32_t> reference =
                render(body, GetParam(), Path::Interpreter, alpha);
            EXPECT_FALSE(reference.empty()) << body;
            if (reference.empty()) continue;
            // Where the translation finds reads to share, the scene's samplers agree.
            const auto program = testing::pixel_shader(std::string("ps.1.4\n") + body);
            for (Path path : {Path::Steps, Path::Whole}) {
                uint64_t shared = 0;
                const std::vector<uint32_t> compiled =
                    render(body, GetParam(), path, alpha, nullptr, &shared);
                const char* how = path == Path::Steps ? "\nsteps" : "\nwhole";
                EXPECT_EQ(shared != 0, program && program->pixel.plan_sharers != 0) << body << how;
                size_t differing = 0;
                for (size_t i = 0; i < reference.size(); ++i)
                    differing += compiled[i] != reference[i];
                EXPECT_EQ(differing, 0u)
                    << body << (alpha == AlphaTest::Off ? "" : "\nalpha test") << how;
            }
        }
}

// Makes the feather's dependent read (stage 1) trilinear over its four levels, as the
// other reads are: with them it is wrapped trilinear.
void dependent_read_trilinear(DrawState& s) {
    s.textures[1].level_count = 4;
    testing::trilinear(s, 1);
}

// The feather's shape, whose stage 2 read shares stage 0's plan where the samplers
// agree, under changes that keep them agreeing or make them differ: it shares only
// where they agree, and gives the interpreter's pixels either way, on the perspective
// and the affine triangles, with and without the early test. Where every read is wrapped
// trilinear the whole function runs its wrapped form, which gives the same pixels.
TEST_P(PixelShaderPaths, SharedReadsGiveTheInterpretersPixels) {
    struct Change {
        const char* name;
        StateChange apply;
        bool shares;
        bool wrapped = false;
    };
    const Change kChanges[] = {
        {"as bound", [](DrawState&) {}, true},
        {"every read wrapped trilinear", dependent_read_trilinear, true, true},
        {"wrapped trilinear, the dependent read from level 2 on",
         [](DrawState& s) {
             dependent_read_trilinear(s);
             s.sampler_states[1][ss::MaxMipLevel] = 2;
         },
         true, true},
        {"wrapped trilinear but for the dependent read's clamp",
         [](DrawState& s) {
             dependent_read_trilinear(s);
             s.sampler_states[1][ss::AddressV] = texaddress::Clamp;
         },
         true},
        {"trilinear, the shared reads mirrored",
         [](DrawState& s) {
             dependent_read_trilinear(s);
             for (uint32_t st : {0u, 2u}) s.sampler_states[st][ss::AddressU] = texaddress::Mirror;
         },
         true},
        {"trilinear, the shared reads differing",
         [](DrawState& s) {
             dependent_read_trilinear(s);
             s.sampler_states[2][ss::MipMapLodBias] = float_bits(0.5f);
         },
         false},
        {"both one level",
         [](DrawState& s) {
             for (uint32_t st : {0u, 2u}) {
                 s.textures[st].level_count = 1;
                 s.sampler_states[st][ss::MipFilter] = texfilter::None;
             }
         },
         true},
        {"both nearest",
         [](DrawState& s) {
             for (uint32_t st : {0u, 2u})
                 s.sampler_states[st][ss::MinFilter] = s.sampler_states[st][ss::MagFilter] =
                     texfilter::Point;
         },
         true},
        {"other sizes",
         [](DrawState& s) {
             testing::bind(s, 2, graded_chain(64, 2));
             s.textures[2].level_count = 6;
         },
         false},
        {"fewer levels", [](DrawState& s) { s.textures[2].level_count = 3; }, false},
        {"nearest minification",
         [](DrawState& s) { s.sampler_states[2][ss::MinFilter] = texfilter::Point; }, false},
        {"nearest levels",
         [](DrawState& s) { s.sampler_states[2][ss::MipFilter] = texfilter::Point; }, false},
        {"mirrored", [](DrawState& s) { s.sampler_states[2][ss::AddressU] = texaddress::Mirror; },
         false},
        {"biased", [](DrawState& s) { s.sampler_states[2][ss::MipMapLodBias] = float_bits(0.75f); },
         false},
        {"other base level", [](DrawState& s) { s.sampler_states[2][ss::MaxMipLevel] = 1; }, false},
        // the product that ends the shape, of a missing texture's (0, 0, 0, 1)
        {"no texture for the dependent read", [](DrawState& s) { s.textures[1].level_count = 0; },
         true},
        {"no texture for the early read", [](DrawState& s) { s.textures[0].level_count = 0; },
         false},
    };
    for (const Change& c : kChanges)
        for (AlphaTest alpha : {AlphaTest::Off, AlphaTest::Greater}) {
            SCOPED_TRACE(std::string(c.name) + (alpha == AlphaTest::Off ? "" : ", alpha test"));
            const std::vector<uint32_t> reference =
                render(kBodies[0], GetParam(), Path::Interpreter, alpha, c.apply);
            for (Path path : {Path::Steps, Path::Whole}) {
                SCOPED_TRACE(path == Path::Steps ? "steps" : "whole");
                uint64_t shared = 0;
                bool wrapped = false;
                const std::vector<uint32_t> compiled = render(kBodies[0], GetParam(), path, alpha,
                                                              c.apply, &shared, nullptr, &wrapped);
                ASSERT_EQ(compiled.size(), reference.size());
                EXPECT_EQ(shared != 0, c.shares);
                EXPECT_EQ(wrapped, c.wrapped);
                size_t differing = 0;
                for (size_t i = 0; i < reference.size(); ++i)
                    differing += compiled[i] != reference[i];
                EXPECT_EQ(differing, 0u);
            }
        }
}

// Which reads keep their plan and which share it: reads of the same undivided
// coordinates with nothing written to them between, in the steps' final order.
TEST(SharedReads, SameCoordinatesShareTheFirstReadsPlan) {
    struct Case {
        const char* body;
        uint8_t kept_stage, sharers;  // sharers 0: no plan kept
    };
    const Case kCases[] = {
        // the feather's: its early read (stage 0) moves first, and stage 2 shares it
        {kBodies[0], 0, 1u << 2},
        // no early read: the first of three keeps its plan
        {"texld r2, t0\ntexld r3, t0\ntexld r0, t0\nmad r0, r2, r3, r0", 2, (1u << 0) | (1u << 3)},
        {"texcrd r1.rgb, t1\nphase\ntexld r2, r1\ntexld r3, r1\nsub r0, r2, r3", 2, 1u << 3},
        {"texld r0, t0\ntexld r1, t1\nmul r0, r0, r1", 0, 0},
        {"texld r0, t0_dw.xyw\ntexld r1, t0_dw.xyw\nmul r0, r0, r1", 0, 0},  // divided
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.body);
        const auto program = testing::pixel_shader(std::string("ps.1.4\n") + c.body);
        ASSERT_TRUE(program);
        const PixelShaderCode& code = program->pixel;
        EXPECT_EQ(code.plan_sharers, c.sharers);
        uint8_t keeps = 0, shares = 0;
        for (const PsStep& st : code.steps) {
            if (st.plan == PsPlan::Keeps) keeps |= uint8_t(1u << st.stage);
            if (st.plan == PsPlan::Shares) shares |= uint8_t(1u << st.stage);
        }
        EXPECT_EQ(shares, c.sharers);
        EXPECT_EQ(keeps, c.sharers ? 1u << c.kept_stage : 0u);
        if (c.sharers) {
            EXPECT_EQ(code.plan_stage, c.kept_stage);
        }
    }
}

// A write to the coordinate register between two reads of it ends the sharing. A
// valid ps.1.4 program cannot hold one (a dependent read's coordinates come from the
// first phase), so the write goes into a validated program's instructions.
TEST(SharedReads, WriteBetweenTheReadsEndsTheSharing) {
    const std::string text =
        "ps.1.4\ntexcrd r1.rgb, t1\nphase\ntexld r2, r1\ntexld r3, r1\nsub r0, r2, r3\n";
    shader::AssembleResult assembled = shader::AssembleShader(text);
    ASSERT_TRUE(assembled.succeeded());
    shader::Diagnostics diagnostics;
    std::optional<shader::ReadShaderResult> loaded =
        shader::LoadShader(assembled.tokens.data(), shader::ShaderKind::Pixel, diagnostics);
    ASSERT_TRUE(loaded.has_value());
    std::vector<shader::ShaderInstruction>& in = loaded->program.instructions;
    auto texld = std::find_if(in.begin(), in.end(), [](const shader::ShaderInstruction& i) {
        return i.opcode == shader::Opcode::Texld;
    });
    ASSERT_NE(texld, in.end());
    shader::ShaderInstruction write = in.front();  // texcrd r1.rgb, t1
    ASSERT_EQ(write.opcode, shader::Opcode::Texcrd);
    write.sources[0].index = 2;  // t2
    write.phase = texld->phase;
    for (bool written : {false, true}) {
        SCOPED_TRACE(written ? "written between" : "as assembled");
        shader::ShaderProgram program = loaded->program;
        if (written)
            program.instructions.insert(program.instructions.begin() + (texld - in.begin()) + 1,
                                        write);
        PixelShaderCode code;
        translate_pixel_shader(program, code);
        EXPECT_EQ(code.plan_sharers, written ? 0u : 1u << 3);
    }
}

// The alpha test of function `Func` against `Ref`, with every read wrapped trilinear
// where `Wrapped` (the feather then runs its wrapped form).
template <uint32_t Func, uint32_t Ref, bool Wrapped>
void alpha_test_against(DrawState& s) {
    if (Wrapped) dependent_read_trilinear(s);
    s.render_states[rs::AlphaTestEnable] = 1;
    s.render_states[rs::AlphaFunc] = Func;
    s.render_states[rs::AlphaRef] = Ref;
}

template <uint32_t Func>
constexpr StateChange kAlphaTests[] = {
    alpha_test_against<Func, 0, false>,    alpha_test_against<Func, 0x60, false>,
    alpha_test_against<Func, 0xFF, false>, alpha_test_against<Func, 0, true>,
    alpha_test_against<Func, 0x60, true>,  alpha_test_against<Func, 0xFF, true>};

// The shapes run whole test alpha, early and at the end, by an interval worked out for
// the draw: under every function, at references on both ends and between, in the plain
// and the wrapped forms, they give the interpreter's pixels.
TEST_P(PixelShaderPaths, ShapesAlphaTestAsTheInterpreter) {
    const StateChange* const kFunctions[] = {
        kAlphaTests<cmp::Never>,        kAlphaTests<cmp::Less>,    kAlphaTests<cmp::Equal>,
        kAlphaTests<cmp::LessEqual>,    kAlphaTests<cmp::Greater>, kAlphaTests<cmp::NotEqual>,
        kAlphaTests<cmp::GreaterEqual>, kAlphaTests<cmp::Always>};
    for (const auto& shaped : kShaped)
        for (size_t f = 0; f < std::size(kFunctions); ++f)
            for (size_t k = 0; k < std::size(kAlphaTests<cmp::Never>); ++k) {
                SCOPED_TRACE(std::string(shaped.body) + "\nfunction " + std::to_string(f + 1) +
                             ", case " + std::to_string(k));
                const StateChange change = kFunctions[f][k];
                const std::vector<uint32_t> reference =
                    render(shaped.body, GetParam(), Path::Interpreter, AlphaTest::Off, change);
                uint8_t shape = PixelShaderCode::kNoShape;
                const std::vector<uint32_t> whole = render(shaped.body, GetParam(), Path::Whole,
                                                           AlphaTest::Off, change, nullptr, &shape);
                EXPECT_EQ(shape, shaped.shape);
                ASSERT_EQ(whole.size(), reference.size());
                size_t differing = 0;
                for (size_t i = 0; i < reference.size(); ++i) differing += whole[i] != reference[i];
                EXPECT_EQ(differing, 0u);
            }
}

// The engine's programs run as whole functions (the comparison above covers their
// pixels); any other program, such as the blur with a different constant, runs its steps.
TEST_P(PixelShaderPaths, EnginesProgramsHaveTheirShapes) {
    for (const auto& shaped : kShaped) {
        uint8_t shape = 0;
        render(shaped.body, GetParam(), Path::Whole, AlphaTest::Off, nullptr, nullptr, &shape);
        EXPECT_EQ(shape, shaped.shape) << shaped.body;
    }
    uint8_t shape = 0;
    render(kBodies[2], GetParam(), Path::Whole, AlphaTest::Off, nullptr, nullptr, &shape);
    EXPECT_EQ(shape, PixelShaderCode::kNoShape);
}

// A shape that ends in the product of two reads' registers leaves the reads packed and
// rounds their texels' product (the pixels are compared above); any step that reads
// those registers, or a product saturated, masked or of a register not read whole,
// keeps the float form.
TEST(ShapeProduct, FoundOnlyWhereNothingElseReadsTheTexels) {
    using namespace ps_shapes;
    auto changed = [](auto change) {
        Shape p = feather();
        change(p);
        return p;
    };
    const PsStep product = feather().steps[feather().step_count - 1];
    const struct {
        const char* name;
        Shape shape;
        bool found;
    } kCases[] = {
        {"the feather", feather(), true},
        {"the blur", blur(), false},
        {"saturated",
         changed([](Shape& p) { p.steps[p.step_count - 1].flags = ps_flag::kSaturate; }), false},
        {"read into three channels", changed([](Shape& p) { p.steps[5].mask = 0x7; }), false},
        {"another step reads the dependent read", changed([&](Shape& p) {
             p.steps[p.step_count - 1] = mov_channel(r(3), 0x1, 0, uint8_t(r(1) + 3));
             p.step(product);
         }),
         false},
        {"the early read's register written after it",
         changed([](Shape& p) { p.steps[1] = texcrd(r(0), 0x3, t(1)); }), false},
        {"a coordinate register", changed([](Shape& p) { p.steps[5] = texcrd(r(1), 0xF, r(2)); }),
         false},
    };
    for (const auto& c : kCases) {
        const TexelProduct reads = texel_product(c.shape);
        EXPECT_EQ(reads.found, c.found) << c.name;
        if (reads.found) {
            EXPECT_EQ(reads.first, 0u);
            EXPECT_EQ(reads.second, 5u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, PixelShaderPaths,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
