// vs.1.1 execution: instruction results read back from the output registers (from
// the compiled form, checked against the interpreter), the compiled form against the
// interpreter over a table of inputs, the binding of inputs to vertex elements, and
// shaded draws through the pipeline.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "platform/raster/triangle_setup.h"
#include "platform/raster/vertex_shader_steps.h"
#include "raster_scene.h"
#include "shader_fixture.h"
#include "vertex_shader_paths.h"

namespace raster {
namespace {

using testing::Scene;
using testing::vertex_shader;

struct Vec4 {
    float x, y, z, w;
};

VertexShaderInputs inputs_of(Vec4 v0, Vec4 v1 = {0, 0, 0, 1}) {
    VertexShaderInputs in{};
    const Vec4 given[2] = {v0, v1};
    for (int i = 0; i < 2; ++i) {
        in.v[i][0] = given[i].x;
        in.v[i][1] = given[i].y;
        in.v[i][2] = given[i].z;
        in.v[i][3] = given[i].w;
    }
    return in;
}

// Runs `body` (which writes oT0) after declarations of v0, v1 and c0 = (2, -3, 0.5, 4),
// c1 = (1, 2, 3, 4), with r1 = v1 (one input register per instruction); returns oT0.
Vec4 run_body(const std::string& body, Vec4 v0, Vec4 v1 = {0, 0, 0, 1}) {
    auto program = vertex_shader(
        "vs.1.1\ndcl_position v0\ndcl_texcoord v1\ndef c0, 2, -3, 0.5, 4\n"
        "def c1, 1, 2, 3, 4\nmov oPos, v0\nmov r1, v1\n" +
        body);
    if (!program) return {};
    VertexConstants constants{};
    auto out = testing::run_both(*program, {inputs_of(v0, v1)}, constants, body);
    const float* t = out.at(0).texcoord[0];
    return {t[0], t[1], t[2], t[3]};
}

TEST(VertexShaderInstructions, GiveTheDocumentedValues) {
    struct Case {
        const char* body;
        Vec4 v0, v1, expected;
    };
    const Vec4 a{1, 2, 3, 4}, b{-2, 0.5f, 4, 1};
    const Case cases[] = {
        {"mov oT0, v0.wzyx", a, b, {4, 3, 2, 1}},
        {"mov oT0, -v0.x", a, b, {-1, -1, -1, -1}},
        {"add oT0, v0, c0", a, b, {3, -1, 3.5f, 8}},
        {"sub r0, v0, r1\nmov oT0, r0", a, b, {3, 1.5f, -1, 3}},
        {"mul oT0, v0, c0", a, b, {2, -6, 1.5f, 16}},
        {"mad r0, v0, r1, c0\nmov oT0, r0", a, b, {0, -2, 12.5f, 8}},
        {"dp3 oT0, v0, c0", a, b, {-2.5f, -2.5f, -2.5f, -2.5f}},
        {"dp4 oT0, v0, c0", a, b, {13.5f, 13.5f, 13.5f, 13.5f}},
        {"min r0, v0, r1\nmax r2, v0, r1\nadd oT0, r0, -r2", a, b, {-3, -1.5f, -1, -3}},
        {"slt r0, v0, r1\nsge r2, v0, r1\nmad oT0, r2, c0.w, r0", a, b, {4, 4, 1, 4}},
        {"rcp oT0.xy, v0.w\nrcp oT0.zw, v1.w", a, b, {0.25f, 0.25f, 1, 1}},
        {"rsq oT0.xy, -v0.w\nrcp oT0.zw, c0.z", a, b, {0.5f, 0.5f, 2, 2}},
        {"rcp oT0, v0.x", {0, 0, 0, 1}, b, {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}},
        {"exp oT0, v0.y", a, b, {4, 4, 4, 4}},
        {"log oT0, -v0.w", a, b, {2, 2, 2, 2}},
        {"log oT0, v0.x", {0, 0, 0, 1}, b, {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}},
        {"expp oT0, v0.x", {2.5f, 0, 0, 1}, b, {4, 0.5f, 5.656854f, 1}},
        {"logp oT0, v0.x", {-12, 0, 0, 1}, b, {3, 1.5f, 3.5849625f, 1}},
        {"lit oT0, v0", {0.5f, 4, 0, 0.5f}, b, {1, 0.5f, 2, 1}},
        {"lit oT0, v0", {-0.5f, 4, 0, 0.5f}, b, {1, 0, 0, 1}},
        {"dst oT0, v0, r1", a, b, {1, 1, 3, 1}},
        {"frc r0.xy, v0\nmov oT0, r0.xyxy", {1.25f, -0.25f, 0, 1}, b, {0.25f, 0.75f, 0.25f, 0.75f}},
        {"m3x2 r0.xy, v0, c0\nmov oT0, r0.xyxy", a, b, {-2.5f, 14, -2.5f, 14}},
        {"m3x3 r0.xyz, v1, c0\nmov r0.w, c1.x\nmov oT0, r0", a, b, {-3.5f, 11, 0, 1}},
        {"mov oT0.x, v0.w\nmov oT0.y, v0",
         a,
         b,
         {4, 2, 0, 1}},  // unwritten components keep 0, 0, 0, 1
    };
    for (const Case& c : cases) {
        Vec4 r = run_body(c.body, c.v0, c.v1);
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.body;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.body;
        EXPECT_FLOAT_EQ(r.z, c.expected.z) << c.body;
        EXPECT_FLOAT_EQ(r.w, c.expected.w) << c.body;
    }
}

TEST(VertexShaderInstructions, M4x4TakesTheColumnsOfARowVectorMatrix) {
    // v' = v * M with M scaling x by 2 and translating by (10, 20, 30): the constants
    // hold M's columns.
    const float m[4][4] = {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}};
    VertexConstants constants{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) constants[4 + col][row] = m[row][col];
    auto program =
        vertex_shader("vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c4\nm4x3 oT0.xyz, v0, c4");
    ASSERT_TRUE(program);
    auto out = testing::run_both(*program, {inputs_of({1, 2, 3, 1})}, constants);
    const float expected[4] = {12, 22, 33, 1};
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(out[0].position[c], expected[c]);
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out[0].texcoord[0][c], expected[c]);
    EXPECT_FLOAT_EQ(out[0].texcoord[0][3], 1.0f);  // m4x3 leaves w as it was
}

