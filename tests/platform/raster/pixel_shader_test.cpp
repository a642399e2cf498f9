// ps.1.4 in the pipeline: each instruction and modifier on known inputs read back as
// pixels, the phase rules, the unbound-stage rule, the shapes the engine's shaders
// take, equivalence with the fixed-function stages, and determinism.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include <string>
#include <vector>

#include "platform/raster/raster_scene.h"
#include "platform/raster/shader_fixture.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::near_colour;
using testing::Scene;
using testing::trilinear;

// Pre-transformed vertex with both colours and four coordinate sets (FVF 0x4C4).
struct Vertex4 {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float t[4][2];
};
constexpr uint32_t kFvf4 = 0x4C4;

constexpr uint32_t kTexture = 0x80C04020;  // stage 0: a .502, r .753, g .251, b .125
constexpr uint32_t kDiffuse = 0x40808080;  // a .251, rgb .502
constexpr uint32_t kSpecular = 0x00102030;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Constants most cases read.
const std::string kDefs =
    "ps.1.4\n"
    "def c0, 0.5, 0.25, 1.0, 0.75\n"
    "def c1, 0.25, 0.5, 0.125, 1.0\n"
    "def c2, -0.5, 0.75, 0.0, 0.5\n"
    "def c3, 1.0, 1.0, 1.0, 1.0\n";

class PixelShader : public ::testing::TestWithParam<SimdForm> {
protected:
    // A size x size quad; set 0 runs 0..1 left to right, set 1 the other way (so a
    // read of the wrong set shows), sets 2 and 3 as set 0. At pixel (1, 1) of the
    // 4 x 4 quad set 0 is (0.25, 0.25) and set 1 (0.75, 0.25).
    explicit PixelShader(uint32_t size = 4)
        : scene(size, size, Format::A8R8G8B8, GetParam()), size_(float(size)) {
        scene.clear(0);
        testing::bind(scene.state, 0, {make_texture(1, 1, {kTexture})});
        testing::bind(scene.state, 1,
                      {make_texture(2, 2, {kRed, kGreen, kBlue, kWhite})});  // point filtered
        auto& bump = scene.state.stage_states[2];
        bump[7] = float_bits(0.5f);                  // BUMPENVMAT00
        bump[8] = float_bits(0.0f);                  // 01
        bump[9] = float_bits(0.0f);                  // 10
        bump[10] = float_bits(2.0f);                 // 11
        scene.state.ps_constants[0] = {0, 0, 0, 0};  // def c0 takes its place
        scene.state.ps_constants[5] = {3.0f, 0.5f, -1.0f, 1.0f};
    }

    void draw(const std::string& text, uint32_t diffuse = kDiffuse) {
        scene.state.pixel_shader = testing::pixel_shader(text);
        ASSERT_NE(scene.state.pixel_shader, nullptr);
        float s = size_;
        auto v = [&](float x, float y) {
            float u = x / s, w = y / s;
            return Vertex4{
                x, y, 0.5f, 1.0f, diffuse, kSpecular, {{u, w}, {1.0f - u, w}, {u, w}, {u, w}}};
        };
        scene.draw(kFvf4, std::vector<Vertex4>{v(0, 0), v(s, 0), v(0, s), v(s, s)},
                   prim::TriangleStrip);
    }

    uint32_t shade(const std::string& text, uint32_t diffuse = kDiffuse) {
        draw(text, diffuse);
        return scene.pixel(1, 1);
    }

    Scene scene;

private:
    float size_;
};

struct Case {
    const char* name;
    std::string body;
    uint32_t expect;
};

