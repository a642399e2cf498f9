// The eight-wide set-up against the one-at-a-time set-up: the same triangle records
// and planes, byte for byte, and the same pixels, in both SIMD forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/raster/raster_scene.h"
#include "platform/raster/triangle_setup.h"

namespace raster {
namespace {

using testing::Scene;
using testing::TLVertex;

// A small deterministic generator.
struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float uniform(float lo, float hi) { return lo + (hi - lo) * float(next() & 0xFFFF) / 65535.0f; }
    bool chance(uint32_t percent) { return next() % 100 < percent; }
};

// Vertices of every kind set-up meets, three at a time: ordinary triangles of either
// winding, tiny, thin and degenerate ones, ones with level and upright edges, huge
// ones past the guard band, ones behind the eye or partly in front, not finite,
// affine (one w) and perspective, and attributes constant over the triangle or not.
std::vector<ClipVertex> kinds_of_triangles(uint32_t triangles) {
    Random r{12345};
    std::vector<ClipVertex> v(3 * triangles);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (uint32_t t = 0; t < triangles; ++t) {
        ClipVertex* tri = &v[3 * t];
        const uint32_t kind = r.next() % 10;
        const bool affine = r.chance(40);
        const float cx = r.uniform(-1.3f, 1.3f), cy = r.uniform(-1.3f, 1.3f);
        const float size = kind == 0 ? 0.004f : kind == 1 ? 2.5f : r.uniform(0.01f, 0.4f);
        for (int k = 0; k < 3; ++k) {
            const float w = affine ? 1.0f : r.uniform(0.3f, 4.0f);
            float x = cx + r.uniform(-size, size), y = cy + r.uniform(-size, size);
            if (kind == 2) y = cy + 0.001f * float(k);  // thin
            if (kind == 3 && k == 2)
                x = tri[0].pos[0] / tri[0].pos[3], y = tri[0].pos[1] / tri[0].pos[3];
            if (kind == 4) x *= 3000.0f;  // past the guard band
            if (kind == 8) {              // on a grid: level and upright edges
                x = std::round(x * 20.0f) / 20.0f;
                y = std::round(y * 20.0f) / 20.0f;
            }
            const float z = kind == 5 && k == 0 ? -0.5f : r.uniform(0.0f, 1.0f);
            tri[k].pos[0] = x * w;
            tri[k].pos[1] = y * w;
            tri[k].pos[2] = z * w;
            tri[k].pos[3] = kind == 6 && k == 1 ? -w : w;  // behind the eye
            if (kind == 7 && k == 2 && r.chance(50)) tri[k].pos[0] = nan;
            for (uint32_t a = 0; a < kVertexAttributes; ++a)
                tri[k].attr[a] = (a % 3 == 0 && k > 0) ? tri[0].attr[a] : r.uniform(-2.0f, 2.0f);
        }
    }
    return v;
}

struct Config {
    const char* name;
    uint32_t attrs;
    uint32_t primitive_type;
    uint32_t index_size;  // 0: no indices
    uint32_t cull_mode;
    bool flat, wrap;
    float depth_bias, slope_scale_bias;
};

// Up to 32 attributes: the triangle's constant mask holds 32.
// clang-format off
const Config kConfigs[] = {
    {"no attributes, list",          0,                 prim::TriangleList,  0, cull::None, false, false, 0, 0},
    {"one, culled clockwise",        1,                 prim::TriangleList,  2, cull::Cw,   false, false, 0, 0},
    {"two, culled counter-clockwise", 2,                prim::TriangleList,  4, cull::Ccw,  false, false, 0, 0},
    {"three, strip",                 3,                 prim::TriangleStrip, 0, cull::None, false, false, 0, 0},
    {"four, fan, depth bias",        4,                 prim::TriangleFan,   2, cull::None, false, false, 0.01f, 2},
    {"five, strip, culled clockwise", 5,                prim::TriangleStrip, 2, cull::Cw,   false, false, 0, 0},
    {"six, flat shading",            6,                 prim::TriangleList,  4, cull::None, true,  false, 0, 0},
    {"seven, fan",                   7,                 prim::TriangleFan,   0, cull::None, false, false, 0, 0},
    {"eight, wrapping",              8,                 prim::TriangleList,  0, cull::Ccw,  false, true,  0, 0},
    {"eleven, strip, flat, wrap",    11,                prim::TriangleStrip, 4, cull::Cw,   true,  true,  0, -1},
    {"thirty-two",                   32,                prim::TriangleList,  2, cull::None, false, false, 0, 0},
    {"forty, past the constant mask", 40,               prim::TriangleList,  0, cull::None, false, false, 0, 0},
};
// clang-format on

struct Outcome {
    TriangleChunk chunk;
    uint32_t wide = 0;  // primitives the eight-wide set-up took
};

// Sets up every primitive of the vertices under `config` on one path.
Outcome run(const Config& config, std::vector<ClipVertex> vertices, SetupPath path) {
    const uint32_t n = uint32_t(vertices.size());
    VertexSetup vs;
    vs.scale[0] = 100.0f, vs.scale[1] = -90.0f, vs.scale[2] = 1.0f;
    vs.offset[0] = 100.0f, vs.offset[1] = 90.0f, vs.offset[2] = 0.0f;
    PixelProgram program;
    program.attr_count = config.attrs;
    // Colours first, then texture coordinates, in a shuffled order.
    for (uint32_t k = 0; k < config.attrs; ++k)
        program.attr_source[k] = uint8_t((k * 5 + 3) % kVertexAttributes);
    std::vector<uint8_t> outcodes(n);
    std::vector<ScreenVertex> screen(n);
    prepare_vertices(vs, program, vertices.data(), 0, n, outcodes.data(), screen.data());

    // Indices visit the vertices out of order, some outside the draw.
    std::vector<uint8_t> index_bytes;
    for (uint32_t i = 0; i < n + 2; ++i) {
        uint32_t value = i < n ? (i * 7) % n : n + 5;
        index_bytes.insert(index_bytes.end(), reinterpret_cast<uint8_t*>(&value),
                           reinterpret_cast<uint8_t*>(&value) + config.index_size);
    }
    SetupParams p{};
    p.vertex_setup = &vs;
    p.vertices = vertices.data();
    p.outcodes = outcodes.data();
    p.screen = screen.data();
    p.vertex_count = n;
    if (config.index_size) {
        p.indices.bytes = index_bytes.data();
        p.indices.size = config.index_size;
        p.indices.count = n + 2;
    }
    p.primitive_type = config.primitive_type;
    p.program = &program;
    p.clip_rect = Rect{3, 5, 190, 170};
    p.cull_mode = config.cull_mode;
    p.flat = config.flat;
    p.depth_bias = config.depth_bias;
    p.slope_scale_bias = config.slope_scale_bias;
    for (uint32_t st = 0; st < kStageCount; ++st) p.wrap[st] = config.wrap ? 3 : 0;
    p.draw = 7;
    p.path = path;
    const uint32_t primitives = config.primitive_type == prim::TriangleList ? (n + 2) / 3 : n;
    Outcome s;
    s.wide = setup_primitives(p, 0, primitives, s.chunk);
    return s;
}

// Everything in a record up to its last field; the tail padding is never written.
constexpr size_t kRecordBytes = offsetof(Triangle, small_walk) + 1;

TEST(SetupPaths, EightWideGivesTheScalarRecordsAndPlanes) {
    const std::vector<ClipVertex> vertices = kinds_of_triangles(700);
    for (const Config& config : kConfigs) {
        SCOPED_TRACE(config.name);
        const Outcome scalar = run(config, vertices, SetupPath::Scalar);
        EXPECT_EQ(scalar.wide, 0u);
        ASSERT_GT(scalar.chunk.triangles.size(), 100u);
        for (SetupPath path : {SetupPath::Wide, SetupPath::WideBaseline}) {
            const Outcome wide = run(config, vertices, path);
            // Most primitives need no clipping and so take the eight-wide set-up.
            EXPECT_GT(wide.wide, vertices.size() / 6);
            ASSERT_EQ(wide.chunk.triangles.size(), scalar.chunk.triangles.size());
            for (size_t t = 0; t < wide.chunk.triangles.size(); ++t)
                ASSERT_EQ(
                    std::memcmp(&wide.chunk.triangles[t], &scalar.chunk.triangles[t], kRecordBytes),
                    0)
                    << "triangle " << t;
            ASSERT_EQ(wide.chunk.planes.size(), scalar.chunk.planes.size());
            EXPECT_EQ(std::memcmp(wide.chunk.planes.data(), scalar.chunk.planes.data(),
                                  sizeof(float) * scalar.chunk.planes.size()),
                      0);
            EXPECT_EQ(wide.chunk.x0, scalar.chunk.x0);
            EXPECT_EQ(wide.chunk.y0, scalar.chunk.y0);
            EXPECT_EQ(wide.chunk.x1, scalar.chunk.x1);
            EXPECT_EQ(wide.chunk.y1, scalar.chunk.y1);
        }
    }
}

// Set-up marks a triangle for the small walk only where every edge value that walk of
// its bounds reaches fits, and marks the small triangles that lie inside the clip
// rectangle, which are most of those the walk takes.
TEST(SetupPaths, MarksOnlyTrianglesWhoseSmallWalkFits) {
    const std::vector<ClipVertex> vertices = kinds_of_triangles(700);
    const Outcome setup = run(kConfigs[0], vertices, SetupPath::Scalar);
    size_t small = 0, marked_small = 0, marked = 0;
    for (size_t i = 0; i < setup.chunk.triangles.size(); ++i) {
        const Triangle& t = setup.chunk.triangles[i];
        if (t.small_walk) {
            ++marked;
            EXPECT_TRUE(small_walk_fits(t, t.x0, t.y0, t.x1, t.y1)) << "triangle " << i;
        }
        if (t.x1 - t.x0 <= kSmallWalkWidth && t.y1 - t.y0 <= kSmallWalkWidth && t.x0 > 3 &&
            t.y0 > 5 && t.x1 < 190 && t.y1 < 170) {
            ++small;
            marked_small += t.small_walk;
        }
    }
    EXPECT_GT(small, 50u);
    EXPECT_EQ(marked_small, small);
    EXPECT_LT(marked, setup.chunk.triangles.size());  // the large ones are not
}

class SetupPixels : public ::testing::TestWithParam<SimdForm> {};

// A perspective mesh of small textured triangles that crosses the near plane and the
// screen's edges, under each culling mode, over pre-transformed triangles of every size.
std::vector<uint32_t> draw_scene(SimdForm form, bool wide) {
    Scene s(96, 80, Format::A8R8G8B8, form, 3);
    s.pipeline.set_wide_setup(wide);
    s.clear(0xFF102030);
    s.state.render_states[rs::ZEnable] = 1;
    s.state.render_states[rs::ShadeMode] = kShadeFlat;
    testing::bind(s.state, 0,
                  {testing::make_texture(2, 2, {~0u, 0xFF00FF00, 0xFF0000FF, 0xFF800000})});
    Random r{99};
    std::vector<TLVertex> tl;
    for (int i = 0; i < 90; ++i) {
        const float x = r.uniform(-20, 110), y = r.uniform(-20, 100),
                    size = i % 9 == 0 ? 60.0f : r.uniform(0.5f, 9.0f);
        for (int k = 0; k < 3; ++k)
            tl.push_back({x + r.uniform(-size, size), y + r.uniform(-size, size), r.uniform(0, 1),
                          r.uniform(0.2f, 2.0f), r.next() | 0xFF000000u, r.uniform(0, 1),
                          r.uniform(0, 1)});
    }
    s.draw(0x144, tl);
    s.state.render_states[rs::ShadeMode] = 2;  // Gouraud
    s.state.projection = Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, -0.1f, 0}}};
    for (uint32_t cull : {cull::None, cull::Cw, cull::Ccw}) {
        s.state.render_states[rs::CullMode] = cull;
        std::vector<testing::Vertex> mesh;
        for (int j = 0; j < 12; ++j)
            for (int i = 0; i < 12; ++i) {
                const float x = -1.5f + 0.25f * float(i), y = -1.2f + 0.2f * float(j),
                            z = -0.3f + 0.15f * float(i + j) + 0.1f * float(cull);
                mesh.push_back({x, y, z, r.next() | 0xFF000000u, x, y});
                mesh.push_back({x + 0.25f, y, z, r.next() | 0xFF000000u, x + 1, y});
                mesh.push_back({x, y + 0.2f, z + 0.05f, r.next() | 0xFF000000u, x, y + 1});
            }
        s.draw(0x142, mesh);
    }
    return s.pixels(96, 80);
}

TEST_P(SetupPixels, EightWideDrawsTheScalarPixels) {
    EXPECT_EQ(draw_scene(GetParam(), true), draw_scene(GetParam(), false));
}

INSTANTIATE_TEST_SUITE_P(Forms, SetupPixels, ::testing::Values(SimdForm::Avx2, SimdForm::Baseline));

}  // namespace
}  // namespace raster