TEST(VertexShaderInstructions, RelativeAddressingFloorsAndReadsZeroOutsideTheConstants) {
    VertexConstants constants{};
    for (uint32_t i = 0; i < kVertexShaderConstants; ++i)
        constants[i] = {float(i), float(i) + 0.5f, 0, 1};
    auto program = vertex_shader(
        "vs.1.1\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\n"
        "mov a0.x, v1.x\nmov oT0, c[a0.x + 4]\n");
    ASSERT_TRUE(program);
    // mov a0.x takes the largest integer not above the value, negative values included.
    struct Case {
        float address, expected_x, expected_w;
    };
    const Case cases[] = {{1.6f, 5, 1},  {2.4f, 6, 1},   {-0.4f, 3, 1},  {-2.4f, 1, 1},
                          {-1.0f, 3, 1}, {-4.4f, 0, 0},  {91.9f, 95, 1}, {92.0f, 0, 0},
                          {1e30f, 0, 0}, {-1e30f, 0, 0}, {NAN, 0, 0}};
    std::vector<VertexShaderInputs> in;
    for (const Case& c : cases) in.push_back(inputs_of({0, 0, 0, 1}, {c.address, 0, 0, 1}));
    auto out = testing::run_both(*program, in, constants);  // also crosses a batch of eight
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(out[i].texcoord[0][0], cases[i].expected_x) << cases[i].address;
        EXPECT_EQ(out[i].texcoord[0][3], cases[i].expected_w) << cases[i].address;
    }
}

TEST(VertexShaderInstructions,
     DefOverridesTheApplicationsConstantsAndUnwrittenOutputsHaveDefaults) {
    VertexConstants constants{};
    constants[0] = {9, 9, 9, 9};
    constants[1] = {5, 6, 7, 8};
    auto program = vertex_shader(
        "vs.1.1\ndcl_position v0\ndef c0, 1, 2, 3, 4\nmov oPos, v0\nmov r0, c1\nadd oT0, c0, r0\n");
    ASSERT_TRUE(program);
    auto out = testing::run_both(*program, {inputs_of({0, 0, 0, 1})}, constants);
    EXPECT_EQ(out[0].texcoord[0][0], 6.0f);
    EXPECT_EQ(out[0].texcoord[0][3], 12.0f);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(out[0].colour[0][c], 1.0f);
        EXPECT_EQ(out[0].colour[1][c], 1.0f);
        EXPECT_EQ(out[0].texcoord[1][c], c == 3 ? 1.0f : 0.0f);
    }
    EXPECT_TRUE(run_vertex_shader(
                    *testing::translated_shader("ps.1.4\nmov r0, c0", shader::ShaderKind::Pixel),
                    {}, constants)
                    .empty());
}

