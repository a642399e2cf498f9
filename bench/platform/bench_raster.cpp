// Geometry throughput and a synthetic frame of the demo's pixel work, at 1024 x 768:
//  - 100,000 indexed triangles of about 6 pixels in one draw (Mtriangles/s);
//  - a frame of fixed-function draws shaped like the demo's: three clears, a
//    full-screen bilinear quad, 64 alpha-blended, alpha-tested draws of a mesh with
//    52-byte vertices sampling three mip-mapped textures trilinearly, eight 128 x 128
//    quads with four stages and a full-screen additive quad (ms per frame), with the
//    heap allocations of a steady-state frame.
// Run at 1, 2 and all threads; figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "platform/raster/draw_state.h"
#include "platform/raster/pipeline.h"
#include "platform/raster/surface.h"
#include "raster_bench_scene.h"

namespace {
// Measures the pipeline with two workloads: one draw of very many tiny triangles, where the cost
// per triangle dominates, and a whole frame made of clears, blended meshes and multi-texture
// quads. Both start from base_state, add their own vertices and textures, and end each pass with a
// flush. The replaced operator new adds to one global counter, which BM_DemoFrame reads before and
// after a single frame, once a few earlier frames have let buffers grow.
std::atomic<uint64_t> g_allocations{0};
}

// Counts every heap allocation, so the benchmark can report those of a steady-state frame.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n) {
    // Relaxed order is enough, because only the total matters and no other data is published
    // through it. The standard array form of new calls this one, so it is counted as well.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using namespace raster;
using namespace raster_bench;

constexpr uint32_t kWidth = 1024, kHeight = 768;

// A null depth surface also turns the depth test off. The viewport follows the target's size, so
// the same helper serves the 1024 x 768 back buffer and the 256 x 256 blur surface.
DrawState base_state(const SurfacePtr& target, const SurfacePtr& depth) {
    DrawState s = default_draw_state();
    s.render_states[rs::Lighting] = 0;
    s.render_states[rs::CullMode] = cull::None;
    s.render_states[rs::ZEnable] = depth ? 1 : 0;
    s.render_target = target;
    s.depth_stencil = depth;
    s.viewport = Viewport{0, 0, target->width(), target->height(), 0, 1};
    return s;
}

void BM_SmallTriangles(benchmark::State& bench) {
    SurfacePtr target = Surface::create(Format::A8R8G8B8, kWidth, kHeight);
    SurfacePtr depth = Surface::create(Format::D24S8, kWidth, kHeight);
    DrawState s = base_state(target, depth);
    bind(s, 0, mip_chain(64, 3), false);
    // Untransformed vertices on a grid of 3.5-pixel cells: two 6-pixel triangles per cell.
    struct V {
        float x, y, z;
        uint32_t c;
        float u, v;
    };
    const uint32_t n = 224;  // 224 x 224 cells, 100,352 triangles
    std::vector<V> v;
    for (uint32_t j = 0; j <= n; ++j)
        for (uint32_t i = 0; i <= n; ++i) {
            // The position is chosen in pixels and then mapped to the -1 to 1 range, with y
            // flipped: px = 16 becomes -0.96875. A cell is 3.5 x 3.4 pixels, so each of its
            // triangles covers 5.95.
            float px = 16 + 3.5f * float(i), py = 8 + 3.4f * float(j);
            v.push_back({px / kWidth * 2 - 1, 1 - py / kHeight * 2, 0.5f, 0xFFFFFFFF, float(i) / 8,
                         float(j) / 8});
        }
    std::vector<uint16_t> dummy;
    std::vector<uint32_t> idx;
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            // The grid has n + 1 = 225 vertices per row, so a + n + 1 is the vertex just below a.
            // For j = 1, i = 0 the triangles are 225, 226, 450 and 226, 451, 450.
            uint32_t a = j * (n + 1) + i;
            idx.insert(idx.end(), {a, a + 1, a + n + 1, a + 1, a + n + 2, a + n + 1});
        }
    // The offsets 0, 12 and 16 follow the layout of V, whose size of 24 bytes is the stream's
    // stride.
    s.elements[0] = VertexElement{0, 0, decltype_::Float3, 0, declusage::Position, 0};
    s.elements[1] = VertexElement{0, 12, decltype_::D3dColor, 0, declusage::Color, 0};
    s.elements[2] = VertexElement{0, 16, decltype_::Float2, 0, declusage::TexCoord, 0};
    s.element_count = 3;
    s.streams[0] =
        VertexStream{reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(V), sizeof(V)};
    // The state keeps raw pointers into idx and v, so neither may be resized or destroyed while it
    // is still being drawn.
    s.indices = idx.data();
    s.index_size = 4;
    s.index_data_size = idx.size() * 4;
    s.num_vertices = uint32_t(v.size());
    s.primitive_type = prim::TriangleList;
    s.primitive_count = uint32_t(idx.size() / 3);
    // The depth surface is not cleared between passes, so the test is set to pass whatever an
    // earlier pass left there. Each iteration then shades the same pixels.
    s.render_states[rs::ZFunc] = cmp::Always;
    Pipeline pipeline(threads_of(bench.range(0)));
    for (auto _ : bench) {
        pipeline.draw(s);
        pipeline.flush();
    }
    bench.counters["Mtri/s"] = benchmark::Counter(double(s.primitive_count) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
    bench.counters["threads"] = pipeline.thread_count();
}