TEST_P(PixelShader, InstructionsAndModifiersGiveTheDocumentedValues) {
    const Case cases[] = {
        // Arithmetic on c0 = (.5, .25, 1, .75), c1 = (.25, .5, .125, 1), c2 = (-.5, .75, 0, .5).
        {"mov", "mov r0, c0", 0xBF8040FF},
        {"nop", "nop\nmov r0, c0", 0xBF8040FF},
        {"add (saturated output)", "add r0, c0, c1", 0xFFBFBFFF},
        {"sub", "sub r0, c0, c1", 0x004000DF},
        {"mul", "mul r0, c0, c1", 0xBF202020},
        {"mad", "mad r0, c0, c1, c1", 0xFF609F40},
        {"lrp", "mov r2, c2\nlrp r0, c1, c0, r2", 0xBF008020},
        {"cmp: >= 0 picks the first", "mov r2, c2\ncmp r0, r2, c0, c1", 0xBF4040FF},
        {"cnd: > 0.5 picks the first", "mov r2, c2\ncnd r0, r2, c0, c1", 0xFF404020},
        {"dp3 replicated", "dp3 r0, c0, c1", 0x60606060},
        {"dp4 replicated", "dp4 r0, c0, c2", 0x50505050},
        // Source modifiers on r1 = c0.
        {"negate", "mov r1, c0\nadd r0, -r1, c3", 0x4080BF00},
        {"_bias", "mov r1, c0\nmov r0, r1_bias", 0x40000080},
        {"-_bias", "mov r1, c0\nadd r0, -r1_bias, c1", 0xBF40BF00},
        {"_bx2", "mov r1, c0\nmov r0, r1_bx2", 0x800000FF},
        {"-_bx2", "mov r1, c0\nadd r0, -r1_bx2, c1", 0x8040FF00},
        {"1- complement", "mov r1, c0\nmov r0, 1-r1", 0x4080BF00},
        {"_x2", "mov r1, c0\nmul r0, r1_x2, c1", 0xFF404040},
        {"-_x2", "mov r1, c0\nadd r0, -r1_x2, c3", 0x00008000},
        {"replicate .g", "mov r1, c0\nmov r0, r1.g", 0x40404040},
        {"replicate .a", "mov r1, c0\nmov r0, r1.a", 0xBFBFBFBF},
        {"replicate on a constant", "mov r0, c1.b", 0x20202020},
        // Instruction modifiers and the -8 .. 8 range.
        {"_x2", "mul_x2 r0, c0, c1", 0xFF404040},
        {"_x4", "mul_x4 r0, c0, c1", 0xFF808080},
        {"_d2", "mul_d2 r0, c0, c1", 0x60101010},
        {"_x4 then _d8", "add_x4 r1, c0, c1\nmul_d8 r0, r1, c1", 0xDF183012},
        {"_x4_sat then _d8", "add_x4_sat r1, c0, c1\nmul_d8 r0, r1, c1", 0x20081004},
        {"results held to 8", "add_x8 r1, c0, c0\nmul_d8 r0, r1, c1", 0xFF404020},
        // Constants: def values clamped to -1 .. 1, and so are the application's.
        {"def clamped", "def c4, 2.0, -2.0, 0.5, 1.0\nmul_d2 r0, c4, c3", 0x80800040},
        {"application constant clamped", "mov r0, c5", 0xFFFF8000},
        // Write masks and co-issue (both halves read before either writes).
        {"mask .gb", "mov r0, c0\nmov r0.gb, c1", 0xBF808020},
        {"mask .ra", "mov r0, c0\nmov r0.ra, c1", 0xFF4040FF},
        {"co-issue", "mov r0, c0\nadd r0.rgb, r0, c1\n+mov r0.a, r0.r", 0x80BFBFFF},
        // Colour inputs, samples and coordinates.
        {"v0", "mov r0, v0", kDiffuse},
        {"v1", "mov r0, v1", kSpecular},
        {"v0 + v1", "add r0, v0, v1", 0x4090A0B0},
        {"texld times v0", "texld r0, t0\nmul r0, r0, v0", 0x20602010},
        {"texcrd", "texcrd r0.rgb, t0\nmov r0.a, c3", 0xFF404000},
        {"a stage at its own set", "texld r1, t1\nmov r0, r1", kGreen},
        {"a stage at another stage's set", "texld r1, t0\nmov r0, r1", kRed},
        {"a stage without a texture reads (0, 0, 0, 1)", "texld r3, t0\nmov r0, r3", 0xFF000000},
        // Two phases: coordinates computed in the first, a dependent read in the second.
        {"dependent read",
         "def c4, 0.5, 0.0, 0.0, 0.0\ntexcrd r1.rgb, t0\nadd r1.rgb, r1, c4\nphase\ntexld r1, "
         "r1\nmov r0, r1",
         kGreen},
        {"dependent read _dz",
         "def c4, 0.0, 0.0, 0.5, 0.0\ntexcrd r1.rgb, t0\nadd r1.rgb, r1, c4\nphase\ntexld r1, "
         "r1_dz\nmov r0, r1",
         kWhite},
        {"bem with stage 2's matrix",
         "mov r2, c1\nbem r2.rg, c0, r2\nphase\nmov r0.rgb, r2\nmov r0.a, c3", 0xFF9FFF20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.clear(0);
        EXPECT_PRED3(near_colour, shade(kDefs + c.body + "\n"), c.expect, 1);
    }
}

TEST_P(PixelShader, CoordinateRegisterFollowsTheStagesTexCoordIndex) {
    const std::string text = kDefs + "texcrd r0.rgb, t1\nmov r0.a, c3\n";
    EXPECT_PRED3(near_colour, shade(text), 0xFFBF4000u, 1);  // set 1 = (0.75, 0.25)
    scene.state.stage_states[1][tss::TexCoordIndex] = 0;
    scene.clear(0);
    EXPECT_PRED3(near_colour, shade(text), 0xFF404000u, 1);  // set 0 = (0.25, 0.25)
}

TEST_P(PixelShader, FlatShadingMakesTheColourInputsFlat) {
    scene.state.render_states[rs::ShadeMode] = kShadeFlat;
    scene.state.pixel_shader = testing::pixel_shader("ps.1.4\nadd r0, v0, v1\n");
    auto v = [](float x, float y, uint32_t diffuse, uint32_t specular) {
        return Vertex4{x, y, 0.5f, 1.0f, diffuse, specular, {}};
    };
    // One triangle: the first vertex's colours everywhere.
    scene.draw(kFvf4, std::vector<Vertex4>{v(0, 0, 0xFF402010, 0x00010203),
                                           v(8, 0, 0xFFFFFFFF, 0x00FFFFFF),
                                           v(0, 8, 0xFF000000, 0x00808080)});
    EXPECT_EQ(scene.pixel(0, 0), 0xFF412213u);
    EXPECT_EQ(scene.pixel(2, 1), 0xFF412213u);
    EXPECT_EQ(scene.pixel(1, 2), 0xFF412213u);
}

TEST_P(PixelShader, TexkillDropsPixelsWithANegativeCoordinate) {
    // Kills the left half (u < 0.5), before depth is written.
    scene.state.render_states[rs::ZEnable] = 1;
    scene.state.render_states[rs::ZWriteEnable] = 1;
    scene.clear(0xFF0000FF, 1.0f);
    draw(kDefs +
         "def c4, -0.5, 0.0, 0.0, 0.0\ntexcrd r1.rgb, t0\nadd r1.rgb, r1, c4\nphase\ntexkill "
         "r1\nmov r0, c3\n");
    EXPECT_EQ(scene.pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(scene.pixel(3, 1), 0xFFFFFFFFu);
    EXPECT_EQ(scene.depth->depth_at(1, 1), 1.0f);
    EXPECT_LT(scene.depth->depth_at(3, 1), 1.0f);
}

TEST_P(PixelShader, BlurSumsFourSamplesTimesTheColour) {
    const std::string blur =
        "ps.1.4\ndef c0,1.0,0.0,0.0,0.0\ntexld r0,t0\ntexld r1,t1\ntexld r2,t2\ntexld r3,t3\n"
        "mul r0.rgb,r0,v0\nmad r0.rgb,r1,v0,r0\nmad r0.rgb,r2,v0,r0\nmad r0.rgb,r3,v0,r0\nmov "
        "r0.a,c0.r\n";
    const uint32_t texels[4] = {0xFF404040, 0xFF808080, 0xFF202020, 0xFFFF0000};
    for (uint32_t s = 0; s < 4; ++s)
        testing::bind(scene.state, s, {make_texture(1, 1, {texels[s]})});
    // 0.2 x (64 + 128 + 32 + 255) / 255 = 0.376 red, 0.2 x 224 / 255 = 0.176 green and blue,
    // alpha 1.
    EXPECT_PRED3(near_colour, shade(blur, 0x33333333), 0xFF602D2Du, 1);
    // Four white samples at 0.3 saturate.
    for (uint32_t s = 0; s < 4; ++s) testing::bind(scene.state, s, {make_texture(1, 1, {kWhite})});
    scene.clear(0);
    EXPECT_EQ(shade(blur, 0x4D4D4D4D), 0xFFFFFFFFu);
}

// Coordinate sets carry all four components into t#: from four-component elements
// (a shorter element reads 0 for z and 1 for w), from a texture transform with four
// outputs, and from a vertex shader's oT#. At pixel (1, 1) of the 4 x 4 target the
// set is (0.25, 0.25, z, w) for the pre-transformed and (0.25, 0.5, 0.75, 0.4) for
// the transformed cases; z varies as 1 - u in the first.
TEST_P(PixelShader, CoordinateRegistersCarryZAndW) {
    struct Pre4 {
        float x, y, z, rhw;
        uint32_t diffuse;
        float t[4];
    };
    struct Pre3 {
        float x, y, z, rhw;
        uint32_t diffuse;
        float t[3];
    };
    struct Xyz2 {
        float x, y, z;
        float t[2];
    };
    enum class Source { Float4, Float3, TextureTransform, VertexShader };
    auto draw_with = [&](Source source, const std::string& body) {
        scene.clear(0);
        scene.state.pixel_shader = testing::pixel_shader(kDefs + body + "\n");
        ASSERT_NE(scene.state.pixel_shader, nullptr);
        scene.state.vertex_shader = nullptr;
        scene.state.stage_states[0][tss::TextureTransformFlags] = 0;
        auto pre = [](float x, float y) {
            return std::array<float, 4>{x / 4, y / 4, 1.0f - x / 4, 0.4f};
        };
        const float corners[4][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
        switch (source) {
            case Source::Float4: {
                std::vector<Pre4> v;
                for (auto& c : corners) {
                    auto t = pre(c[0], c[1]);
                    v.push_back({c[0], c[1], 0.5f, 1.0f, kDiffuse, {t[0], t[1], t[2], t[3]}});
                }
                scene.draw(0x20144, v, prim::TriangleStrip);  // one set of four
                break;
            }
            case Source::Float3: {
                std::vector<Pre3> v;
                for (auto& c : corners) {
                    auto t = pre(c[0], c[1]);
                    v.push_back({c[0], c[1], 0.5f, 1.0f, kDiffuse, {t[0], t[1], t[2]}});
                }
                scene.draw(0x10144, v, prim::TriangleStrip);  // one set of three
                break;
            }
            case Source::TextureTransform:
            case Source::VertexShader: {
                std::vector<Xyz2> v;
                for (auto& c : corners)
                    v.push_back({c[0] / 2 - 1, 1 - c[1] / 2, 0.5f, {0.25f, 0.5f}});
                if (source == Source::TextureTransform) {
                    // (u, v, 1, 0) times the matrix: z and w from its third row.
                    Matrix m = kIdentity;
                    m.m[2][2] = 0.75f;
                    m.m[2][3] = 0.4f;
                    scene.state.texture_transform[0] = m;
                    scene.state.stage_states[0][tss::TextureTransformFlags] = 4;  // four outputs
                } else {
                    scene.state.vertex_shader = testing::vertex_shader(
                        "vs.1.1\ndcl_position v0\ndcl_texcoord v1\ndef c0, 0.75, 0.4, 0, 0\n"
                        "mov oPos, v0\nmov oT0.xy, v1\nmov oT0.z, c0.x\nmov oT0.w, c0.y\n");
                    ASSERT_NE(scene.state.vertex_shader, nullptr);
                }
                scene.draw(0x102, v, prim::TriangleStrip);
                break;
            }
        }
    };
    struct {
        const char* name;
        Source source;
        const char* body;
        uint32_t expect;
    } cases[] = {
        {"texcrd .xyz", Source::Float4, "texcrd r0.rgb, t0\nmov r0.a, c3", 0xFF4040BF},
        {"texcrd .xyw", Source::Float4, "texcrd r0.rgb, t0.xyw\nmov r0.a, c3", 0xFF404066},
        {"texcrd _dw", Source::Float4, "texcrd r0.rg, t0_dw.xyw\nmov r0.ba, c3", 0xFF9F9FFF},
        // Stage 1's 2 x 2 texture: (0.625, 0.625) is its white texel, (0.25, 0.25) its red one.
        {"texld _dw", Source::Float4, "texld r1, t0_dw.xyw\nmov r0, r1", kWhite},
        {"texld .xyw", Source::Float4, "texld r1, t0.xyw\nmov r0, r1", kRed},
        {"a set of three reads w = 1", Source::Float3, "texcrd r0.rgb, t0.xyw\nmov r0.a, c3",
         0xFF4040FF},
        {"a set of three keeps z", Source::Float3, "texcrd r0.rgb, t0\nmov r0.a, c3", 0xFF4040BF},
        {"texture transform .xyz", Source::TextureTransform, "texcrd r0.rgb, t0\nmov r0.a, c3",
         0xFF4080BF},
        {"texture transform .xyw", Source::TextureTransform, "texcrd r0.rgb, t0.xyw\nmov r0.a, c3",
         0xFF408066},
        {"oT0 .xyz", Source::VertexShader, "texcrd r0.rgb, t0\nmov r0.a, c3", 0xFF4080BF},
        {"oT0 .xyw", Source::VertexShader, "texcrd r0.rgb, t0.xyw\nmov r0.a, c3", 0xFF408066},
        {"unwritten oT1 reads (0, 0, 0, 1)", Source::VertexShader,
         "texcrd r0.rgb, t1.xyw\nmov r0.a, c3", 0xFF0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        draw_with(c.source, c.body);
        EXPECT_PRED3(near_colour, scene.pixel(1, 1), c.expect, 1);
    }
}

// texdepth: the depth test and write use r5.r / r5.g (1 where r5.g is 0) per pixel;
// here r5 = t0 = (x / 4, y / 4), drawn over a depth of 0.6 (LESSEQUAL) where the
// interpolated depth, 0.5, would pass everywhere.
TEST_P(PixelShader, TexdepthGivesTheDepthOfEachPixel) {
    scene.state.render_states[rs::ZEnable] = 1;
    scene.state.render_states[rs::ZWriteEnable] = 1;
    scene.clear(0xFF0000FF, 0.6f);
    draw(kDefs + "texcrd r5.rgb, t0\nphase\ntexdepth r5\nmov r0, c3\n");
    struct {
        uint32_t x, y;
        float depth;  // the shader's, saturated
    } pixels[] = {{1, 2, 0.5f}, {1, 3, 1.0f / 3.0f}, {2, 3, 2.0f / 3.0f},
                  {1, 1, 1.0f}, {3, 2, 1.0f},        {1, 0, 1.0f}};
    for (const auto& p : pixels) {
        const bool passes = p.depth <= 0.6f;
        EXPECT_EQ(scene.pixel(p.x, p.y), passes ? kWhite : 0xFF0000FFu) << p.x << ", " << p.y;
        EXPECT_NEAR(scene.depth->depth_at(p.x, p.y), passes ? p.depth : 0.6f, 1e-6)
            << p.x << ", " << p.y;
    }
}

class PixelShaderShapes : public PixelShader {
protected:
    PixelShaderShapes() : PixelShader(8) {}
};

TEST_P(PixelShaderShapes, FeatherShapeOffsetsItsDependentRead) {
    // Stage 2 (bump, read at set 0) shifts set 1 by 0.2 x its red before stage 1 (env) is
    // read there; the result is stage 0 times that sample. At pixel (2, 1) set 1 is
    // (0.75, 0.125): unshifted it reads env texel 6 of 8, shifted texel 7.
    const std::string feather =
        "ps.1.4\ndef  c0, 0.2000,0.2000,0.1000,1.0000\n\n"
        "texcrd r1.rgb, t1\ntexld r2, t0\nmov r1.a, c0.a\nmul r2, r2, c0\nadd r2, r2, r1\n"
        "phase\ntexld r0, t0\ntexld r1, r2\nmul r0, r0, r1\n";
    std::vector<uint32_t> env(8, 0xFF000000);
    env[6] = 0xFFFFFFFF;
    env[7] = 0xFF80FF40;
    testing::bind(scene.state, 1, {make_texture(8, 1, env)});
    testing::bind(scene.state, 2, {make_texture(1, 1, {0xFFFF0000})});
    draw(feather);
    // (192, 64, 32, 128) x (128, 255, 64, 255) / 255
    EXPECT_PRED3(near_colour, scene.pixel(2, 1), 0x80604008u, 1);
    testing::bind(scene.state, 2, {make_texture(1, 1, {0xFF000000})});
    scene.clear(0);
    draw(feather);
    EXPECT_EQ(scene.pixel(2, 1), kTexture);
}

TEST_P(PixelShaderShapes, BumpDotProduct) {
    // d = dot(2B - 1, 2V - 1); colour 2 x L x T x d, alpha (1 - L.a) x d.
    const std::string bump =
        "ps.1.4\ntexld r0, t0\ntexld r1, t1\ntexld r2, t2\ntexld r3, t0\n"
        "dp3 r2, r3_bx2, r2_bx2\nmul_x2 r0.rgb, r0, r1\n+mul r0.a, 1-r0, r2\nmul r0.rgb, r0, r2\n";
    struct {
        uint32_t vectors, expect;
    } cases[] = {{0xFF8080FF, 0x7F404040}, {0xFF8080BF, 0x3F202020}};  // d = 1, d = 0.5
    for (const auto& c : cases) {
        testing::bind(scene.state, 0, {make_texture(1, 1, {0x80404040})});
        testing::bind(scene.state, 1, {make_texture(1, 1, {0x80808080})});
        testing::bind(scene.state, 2, {make_texture(1, 1, {c.vectors})});
        testing::bind(scene.state, 3, {make_texture(1, 1, {0xFF8080FF})});
        scene.clear(0);
        draw(bump);
        EXPECT_PRED3(near_colour, scene.pixel(2, 2), c.expect, 1) << std::hex << c.vectors;
    }
}

TEST_P(PixelShaderShapes, HorizonTestCountsTheClearDirections) {
    // Q = (-l.x, -l.y, l.x, l.y) with l = 2V - 1; each Q_i - Z_i >= 0 gives 1, else c2_i;
    // alpha = 0.15 x the sum; colour (0, 0, 0.08).
    const std::string horizon =
        "ps.1.4\ndef c1, 0.15, 0.15, 0.15, 0.15\ndef c2, 0.0, 0.0, 0.08, 0.0\ndef c3, 1.0, 1.0, "
        "1.0, 1.0\n"
        "texld r0, t0\ntexld r1, t1\nmov r2.rg, -r1_bx2\nmov r2.b, r1_bx2.r\nmov r2.a, r1_bx2.g\n"
        "sub r3, r2, r0\ncmp r3, r3, c3, c2\ndp4 r0.a, r3, c1\nmov r0.rgb, c2\n";
    testing::bind(scene.state, 0, {make_texture(1, 1, {0x00000000})});
    struct {
        uint32_t vectors, expect;
    } cases[] = {{0xFFFF8000, 0x4D000014}, {0xFF000000, 0x50000014}};  // 0.15 x 2, 0.15 x 2.08
    for (const auto& c : cases) {
        testing::bind(scene.state, 1, {make_texture(1, 1, {c.vectors})});
        scene.clear(0);
        draw(horizon);
        EXPECT_PRED3(near_colour, scene.pixel(2, 2), c.expect, 1) << std::hex << c.vectors;
    }
}

// Mipmapped levels of a checker, each level its own tint.
std::vector<SurfacePtr> mip_chain(uint32_t size) {
    std::vector<SurfacePtr> levels;
    for (uint32_t s = size, level = 0; s >= 1; s /= 2, ++level) {
        std::vector<uint32_t> texels(s * s);
        for (uint32_t i = 0; i < s * s; ++i)
            texels[i] = ((i % s + i / s) & 1) ? 0xFF000000u | (level * 0x301020u)
                                              : 0x80FFC040u - level * 0x00100804u;
        levels.push_back(make_texture(s, s, texels));
    }
    return levels;
}

// A perspective-correct, colour-graded pair of triangles over the target.
std::vector<Vertex4> slanted_quad(float w, float h) {
    auto v = [](float x, float y, float rhw, uint32_t colour, float u, float t) {
        return Vertex4{
            x, y, 0.5f, rhw, colour, 0xFF203040, {{u, t}, {t, u}, {u * 0.5f, t}, {u, t * 0.5f}}};
    };
    return {v(0, 0, 1.0f, 0xFFFF8040, 0, 0),  v(w, 0, 0.25f, 0x80FFFFFF, 3, 0),
            v(0, h, 1.0f, 0x40408020, 0, 3),  v(w, 0, 0.25f, 0x80FFFFFF, 3, 0),
            v(w, h, 0.25f, 0xFF00FF80, 3, 3), v(0, h, 1.0f, 0x40408020, 0, 3)};
}

TEST_P(PixelShader, TexldTimesV0MatchesModulateOfTextureAndDiffuse) {
    auto render = [&](bool shader) {
        Scene s(64, 48, Format::A8R8G8B8, GetParam());
        s.clear(0);
        testing::bind(s.state, 0, mip_chain(32));
        trilinear(s.state, 0);
        auto& t = s.state.stage_states[0];
        t[tss::ColorOp] = t[tss::AlphaOp] = top::Modulate;
        t[tss::ColorArg1] = t[tss::AlphaArg1] = ta::Texture;
        t[tss::ColorArg2] = t[tss::AlphaArg2] = ta::Diffuse;
        if (shader)
            s.state.pixel_shader = testing::pixel_shader("ps.1.4\ntexld r0, t0\nmul r0, r0, v0\n");
        s.draw(kFvf4, slanted_quad(64, 48));
        return s.pixels(64, 48);
    };
    // The stage cascade modulates 8-bit values in integers, the shader in floats:
    // they agree within the rounding of one unit per channel.
    const std::vector<uint32_t> shaded = render(true), staged = render(false);
    ASSERT_EQ(shaded.size(), staged.size());
    for (size_t i = 0; i < shaded.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int((shaded[i] >> shift) & 0xFF), b = int((staged[i] >> shift) & 0xFF);
            ASSERT_LE(std::abs(a - b), 1) << "pixel " << i << " channel shift " << shift;
        }
}

// A shader's colour reaches an 8-bit target's blend as 8-bit channels, as the
// stages' colour does: the same diffuse through either blends to the same bits,
// for the integer alpha blend and the general float blend alike.
TEST_P(PixelShader, ShaderColourBlendsAsTheStagesColourDoes) {
    struct {
        const char* name;
        uint32_t src, dst;
    } cases[] = {
        {"alpha blend", blend::SrcAlpha, blend::InvSrcAlpha},
        {"general", blend::DestColor, blend::SrcColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto render = [&](bool shader) {
            Scene s(64, 48, Format::A8R8G8B8, GetParam());
            s.clear(0xC0336699);
            auto& t = s.state.stage_states[0];
            t[tss::ColorOp] = t[tss::AlphaOp] = top::SelectArg1;
            t[tss::ColorArg1] = t[tss::AlphaArg1] = ta::Diffuse;
            if (shader) s.state.pixel_shader = testing::pixel_shader("ps.1.4\nmov r0, v0\n");
            s.state.render_states[rs::AlphaBlendEnable] = 1;
            s.state.render_states[rs::SrcBlend] = c.src;
            s.state.render_states[rs::DestBlend] = c.dst;
            s.draw(kFvf4, slanted_quad(64, 48));
            return s.pixels(64, 48);
        };
        EXPECT_EQ(render(true), render(false));
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, PixelShader,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));
INSTANTIATE_TEST_SUITE_P(BothForms, PixelShaderShapes,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

// The triangle set-up interpolates only the components a shader reads: z and w of a
// set cost nothing to a shader that reads u and v, and results nothing reads (here
// r1, overwritten) set up nothing.
TEST(PixelShaderAttributes, OnlyTheComponentsTheShaderReadsAreSetUp) {
    struct {
        const char* body;
        uint32_t attributes;
    } cases[] = {
        {"texld r0, t0", 2},
        {"texcrd r0.rgb, t0\nmov r0.a, c0", 3},
        {"texcrd r0.rgb, t0.xyw\nmov r0.a, c0", 3},
        {"texld r0, t0_dw.xyw", 3},
        {"mov r0.rgb, v0\nmov r0.a, v1.b", 4},
        {"texcrd r1.rgb, t1\nmov r1, c0\nmov r0, r1", 0},
    };
    for (const auto& c : cases) {
        auto program =
            testing::pixel_shader(std::string("ps.1.4\ndef c0, 1, 1, 1, 1\n") + c.body + "\n");
        ASSERT_NE(program, nullptr) << c.body;
        EXPECT_EQ(program->pixel.program.attr_count, c.attributes) << c.body;
    }
}

std::vector<uint32_t> shaded_frame(unsigned threads, SimdForm simd) {
    Scene s(200, 150, Format::A8R8G8B8, simd, threads);
    s.clear(0xFF102030);
    for (uint32_t stage = 0; stage < 3; ++stage) {
        testing::bind(s.state, stage, mip_chain(stage == 1 ? 16 : 32));
        trilinear(s.state, stage);
    }
    // Two phases, three samples, one of them dependent, alpha-blended over the clear.
    s.state.pixel_shader = testing::pixel_shader(
        "ps.1.4\ndef c0, 0.2, 0.2, 0.1, 1.0\ntexcrd r1.rgb, t1\ntexld r2, t0\nmov r1.a, c0.a\nmul "
        "r2, r2, c0\nadd r2, r2, r1\n"
        "phase\ntexld r0, t0\ntexld r1, r2\nmul r0, r0, r1\nmul_x2 r0.rgb, r0, v0\n");
    s.state.render_states[rs::AlphaBlendEnable] = 1;
    s.state.render_states[rs::SrcBlend] = blend::SrcAlpha;
    s.state.render_states[rs::DestBlend] = blend::InvSrcAlpha;
    s.draw(kFvf4, slanted_quad(200, 150));
    std::vector<Vertex4> small = slanted_quad(70, 90);
    for (Vertex4& v : small) v.x += 100, v.y += 30;
    s.draw(kFvf4, small);
    return s.pixels(200, 150);
}

TEST(PixelShaderDeterminism, SameFrameAtAnyThreadCountAndBothSimdForms) {
    const std::vector<uint32_t> reference = shaded_frame(1, SimdForm::Baseline);
    for (SimdForm simd : {SimdForm::Baseline, SimdForm::Avx2})
        for (unsigned threads : {1u, 2u, 3u, 8u})
            EXPECT_EQ(shaded_frame(threads, simd), reference) << threads;
}

}  // namespace
}  // namespace raster