// Operand forms, aliasing and edge cases the compiled form resolves when the shader
// is created, each over the table of inputs through both forms.
TEST(VertexShaderPaths, CompiledFormGivesTheInterpretersBits) {
    // r7 ... r9 hold v1 ... v3 (an instruction reads one input register at most).
    const char* const bodies[] = {
        // every instruction, with swizzles, negation and partial masks
        "add r0, v0.yzwx, -r7\nsub r1, -r0, c2.w\nmul r2, r0, r8.zzxy\n"
        "mad oT0, r2, -c3, r1\nmin r3, v0, -r7.x\nmax r4, r3, r8\nmov oT1, r4.yw\n"
        "slt oT2, v0, r7\nsge oT3, r7.wzyx, v0\nfrc r5.xy, r8\nmov oT4, r5.xyxy\n"
        "dst oT5, v0, r7\nmin oT6, v0, -v0\nmax oT7, -v0, v0",  // signed zeros
        "dp3 r0, v0, r7\ndp4 r1, -v0, c4\nrcp r2.x, r8.y\nrsq r2.y, r9.w\n"
        "exp r2.z, v0.x\nlog r2.w, r7.z\nmov oT0, r0\nmov oT1, r1.yw\nmov oT2, r2\n"
        "expp oT3, r8.x\nlogp oT4, r9.y\nlit oT5, v0\nlit oT6, r7\nlit oT7, c1",
        // matrices, and every output register
        "m4x4 r0, v0, c4\nm4x3 r1.xyz, r7, c8\nm3x4 r2, r8, c12\nm3x3 r3.xyz, r9, c16\n"
        "m3x2 r4.xy, v0, c20\nm4x4 r5, r0, c0\nmov oD0, r5\nmov oD1, r1.xyzx\nmov oT0, r2\n"
        "mov oT1, r3.xyzx\nmov oT2, r4.xyxy\nmov oFog, r7.y\nmov oPts, r8.x",
        // a destination that is also a source, with swizzled reads of it
        "mov r0, v0\nadd r0.xy, r0.yx, r0.zw\nmul r0.zw, r0.xyxy, r0\nmov oT0, r0",
        // relative reads: floors, both edges, far outside, NaN; in matrices too
        "mov a0.x, r7.x\nmov oT0, c[a0.x + 0]\nmov r0, c[a0.x + 3]\nadd oT1, r0, -c[a0.x + 90]\n"
        "m4x4 oT2, v0, c[a0.x + 1]\nm3x3 oT3.xyz, r8, c[a0.x + 93]\n"
        "mov a0.x, r8.w\nmov oT4, -c[a0.x + 2].wzyx\nmov r1, c[a0.x + 4]\n"
        "mad oT5, c[a0.x + 0], r1, v0",
        // constants beyond the last one read 0
        "mov r0, c95\nadd oT0, r0, c94.x",
    };
    for (const char* body : bodies) {
        auto program =
            vertex_shader(std::string("vs.1.1\ndcl_position v0\ndcl_texcoord v1\ndcl_normal v2\n"
                                      "dcl_color v3\ndef c2, 1.5, -2, 0, 3\nmov oPos, v0\n"
                                      "mov r7, v1\nmov r8, v2\nmov r9, v3\n") +
                          body);
        ASSERT_TRUE(program) << body;
        testing::expect_same_paths(*program, body);
    }
}

