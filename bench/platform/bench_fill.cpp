// Fill rate of the rendering pipeline at 1024 x 768: a full-screen quad sampling a
// 256 x 256 texture bilinearly with additive blending (scene A), and the same with
// alpha blending, an alpha test and a mip-mapped texture sampled trilinearly at a
// minifying scale (scene B). Run at 1, 2 and all threads; prints Mpixels/s.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "platform/raster/draw_state.h"
#include "platform/raster/pipeline.h"
#include "platform/raster/surface.h"
#include "raster_bench_scene.h"

namespace {

using namespace raster;
using namespace raster_bench;

// Measures how fast the pipeline fills the screen with one textured quad drawn over and over.
// FillScene builds the target, the texture and a complete draw state for one of two variants, and
// run submits that state in batches to a pipeline with the requested threads, flushing after each
// batch. The three benchmarks differ only in the variant, the texture repeat and the SIMD form
// that they pass to run.
constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kQuadsPerFlush = 20;

// The layout is 28 bytes, with the colour at offset 16 and the texture coordinates at 20. The
// vertex elements in FillScene state the same offsets and must change with it.
struct FillVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

std::vector<SurfacePtr> make_mip_chain(uint32_t size) {
    std::vector<SurfacePtr> levels;
    uint32_t seed = 1;
    // Halving stops when 1 / 2 gives 0, so a size of 256 yields nine levels, 256 down to 1.
    for (uint32_t s = size; s >= 1; s /= 2) {
        SurfacePtr level = Surface::create(Format::A8R8G8B8, s, s);
        for (uint32_t y = 0; y < s; ++y)
            for (uint32_t x = 0; x < s; ++x) {
                // The seed runs on from level to level, so each level is noise of its own and not
                // a reduced copy of the one above. Unsigned wrap-around is intended.
                seed = seed * 2654435761u + 12345u;
                level->set_argb(x, y, seed);
            }
        levels.push_back(level);
    }
    return levels;
}

struct FillScene {
    SurfacePtr target = Surface::create(Format::A8R8G8B8, kWidth, kHeight);
    std::vector<SurfacePtr> texture = make_mip_chain(256);
    DrawState state = default_draw_state();
    std::vector<FillVertex> quad;

    FillScene(bool trilinear, float repeat) {
        state.render_states[rs::Lighting] = 0;
        state.render_states[rs::CullMode] = cull::None;
        state.render_states[rs::ZEnable] = 0;
        state.render_states[rs::AlphaBlendEnable] = 1;
        state.render_target = target;
        state.viewport = Viewport{0, 0, kWidth, kHeight, 0, 1};
        auto& t = state.textures[0];
        t.level_count = trilinear ? uint32_t(texture.size()) : 1;
        for (uint32_t i = 0; i < t.level_count; ++i) t.levels[i] = texture[i];
        auto& ss = state.sampler_states[0];
        ss[ss::MagFilter] = ss[ss::MinFilter] = texfilter::Linear;
        if (trilinear) {
            ss[ss::MipFilter] = texfilter::Linear;
            state.render_states[rs::SrcBlend] = blend::SrcAlpha;
            state.render_states[rs::DestBlend] = blend::InvSrcAlpha;
            state.render_states[rs::AlphaTestEnable] = 1;
            state.render_states[rs::AlphaFunc] = cmp::GreaterEqual;
            state.render_states[rs::AlphaRef] = 64;
        } else {
            state.render_states[rs::SrcBlend] = blend::One;
            state.render_states[rs::DestBlend] = blend::One;
        }
        state.stage_states[0][tss::ColorOp] = top::SelectArg1;
        float w = float(kWidth), h = float(kHeight);
        // The v range is scaled by h / w to keep texels square. A repeat of 4 gives 4 * 256 / 1024
        // = 1 texel per pixel both ways; a repeat of 6 gives 1.5, which falls between the first
        // two mip levels.
        quad = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                {w, 0, 0, 1, 0xFFFFFFFF, repeat, 0},
                {0, h, 0, 1, 0xFFFFFFFF, 0, repeat * h / w},
                {w, h, 0, 1, 0xFFFFFFFF, repeat, repeat * h / w}};
        state.elements[0] = VertexElement{0, 0, decltype_::Float4, 0, declusage::PositionT, 0};
        state.elements[1] = VertexElement{0, 16, decltype_::D3dColor, 0, declusage::Color, 0};
        state.elements[2] = VertexElement{0, 20, decltype_::Float2, 0, declusage::TexCoord, 0};
        state.element_count = 3;
        // The stream holds a raw pointer into quad, so quad must not be resized afterwards, and a
        // copied FillScene would still point at the original's vertices.
        state.streams[0] = VertexStream{reinterpret_cast<const uint8_t*>(quad.data()),
                                        quad.size() * sizeof(FillVertex), sizeof(FillVertex)};
        state.primitive_type = prim::TriangleStrip;
        state.primitive_count = 2;
    }
};

void run(benchmark::State& bench, bool trilinear, float repeat, SimdForm form) {
    FillScene scene(trilinear, repeat);
    Pipeline pipeline(threads_of(bench.range(0)));
    pipeline.force_simd(form);
    for (auto _ : bench) {
        for (int i = 0; i < kQuadsPerFlush; ++i) pipeline.draw(scene.state);
        // The flush is inside the loop so that the batch's rendering is part of the time measured.
        pipeline.flush();
    }
    double pixels = double(kWidth) * kHeight * kQuadsPerFlush;
    bench.counters["Mpix/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    bench.counters["threads"] = pipeline.thread_count();
}

void BM_FillBilinearAdditive(benchmark::State& s) {
    run(s, false, 4.0f, SimdForm::Automatic);
}
void BM_FillTrilinearAlphaTested(benchmark::State& s) {
    run(s, true, 6.0f, SimdForm::Automatic);
}
void BM_FillBilinearAdditiveBaseline(benchmark::State& s) {
    run(s, false, 4.0f, SimdForm::Baseline);
}

// Argument: threads (0 = all).
BENCHMARK(BM_FillBilinearAdditive)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTrilinearAlphaTested)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Run on one thread only, to be read against the one-thread line of BM_FillBilinearAdditive, which
// differs only in the SIMD form.
BENCHMARK(BM_FillBilinearAdditiveBaseline)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