// Holds all surfaces, vertices and indices of the synthetic frame, so that render can be called
// repeatedly without building them again. Vectors built inside render would add to the allocation
// count of the steady frame.
struct DemoFrame {
    SurfacePtr back = Surface::create(Format::X8R8G8B8, kWidth, kHeight);
    SurfacePtr depth = Surface::create(Format::D24S8, kWidth, kHeight);
    SurfacePtr glow = Surface::create(Format::A8R8G8B8, 256, 256);
    SurfacePtr blur = Surface::create(Format::A8R8G8B8, 256, 256);
    std::vector<SurfacePtr> background = {mip_chain(256, 1)[0]}, glow_levels = {glow},
                            feather[3] = {mip_chain(256, 2), mip_chain(128, 3), mip_chain(64, 4)};
    std::vector<TLVertex> full = screen_quad(0, 0, kWidth, kHeight, 0xFFFFFFFF, 1);
    std::vector<TLVertex> mesh;
    std::vector<uint16_t> mesh_indices;
    std::vector<std::vector<TLVertex>> blur_quads;

    DemoFrame() {
        // A feather: a strip 2 x 33 vertices, about 60 x 330 pixels.
        for (int k = 0; k <= 32; ++k)
            for (int side = 0; side < 2; ++side) {
                TLVertex v{0, 0, 0.5f, 1, 0xC0FFFFFF, {}};
                // Only a starting shape: render overwrites x, y and z for each feather, while the
                // colour and the texture coordinates set here stay.
                v.x = float(side) * 60;
                v.y = float(k) * 10;
                for (int t = 0; t < 4; ++t) {
                    v.u[t][0] = float(side);
                    v.u[t][1] = float(k) / 32;
                }
                mesh.push_back(v);
            }
        // Each step joins two neighbouring vertex pairs into two triangles. The last, k = 31,
        // starts at 62 and reaches index 65, the last of the 66 vertices. The 192 indices make 64
        // triangles.
        for (uint16_t k = 0; k < 32; ++k) {
            uint16_t a = uint16_t(2 * k);
            mesh_indices.insert(mesh_indices.end(),
                                {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 1),
                                 uint16_t(a + 3), uint16_t(a + 2)});
        }
        for (int i = 0; i < 8; ++i) {
            // i % 2 picks the column and i / 2 % 2 the row, so quads 0 to 3 tile the 256 x 256
            // surface and 4 to 7 cover it a second time.
            float x = float(i % 2) * 128, y = float(i / 2 % 2) * 128;
            blur_quads.push_back(screen_quad(x, y, x + 128, y + 128, 0xFFFFFFFF, 1));
        }
    }

    void render(Pipeline& p) {
        ClearCommand c;
        c.render_target = back;
        c.depth_stencil = depth;
        c.colour = c.depth = c.stencil = true;
        c.rect = back->bounds();
        p.clear(c);
        // Starts from a fresh command so that the back buffer's depth surface and the depth and
        // stencil flags are not carried into the clears of the colour-only surfaces. The blur
        // clear below reuses this one and changes just the target and rectangle.
        c = ClearCommand{};
        c.render_target = glow;
        c.colour = true;
        c.rect = glow->bounds();
        p.clear(c);
        c.render_target = blur;
        c.rect = blur->bounds();
        p.clear(c);

        DrawState s = base_state(back, depth);
        layout_444(s);
        // Background.
        bind(s, 0, background, false);
        // The background leaves the depth buffer as cleared, so it cannot hide the feathers drawn
        // after it.
        s.render_states[rs::ZWriteEnable] = 0;
        draw(p, s, full, prim::TriangleStrip, 2);
        // 64 feathers: three textures, alpha test and alpha blend.
        s.render_states[rs::ZWriteEnable] = 1;
        s.render_states[rs::AlphaBlendEnable] = 1;
        s.render_states[rs::SrcBlend] = blend::SrcAlpha;
        s.render_states[rs::DestBlend] = blend::InvSrcAlpha;
        s.render_states[rs::AlphaTestEnable] = 1;
        s.render_states[rs::AlphaFunc] = cmp::Greater;
        s.render_states[rs::AlphaRef] = 8;
        for (uint32_t t = 0; t < 3; ++t) {
            bind(s, t, feather[t], true);
            s.stage_states[t][tss::ColorOp] = top::Modulate;
            s.stage_states[t][tss::AlphaOp] = top::Modulate;
            // Stages 0, 1 and 2 read coordinate sets 0, 1 and 1, so the third texture shares the
            // second one's set.
            s.stage_states[t][tss::TexCoordIndex] = t == 2 ? 1 : t;
        }
        for (int f = 0; f < 64; ++f) {
            // The 64 angles run evenly from -1.2 to 1.2 radians. The base of each strip lies on a
            // circle of radius 300 about (512, 700): the first is near (232, 591).
            float angle = -1.2f + 2.4f * float(f) / 63.0f;
            float cx = 512 + 300 * std::sin(angle), cy = 700 - 300 * std::cos(angle);
            // One mesh is rewritten for each feather before the flush, so the 64 strips come out
            // different only if draw has taken the vertices by the time it returns.
            std::vector<TLVertex>& m = mesh;
            for (size_t i = 0; i < m.size(); ++i) {
                // Odd and even vertices are the two sides, 60 pixels apart, and i / 2 is the step
                // along the strip, up to 320 pixels from its base. The next two lines rotate this
                // point by the angle and move it to the base.
                float lx = (i & 1) ? 30.0f : -30.0f, ly = -float(i / 2) * 10;
                m[i].x = cx + lx * std::cos(angle) - ly * std::sin(angle);
                m[i].y = cy + lx * std::sin(angle) + ly * std::cos(angle);
                // Each feather is a little nearer than the one before, from 0.5 down to about
                // 0.248, so they are drawn back to front, as alpha blending needs.
                m[i].z = 0.5f - 0.004f * float(f);
            }
            draw(p, s, m, prim::TriangleList, uint32_t(mesh_indices.size() / 3), &mesh_indices);
        }
        // Eight 128 x 128 blur quads with four stages.
        DrawState b = base_state(blur, nullptr);
        layout_444(b);
        for (uint32_t t = 0; t < 4; ++t) {
            bind(b, t, feather[0], false);
            // Stage 0 takes the texture alone and the later stages add theirs to the running
            // result. All four sample the same level, so the sum is four times one sample, limited
            // by saturation.
            b.stage_states[t][tss::ColorOp] = t == 0 ? top::SelectArg1 : top::Add;
            b.stage_states[t][tss::ColorArg1] = ta::Texture;
            b.stage_states[t][tss::ColorArg2] = ta::Current;
            b.stage_states[t][tss::AlphaOp] = top::SelectArg1;
        }
        for (const auto& q : blur_quads) draw(p, b, q, prim::TriangleStrip, 2);
        // Full-screen additive glow.
        DrawState g = base_state(back, nullptr);
        layout_444(g);
        bind(g, 0, glow_levels, false);
        // Source and destination both count in full, so the glow is added to the picture. This
        // state has no depth surface, so the quad covers the feathers whatever their depth.
        g.render_states[rs::AlphaBlendEnable] = 1;
        g.render_states[rs::SrcBlend] = blend::One;
        g.render_states[rs::DestBlend] = blend::One;
        draw(p, g, full, prim::TriangleStrip, 2);
        // Finishes the frame inside render, so that its work falls in the iteration that submitted
        // it.
        p.flush();
    }
};

void BM_DemoFrame(benchmark::State& bench) {
    DemoFrame frame;
    Pipeline pipeline(threads_of(bench.range(0)));
    for (int i = 0; i < 3; ++i) frame.render(pipeline);  // reach the steady state
    uint64_t before = g_allocations.load();
    // A single frame is counted before the timed loop, which keeps the benchmark library's own
    // allocations out of the figure.
    frame.render(pipeline);
    uint64_t steady = g_allocations.load() - before;
    for (auto _ : bench) frame.render(pipeline);
    bench.counters["allocs/frame"] = double(steady);
    bench.counters["threads"] = pipeline.thread_count();
}

// The work is spread over the pipeline's threads, so real time is reported; the calling thread's
// CPU time would leave out the others.
BENCHMARK(BM_SmallTriangles)->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoFrame)->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