// The compiled form leaves out what no step reads of a temporary before writing it
// again: the components of a matrix chain of which two are read, a write wholly
// overwritten, components overwritten in part. Replicating operations keep their
// whole mask. The outputs stay the interpreter's.
TEST(VertexShaderPaths, CompiledFormLeavesOutWritesNothingReads) {
    const char* const body =
        "m4x4 r0, v0, c4\nmul r1, r0, r7.x\nm4x4 r2, r8, c8\nadd r1, r1, r2\nmov oT0, r1.xzxz\n"
        "mov r3, v0\nmov r3.y, r7.x\nmov oT1, r3.xyyy\n"
        "mov r4, r8\nmov r4, r9\nmov oT2, r4\n"
        "dp3 r5, v0, r7\nmov oT3.x, r5.y\n"
        "add r6, v0, r7\nadd r6.xy, r6.yx, r6.zw\nmov oT4, r6.xyxy";
    auto program = vertex_shader(std::string("vs.1.1\ndcl_position v0\ndcl_texcoord v1\n"
                                             "dcl_normal v2\ndcl_color v3\nmov oPos, v0\n"
                                             "mov r7, v1\nmov r8, v2\nmov r9, v3\n") +
                                 body);
    ASSERT_TRUE(program);
    auto masks_of = [&](uint32_t temp) {
        std::vector<uint32_t> masks;
        for (const VertexStep& s : program->vertex.compiled.steps)
            if (s.dest == vs_steps::kTempRows + 4 * temp) masks.push_back(s.mask);
        return masks;
    };
    EXPECT_EQ(masks_of(0), std::vector<uint32_t>{0x5});
    EXPECT_EQ(masks_of(1), (std::vector<uint32_t>{0x5, 0x5}));
    EXPECT_EQ(masks_of(2), std::vector<uint32_t>{0x5});
    EXPECT_EQ(masks_of(3), (std::vector<uint32_t>{0x1, 0x2}));
    EXPECT_EQ(masks_of(4), std::vector<uint32_t>{0xF});
    EXPECT_EQ(masks_of(5), std::vector<uint32_t>{0xF});
    EXPECT_EQ(masks_of(6), (std::vector<uint32_t>{0xF, 0x3}));
    testing::expect_same_paths(*program, body);
}

