#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/raster/raster_scene.h"

namespace raster {
namespace {

using testing::make_texture;
using testing::near_colour;
using testing::Scene;
using testing::TLVertex;

TEST(Ordering, ClearBetweenDrawsClearsOnlyWhatCameBefore) {
    Scene s(8, 8);
    s.clear(0);
    s.quad(0, 0, 8, 8, 0xFFFF0000);
    ClearCommand c;
    c.render_target = s.target;
    c.colour = true;
    c.argb = 0xFF0000FF;
    c.rect = Rect{0, 0, 4, 8};
    s.pipeline.clear(c);
    s.quad(0, 0, 8, 2, 0xFF00FF00);
    EXPECT_EQ(s.pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(s.pixel(1, 5), 0xFF0000FFu);
    EXPECT_EQ(s.pixel(6, 5), 0xFFFF0000u);
}

TEST(Ordering, DrawKeepsItsOwnVerticesIndicesAndTextures) {
    Scene s(8, 8);
    s.clear(0);
    std::vector<TLVertex> v = {{0, 0, 0, 1, 0xFFFF0000, 0, 0},
                               {8, 0, 0, 1, 0xFFFF0000, 0, 0},
                               {0, 8, 0, 1, 0xFFFF0000, 0, 0},
                               {8, 8, 0, 1, 0xFFFF0000, 0, 0}};
    std::vector<uint16_t> indices = {0, 1, 2, 1, 3, 2};
    DrawState st = s.state;
    uint32_t stride = testing::elements_for_fvf(0x144, st);
    st.streams[0] =
        VertexStream{reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(v[0]), stride};
    st.indices = indices.data();
    st.index_data_size = indices.size() * 2;
    st.num_vertices = 4;
    st.primitive_count = 2;
    s.pipeline.draw(st);
    // The caller rewrites its vertices and indices (as a lock or user-pointer data would) before
    // the frame is rendered.
    for (auto& x : v) x.diffuse = 0xFF00FF00;
    indices = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(s.count(0xFFFF0000), 64u);

    // A texture released right after its draw renders, and is freed by the flush.
    SurfacePtr tex = make_texture(1, 1, {0xFF123456});
    std::weak_ptr<Surface> watch = tex;
    testing::bind(s.state, 0, {tex});
    tex.reset();
    s.quad(0, 0, 8, 8, 0xFFFFFFFF);
    s.state.textures[0] = TextureBinding{};
    EXPECT_FALSE(watch.expired());  // the pending draw holds it
    EXPECT_TRUE(s.pipeline.uses(watch.lock().get()));
    EXPECT_EQ(s.pixel(3, 3), 0xFF123456u);
    EXPECT_TRUE(watch.expired());
}

// Draws whose vertices and indices lie in shared blocks hold the blocks instead of
// copying: the blocks count once a flush in the pending store and stay alive until
// the draws render, whatever the caller drops. Data outside its block is copied.
TEST(Ordering, DrawsHoldSharedBlocksCountedOnceAFlush) {
    Scene s(8, 8);
    s.clear(0);
    const TLVertex quad[4] = {{0, 0, 0, 1, 0xFFFF0000, 0, 0},
                              {8, 0, 0, 1, 0xFFFF0000, 0, 0},
                              {0, 8, 0, 1, 0xFFFF0000, 0, 0},
                              {8, 8, 0, 1, 0xFFFF0000, 0, 0}};
    const uint16_t order[6] = {0, 1, 2, 1, 3, 2};
    std::shared_ptr<SharedBytes> vertices = SharedBytes::create(sizeof quad);
    std::shared_ptr<SharedBytes> indices = SharedBytes::create(sizeof order);
    ASSERT_TRUE(vertices && indices);
    std::memcpy(vertices->data(), quad, sizeof quad);
    std::memcpy(indices->data(), order, sizeof order);
    DrawState st = s.state;
    uint32_t stride = testing::elements_for_fvf(0x144, st);
    st.streams[0] = VertexStream{vertices->data(), vertices->size(), stride};
    st.shared_streams[0] = vertices;
    st.indices = indices->data();
    st.index_data_size = indices->size();
    st.shared_indices = indices;
    st.num_vertices = 4;
    st.primitive_count = 2;
    const size_t blocks = vertices->size() + indices->size();

    const uint64_t shared = s.pipeline.shared_reads();
    s.pipeline.draw(st);
    const size_t first = s.pipeline.pending_bytes();
    s.pipeline.draw(st);
    const size_t second = s.pipeline.pending_bytes() - first;
    EXPECT_EQ(s.pipeline.shared_reads(), shared + 4);
    EXPECT_EQ(first, second + blocks);

    // Vertices that do not lie in the stream's block are copied, not held.
    std::vector<uint8_t> elsewhere(vertices->data(), vertices->data() + vertices->size());
    st.streams[0].data = elsewhere.data();
    s.pipeline.draw(st);
    EXPECT_EQ(s.pipeline.shared_reads(), shared + 5);
    EXPECT_EQ(s.pipeline.pending_bytes() - first - second, second + vertices->size());

    std::weak_ptr<SharedBytes> watch = vertices;
    st = DrawState{};
    vertices.reset();
    indices.reset();
    elsewhere.assign(elsewhere.size(), 0);
    EXPECT_FALSE(watch.expired());  // the pending draws hold it
    EXPECT_EQ(s.count(0xFFFF0000), 64u);
    EXPECT_TRUE(watch.expired());
}

TEST(Ordering, RenderToTextureThenSampleItInTheSameFrame) {
    Scene s(8, 8);
    SurfacePtr rtt = Surface::create(Format::A8R8G8B8, 4, 4);
    s.clear(0);
    // Draw into the texture...
    DrawState to_texture = s.state;
    to_texture.render_target = rtt;
    to_texture.depth_stencil = nullptr;
    to_texture.viewport = Viewport{0, 0, 4, 4, 0, 1};
    std::swap(s.state, to_texture);
    s.quad(0, 0, 4, 4, 0xFF00FF00);
    std::swap(s.state, to_texture);
    EXPECT_TRUE(s.pipeline.uses(rtt.get()));
    // ...then sample it in a later draw with no flush between.
    testing::bind(s.state, 0, {rtt});
    s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
    s.quad(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(s.pixel(5, 5), 0xFF00FF00u);
}

TEST(Ordering, DrawSamplingItsOwnTargetReadsItAsRecorded) {
    for (unsigned threads : {1u, 3u}) {
        Scene s(64, 64, Format::A8R8G8B8, SimdForm::Automatic, threads);
        SurfacePtr target = s.target;
        s.clear(0xFF000000);
        s.quad(0, 0, 32, 64, 0xFF808080);  // the left half grey, pending
        // Copy the target onto itself shifted by 32 pixels: the right half shows the left half's
        // grey.
        testing::bind(s.state, 0, {target});
        s.state.stage_states[0][tss::ColorOp] = top::SelectArg1;
        s.quad(0, 0, 64, 64, 0xFFFFFFFF, 0.5f, 0.5f, 0.0f, 1.5f, 1.0f);
        EXPECT_EQ(s.pixel(2, 2), 0xFF000000u) << threads;   // read the black right half
        EXPECT_EQ(s.pixel(40, 2), 0xFF808080u) << threads;  // read the grey left half
    }
}

// Sixteen alpha-blended, depth-tested draws of a 1,800-triangle mesh, each shifted
// a little, under a memory budget: the frame (colour and depth) is the same as one
// recorded whole, and a small budget renders in several flushes that each hold
// less than the budget.
TEST(Ordering, MemoryBudgetFlushesEarlyWithTheSameFrame) {
    auto render = [](size_t budget, uint64_t& renders) {
        Scene s(96, 96, Format::A8R8G8B8, SimdForm::Automatic, 3);
        s.pipeline.set_memory_budget(budget);
        s.clear(0xFF000000, 1.0f);
        auto& r = s.state.render_states;
        r[rs::ZEnable] = 1;
        r[rs::ZFunc] = cmp::LessEqual;
        r[rs::AlphaBlendEnable] = 1;
        r[rs::SrcBlend] = blend::SrcAlpha;
        r[rs::DestBlend] = blend::InvSrcAlpha;
        for (int d = 0; d < 16; ++d) {
            std::vector<TLVertex> mesh;
            const float step = 3.1f, shift = 0.37f * float(d);
            const uint32_t colour = 0x60000000u | (0x1F3B57u * uint32_t(d + 1) & 0xFFFFFF);
            for (int j = 0; j < 30; ++j)
                for (int i = 0; i < 30; ++i) {
                    float x0 = shift + step * float(i), y0 = shift * 0.5f + step * float(j);
                    float x1 = x0 + step, y1 = y0 + step, z = 0.9f - 0.05f * float((i + d) % 16);
                    mesh.push_back({x0, y0, z, 1, colour, 0, 0});
                    mesh.push_back({x1, y0, z, 1, colour, 0, 0});
                    mesh.push_back({x0, y1, z, 1, colour, 0, 0});
                    mesh.push_back({x1, y0, z, 1, colour, 0, 0});
                    mesh.push_back({x1, y1, z, 1, colour, 0, 0});
                    mesh.push_back({x0, y1, z, 1, colour, 0, 0});
                }
            s.draw(0x144, mesh);
            EXPECT_LT(s.pipeline.pending_bytes(), budget);
        }
        s.pipeline.flush();
        renders = s.pipeline.renders();
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < 96; ++y)
            for (uint32_t x = 0; x < 96; ++x)
                out.push_back(s.target->argb_at(x, y) ^ (s.depth->depth_bits_at(x, y) * 31));
        return out;
    };
    uint64_t whole_renders = 0;
    const std::vector<uint32_t> whole = render(SIZE_MAX, whole_renders);
    EXPECT_EQ(whole_renders, 1u);
    struct Case {
        size_t budget;
        uint64_t least_renders;
    };
    for (Case c : {Case{size_t(5) << 20, 4}, Case{1, 16}}) {
        SCOPED_TRACE(c.budget);
        uint64_t renders = 0;
        EXPECT_EQ(render(c.budget, renders), whole);
        EXPECT_GE(renders, c.least_renders);
    }
}

// Each flush draws a few small triangles and then one big mesh, so the mesh lands
// in a later draw slot each time. The storage the slots keep for reuse stays within
// the budget instead of growing by a mesh a flush.
TEST(Ordering, StorageKeptBetweenFlushesStaysWithinTheBudget) {
    Scene s(64, 64, Format::A8R8G8B8, SimdForm::Automatic, 2);
    std::vector<TLVertex> mesh;
    for (int i = 0; i < 3000; ++i) {
        const float x = float(i % 60);
        mesh.push_back({x, 0, 0.5f, 1, 0xFF808080u, 0, 0});
        mesh.push_back({x + 1, 0, 0.5f, 1, 0xFF808080u, 0, 0});
        mesh.push_back({x, 1, 0.5f, 1, 0xFF808080u, 0, 0});
    }
    const std::vector<TLVertex> small(mesh.begin(), mesh.begin() + 3);
    s.draw(0x144, mesh);
    const size_t mesh_bytes = s.pipeline.pending_bytes();
    s.pipeline.flush();
    const size_t budget = 3 * mesh_bytes;
    s.pipeline.set_memory_budget(budget);
    for (int flush = 1; flush <= 8; ++flush) {
        for (int d = 0; d < flush; ++d) s.draw(0x144, small);
        s.draw(0x144, mesh);
        s.pipeline.flush();
        EXPECT_LE(s.pipeline.kept_bytes(), budget) << "after flush " << flush;
    }
}

// One scene: a few hundred triangles crossing tile edges, overlapping alpha-blended
// draws, equal-depth draws under LESSEQUAL, stencil INCR and DECR overlaps, a clear
// mid-frame and a render-to-texture that a later draw samples. The frame is the
// top-left 200 x 150 pixels of a target of the given size.
std::vector<uint32_t> render_scene(unsigned threads, SimdForm simd, uint32_t width = 200,
                                   uint32_t height = 150) {
    Scene s(width, height, Format::A8R8G8B8, simd, threads);
    SurfacePtr rtt = Surface::create(Format::A8R8G8B8, 32, 32);
    s.clear(0xFF102030, 1.0f, 0x80);
    auto& r = s.state.render_states;
    r[rs::ZEnable] = 1;
    r[rs::ZFunc] = cmp::LessEqual;
    r[rs::StencilEnable] = 1;
    r[rs::StencilPass] = stencilop::Incr;
    r[rs::AlphaBlendEnable] = 1;
    r[rs::SrcBlend] = blend::SrcAlpha;
    r[rs::DestBlend] = blend::InvSrcAlpha;
    uint32_t seed = 7;
    auto rnd = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
    };
    std::vector<TLVertex> tris;
    for (int i = 0; i < 300; ++i) {
        float cx = rnd(-20, 220), cy = rnd(-20, 170), z = (i % 3 == 0) ? 0.5f : rnd(0, 1);
        uint32_t colour = (uint32_t(rnd(32, 255)) << 24) | (seed & 0xFFFFFF);
        for (int k = 0; k < 3; ++k)
            tris.push_back({cx + rnd(-40, 40), cy + rnd(-40, 40), z, rnd(0.2f, 1), colour,
                            rnd(0, 2), rnd(0, 2)});
    }
    s.draw(0x144, std::vector<TLVertex>(tris.begin(), tris.begin() + 450));
    r[rs::StencilPass] = stencilop::Decr;
    ClearCommand c;
    c.render_target = s.target;
    c.colour = true;
    c.argb = 0xFF405060;
    c.rect = Rect{50, 40, 130, 100};
    s.pipeline.clear(c);
    // Render to a texture, then sample it with a trilinear-free bilinear filter.
    DrawState rt_state = s.state;
    rt_state.render_target = rtt;
    rt_state.depth_stencil = nullptr;
    rt_state.viewport = Viewport{0, 0, 32, 32, 0, 1};
    std::swap(s.state, rt_state);
    s.draw(0x144, std::vector<TLVertex>(tris.begin() + 450, tris.begin() + 600));
    std::swap(s.state, rt_state);
    testing::bind(s.state, 0, {rtt});
    s.state.sampler_states[0][ss::MagFilter] = s.state.sampler_states[0][ss::MinFilter] =
        texfilter::Linear;
    s.draw(0x144, std::vector<TLVertex>(tris.begin() + 450, tris.end()));
    s.pipeline.flush();
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < 150; ++y)
        for (uint32_t x = 0; x < 200; ++x)
            out.push_back(s.target->argb_at(x, y) ^ (s.depth->depth_bits_at(x, y) * 31) ^
                          (uint32_t(s.depth->stencil_at(x, y)) << 3));
    return out;
}

TEST(Determinism, SameFrameAtAnyThreadCountAndBothSimdForms) {
    std::vector<uint32_t> reference = render_scene(1, SimdForm::Baseline);
    for (SimdForm simd : {SimdForm::Baseline, SimdForm::Avx2})
        for (unsigned threads : {1u, 2u, 3u, 8u}) {
            std::vector<uint32_t> frame = render_scene(threads, simd);
            size_t diff = 0;
            for (size_t i = 0; i < frame.size(); ++i) diff += frame[i] != reference[i];
            EXPECT_EQ(diff, 0u) << threads << " threads, form " << int(simd);
        }
    // A larger target is cut into larger tiles: the pixels stay the same.
    EXPECT_EQ(render_scene(3, SimdForm::Automatic, 640, 480), reference);
}

// The same triangle drawn twice, in draws of different sizes and at a different place
// in the vertex batch, passes ZFUNC EQUAL at every pixel: pretransformed, and through
// the world, view and projection transforms with perspective.
TEST(Determinism, SameTriangleInDifferentDrawsPassesDepthEqual) {
    for (bool pretransformed : {true, false}) {
        SCOPED_TRACE(pretransformed);
        Scene s(64, 64);
        s.state.render_states[rs::ZEnable] = 1;
        s.state.render_states[rs::ZFunc] = cmp::Always;
        if (!pretransformed) {
            // A tilted world and a perspective projection (near 0.5, far 10) with w = z.
            s.state.world[0] = Matrix{{{0.9f, 0.1f, 0.3f, 0},
                                       {-0.2f, 0.8f, 0.1f, 0},
                                       {0.1f, -0.3f, 0.9f, 0},
                                       {0.1f, 0.2f, 2.5f, 1}}};
            s.state.projection = Matrix{{{1.3f, 0, 0, 0},
                                         {0, 1.7f, 0, 0},
                                         {0, 0, 10.0f / 9.5f, 1},
                                         {0, 0, -5.0f / 9.5f, 0}}};
        }
        s.clear(0, 1.0f);
        std::vector<TLVertex> tl = {{3.3f, 2.7f, 0.123f, 0.7f, 0xFFFF0000, 0, 0},
                                    {60.1f, 9.9f, 0.789f, 0.3f, 0xFFFF0000, 0, 0},
                                    {20.5f, 61.2f, 0.456f, 0.9f, 0xFFFF0000, 0, 0}};
        std::vector<testing::Vertex> xyz = {{-1.1f, 0.9f, 0.3f, 0xFFFF0000, 0, 0},
                                            {1.2f, 0.7f, -0.4f, 0xFFFF0000, 0, 0},
                                            {-0.3f, -1.3f, 0.6f, 0xFFFF0000, 0, 0}};
        if (pretransformed)
            s.draw(0x144, tl);
        else
            s.draw(0x142, xyz);
        // The same triangle again, green, behind 41 others in one larger draw; EQUAL passes
        // everywhere it was drawn.
        s.state.render_states[rs::ZFunc] = cmp::Equal;
        s.state.render_states[rs::ZWriteEnable] = 0;
        std::vector<TLVertex> tl_batch;
        std::vector<testing::Vertex> xyz_batch;
        for (int i = 0; i < 41; ++i) {
            tl_batch.insert(tl_batch.end(), {{0, 0, 0.9f, 1, 0xFF0000FF, 0, 0},
                                             {1, 0, 0.9f, 1, 0xFF0000FF, 0, 0},
                                             {0, 1, 0.9f, 1, 0xFF0000FF, 0, 0}});
            xyz_batch.insert(xyz_batch.end(), {{0, 0, 5, 0xFF0000FF, 0, 0},
                                               {0.01f, 0, 5, 0xFF0000FF, 0, 0},
                                               {0, 0.01f, 5, 0xFF0000FF, 0, 0}});
        }
        for (TLVertex v : tl) tl_batch.push_back({v.x, v.y, v.z, v.rhw, 0xFF00FF00, 0, 0});
        for (testing::Vertex v : xyz) xyz_batch.push_back({v.x, v.y, v.z, 0xFF00FF00, 0, 0});
        if (pretransformed)
            s.draw(0x144, tl_batch);
        else
            s.draw(0x142, xyz_batch);
        EXPECT_EQ(s.count(0xFFFF0000), 0u);
        EXPECT_GT(s.count(0xFF00FF00), 500u);
    }
}

}  // namespace
}  // namespace raster