// A draw's vertices through the compiled shader straight into what set-up reads,
// and fixed-function vertices through the vector preparation, in both SIMD forms,
// against the interpreter and the scalar preparation: positions, the program's
// attributes in its order, outcodes and the screen positions of vertices inside
// every plane. The vertex data mixes element types,
// a stream that ends part-way and an element the layout lacks.
TEST(VertexShaderPaths, ShadedVerticesPrepareAsTheTwoSteps) {
    constexpr uint32_t kCount = 203, kStride = 40;
    std::vector<uint8_t> bytes(kCount * kStride);
    for (uint32_t v = 0; v < kCount; ++v) {
        uint8_t* p = bytes.data() + v * kStride;
        for (uint32_t k = 0; k < kStride; ++k) p[k] = uint8_t((v * 131 + k * 29) ^ (v >> 2));
        // Float4 position at 0 (w of 1 mostly, sometimes 0, negative or special),
        // Float2 at 16, Float1 at 24; the bytes between are D3DCOLOR and SHORT2N.
        float pos[4] = {testing::table_value(4 * v + 1) * 0.3f,
                        testing::table_value(4 * v + 2) * 0.3f,
                        testing::table_value(4 * v + 3) * 0.1f + 0.5f,
                        v % 5 == 0 ? testing::table_value(4 * v + 4) : 1.0f};
        std::memcpy(p, pos, sizeof pos);
        const float uv[3] = {testing::table_value(7 * v + 5), testing::table_value(7 * v + 6),
                             testing::table_value(7 * v + 9)};
        std::memcpy(p + 16, uv, sizeof uv);
    }
    using testing::element;
    DrawState s = default_draw_state();
    s.elements[0] = element(0, decltype_::Float4, declusage::Position, 0, 0);
    s.elements[1] = element(16, decltype_::Float2, declusage::TexCoord, 0, 0);
    s.elements[2] = element(24, decltype_::Float1, declusage::TexCoord, 1, 0);
    s.elements[3] = element(28, decltype_::D3dColor, declusage::Color, 0, 0);
    s.elements[4] = element(32, decltype_::Short2N, declusage::TexCoord, 2, 0);
    s.elements[5] = element(36, decltype_::UByte4, declusage::TexCoord, 3, 0);
    s.elements[6] = element(4, decltype_::Float3, declusage::Normal, 0, 1);  // stream 1
    s.element_count = 7;
    s.viewport = Viewport{3, 5, 320, 200, 0.25f, 0.75f};
    VertexData data;
    data.data[0] = data.data[1] = bytes.data();
    data.size[0] = bytes.size();
    data.size[1] = 150 * kStride + 10;  // vertex 150's normal ends past it
    data.stride[0] = data.stride[1] = kStride;

    struct Case {
        const char* name;
        const char* shader;  // null: the fixed-function steps
        uint8_t position_usage;
    };
    const Case cases[] = {
        {"every input kind, colours out of range, an input the layout lacks (v7)",
         "vs.1.1\ndcl_position v0\ndcl_texcoord0 v1\ndcl_texcoord1 v2\ndcl_color v3\n"
         "dcl_texcoord2 v4\ndcl_texcoord3 v5\ndcl_normal v6\ndcl_tangent v7\n"
         "def c5, 2, -1, 0.5, 3\nm4x4 oPos, v0, c0\nmad oD0, v3, c5.x, c5.y\n"
         "mul oD1, v1.xyxy, c5\nmov oT0, v1\nmov oT1, v2\nmov oT2, v4\nmov oT3, v5\n"
         "mov oT4, v6\nmov oT5, v7\nmov r0, v1\nadd oT6, v0, r0\n",
         declusage::Position},
        {"the position as given (any w), outputs left at their defaults",
         "vs.1.1\ndcl_position v0\nmov oPos, v0\n", declusage::Position},
        {"fixed-function", nullptr, declusage::Position},
        {"pre-transformed (any 1/w)", nullptr, declusage::PositionT},
    };
    const std::vector<uint8_t> orders[] = {
        {},
        {8, 9, 0, 1, 2, 3, 12, 13, 7},
        {4, 5, 6, 7, 24, 25, 26, 27, 0, 28, 29, 30, 31, 36, 37, 38, 39},
    };
    VertexConstants constants{};
    for (int r = 0; r < 4; ++r) constants[r][r] = 1.0f;
    constants[3][0] = 0.125f;
    s.vs_constants = constants;
    for (const Case& c : cases) {
        const char* text = c.name;
        s.elements[0].usage = c.position_usage;
        s.vertex_shader = c.shader ? vertex_shader(c.shader) : nullptr;
        ASSERT_TRUE(s.vertex_shader || !c.shader) << text;
        VertexSetup setups[3];
        const VertexShaderPath paths[3] = {VertexShaderPath::Interpreted,
                                           VertexShaderPath::Compiled,
                                           VertexShaderPath::CompiledBaseline};
        for (int p = 0; p < 3; ++p) {
            prepare_vertex_setup(s, setups[p]);
            setups[p].shader_path = paths[p];
        }
        for (const std::vector<uint8_t>& order : orders)
            for (auto [begin, end] : {std::pair{0u, kCount}, std::pair{5u, 77u}}) {
                PixelProgram program;
                std::copy(order.begin(), order.end(), program.attr_source.begin());
                program.attr_count = uint32_t(order.size());
                std::vector<ClipVertex> vertices[3];
                std::vector<uint8_t> outcodes[3];
                std::vector<ScreenVertex> screen[3];
                for (int p = 0; p < 3; ++p) {
                    vertices[p].resize(kCount);
                    outcodes[p].resize(kCount);
                    screen[p].resize(kCount);
                    shade_and_prepare_vertices(setups[p], program, data, begin, end,
                                               vertices[p].data(), outcodes[p].data(),
                                               screen[p].data());
                }
                auto same = [](float a, float b) {
                    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 4) == 0;
                };
                uint32_t inside = 0;
                for (int p = 1; p < 3; ++p)
                    for (uint32_t v = begin; v < end; ++v) {
                        const ClipVertex &a = vertices[0][v], &b = vertices[p][v];
                        bool equal = outcodes[0][v] == outcodes[p][v];
                        for (int c = 0; c < 4; ++c) equal &= same(a.pos[c], b.pos[c]);
                        for (uint32_t k = 0; k < program.attr_count; ++k)
                            equal &= same(a.attr[k], b.attr[k]);
                        if (outcodes[0][v] == 0) {
                            inside += p == 1;
                            equal &= std::memcmp(&screen[0][v], &screen[p][v],
                                                 sizeof(ScreenVertex)) == 0;
                        }
                        ASSERT_TRUE(equal) << text << ", form " << p << " vertex " << v;
                    }
                EXPECT_GT(inside, (end - begin) / 8) << text;  // the screen positions were compared
                EXPECT_LT(inside, end - begin) << text;        // and some vertices lie outside
            }
    }
}

// Draws through the pipeline: a morph between two position streams bound through
// a declaration, a D3DCOLOR input and a UBYTE4 input used as integers.
class ShadedDraw : public ::testing::TestWithParam<SimdForm> {};

struct MorphVertex {
    float x, y, z;
    uint32_t colour;
    uint8_t index[4];
};

void morph_draw(Scene& scene, float weight) {
    // Stream 0 holds the first shape (a triangle over the whole target) with colours
    // and indices; stream 1 the second shape, the same moved right by two.
    static const std::vector<MorphVertex> first = {{-1, -1, 0, 0xFFFF0000, {1, 0, 0, 0}},
                                                   {-1, 3, 0, 0xFFFF0000, {1, 0, 0, 0}},
                                                   {3, -1, 0, 0xFFFF0000, {1, 0, 0, 0}}};
    static const std::vector<float> second = {1, -1, 0, 1, 3, 0, 5, -1, 0};
    DrawState s = scene.state;
    using testing::element;
    s.elements[0] = element(0, decltype_::Float3, declusage::Position, 0, 0);
    s.elements[1] = element(12, decltype_::D3dColor, declusage::Color, 0, 0);
    s.elements[2] = element(16, decltype_::UByte4, declusage::BlendIndices, 0, 0);
    s.elements[3] = element(0, decltype_::Float3, declusage::Position, 1, 1);
    s.element_count = 4;
    s.streams[0] = VertexStream{reinterpret_cast<const uint8_t*>(first.data()),
                                first.size() * sizeof(MorphVertex), sizeof(MorphVertex)};
    s.streams[1] = VertexStream{reinterpret_cast<const uint8_t*>(second.data()),
                                second.size() * sizeof(float), 12};
    // The UBYTE4 index 1 selects c[1 + 1] = green, added to the red vertex colour.
    s.vertex_shader = vertex_shader(
        "vs.1.1\ndcl_position0 v0\ndcl_color v1\ndcl_blendindices v2\ndcl_position1 v3\n"
        "def c2, 0, 1, 0, 1\n"
        "mul r0, v0, c0.x\nmad r0, v3, c0.y, r0\nmov oPos, r0\n"
        "mov a0.x, v2.x\nadd oD0, v1, c[a0.x + 1]\n");
    ASSERT_TRUE(s.vertex_shader);
    s.vs_constants[0] = {weight, 1.0f - weight, 0, 0};
    s.primitive_type = prim::TriangleList;
    s.primitive_count = 1;
    scene.pipeline.draw(s);
}

TEST_P(ShadedDraw, MorphBetweenTwoStreamsThroughADeclaration) {
    const uint32_t yellow = 0xFFFFFF00;
    for (float weight : {1.0f, 0.5f, 0.0f}) {
        Scene scene(16, 16, Format::A8R8G8B8, GetParam());
        scene.clear(0xFF000000);
        morph_draw(scene, weight);
        EXPECT_EQ(scene.count(yellow), weight == 1.0f   ? 256u
                                       : weight == 0.5f ? 128u
                                                        : 0u)
            << weight;
        if (weight == 0.5f) {
            EXPECT_EQ(scene.pixel(7, 4), 0xFF000000u);
            EXPECT_EQ(scene.pixel(8, 4), yellow);
        }
    }
}

TEST_P(ShadedDraw, SameFrameAtEveryThreadCount) {
    std::vector<uint32_t> reference;
    for (unsigned threads : {1u, 2u, 5u}) {
        Scene scene(96, 80, Format::A8R8G8B8, GetParam(), threads);
        scene.clear(0xFF000000);
        for (float weight : {0.9f, 0.37f, 0.61f}) morph_draw(scene, weight);
        std::vector<uint32_t> pixels = scene.pixels(96, 80);
        if (reference.empty()) reference = pixels;
        EXPECT_EQ(pixels, reference) << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(BothSimdForms, ShadedDraw,
                         ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
