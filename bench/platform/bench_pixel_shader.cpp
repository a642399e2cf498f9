// Fill rate of ps.1.4 pixel shaders at 1024 x 768, at 1, 2 and all threads:
//  - the feather's shape: two phases, three samples (one a dependent read), every
//    texture mip-mapped and sampled trilinearly, alpha-blended;
//  - the blur's shader: four bilinear samples summed times the colour, additive.
//  - the demo frame's feather fan and blur passes with those two shaders (ms).
// The frame budget printed beside them: the pixels that the fan and blur passes
// shade (counted through the pipeline by additive drawing, one unit per shaded
// pixel), which together should take at most 6 ms on two threads.
// Figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/raster/draw_state.h"
#include "platform/raster/pipeline.h"
#include "platform/raster/shader_translation.h"
#include "platform/raster/surface.h"
#include "platform/shader/shader_assembler.h"
#include "platform/shader/shader_loader.h"
#include "raster_bench_scene.h"

namespace {

using namespace raster;
using namespace raster_bench;

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kQuadsPerFlush = 10;
constexpr double kBudgetMs = 6.0;  // fan passes and blur together, two threads

constexpr const char* kFeatherShader =
    "ps.1.4\n"
    "def c0, 0.2, 0.2, 0.1, 1.0\n"
    "texcrd r1.rgb, t1\n"
    "texld r2, t0\n"
    "mov r1.a, c0.a\n"
    "mul r2, r2, c0\n"
    "add r2, r2, r1\n"
    "phase\n"
    "texld r0, t0\n"
    "texld r1, r2\n"
    "mul r0, r0, r1\n";

constexpr const char* kBlurShader =
    "ps.1.4\ndef c0,1.0,0.0,0.0,0.0\ntexld r0,t0\ntexld r1,t1\ntexld r2,t2\ntexld r3,t3\n"
    "mul r0.rgb,r0,v0\nmad r0.rgb,r1,v0,r0\nmad r0.rgb,r2,v0,r0\nmad r0.rgb,r3,v0,r0\nmov "
    "r0.a,c0.r\n";

// One unit of colour for every pixel shaded.
constexpr const char* kCountShader = "ps.1.4\ndef c0, 0.0039215686, 0.0, 0.0, 0.0\nmov r0, c0\n";

std::shared_ptr<const ShaderProgram> pixel_shader(const char* text) {
    shader::AssembleResult assembled = shader::AssembleShader(text);
    if (!assembled.succeeded()) return nullptr;
    shader::Diagnostics diagnostics;
    auto loaded =
        shader::LoadShader(assembled.tokens.data(), shader::ShaderKind::Pixel, diagnostics);
    return loaded ? translate_shader(loaded->program) : nullptr;
}

DrawState base_state(const SurfacePtr& target) {
    DrawState s = default_draw_state();
    s.render_states[rs::Lighting] = 0;
    s.render_states[rs::CullMode] = cull::None;
    s.render_states[rs::ZEnable] = 0;
    s.render_target = target;
    s.viewport = Viewport{0, 0, target->width(), target->height(), 0, 1};
    layout_444(s);
    return s;
}

void additive(DrawState& s) {
    s.render_states[rs::AlphaBlendEnable] = 1;
    s.render_states[rs::SrcBlend] = blend::One;
    s.render_states[rs::DestBlend] = blend::One;
}

// A full-screen quad `kQuadsPerFlush` times through one shader; Mpixels/s.
void fill(benchmark::State& bench, DrawState& s, const std::vector<TLVertex>& quad) {
    Pipeline pipeline(threads_of(bench.range(0)));
    for (auto _ : bench) {
        for (int i = 0; i < kQuadsPerFlush; ++i) draw(pipeline, s, quad, prim::TriangleStrip, 2);
        pipeline.flush();
    }
    bench.counters["Mpix/s"] = benchmark::Counter(double(kWidth) * kHeight * kQuadsPerFlush / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
    bench.counters["threads"] = pipeline.thread_count();
}

// The demo frame's feather fan: 64 strips of about 60 x 330 pixels, fanned out
// about (512, 700), each drawn as its own indexed draw.
struct Fan {
    std::vector<std::vector<TLVertex>> meshes;
    std::vector<uint16_t> indices;
    Fan() {
        for (uint16_t k = 0; k < 32; ++k) {
            uint16_t a = uint16_t(2 * k);
            indices.insert(indices.end(), {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 1),
                                           uint16_t(a + 3), uint16_t(a + 2)});
        }
        for (int f = 0; f < 64; ++f) {
            float angle = -1.2f + 2.4f * float(f) / 63.0f;
            float cx = 512 + 300 * std::sin(angle), cy = 700 - 300 * std::cos(angle);
            std::vector<TLVertex> mesh;
            for (int k = 0; k <= 32; ++k)
                for (int side = 0; side < 2; ++side) {
                    TLVertex v{0, 0, 0.5f, 1, 0xC0FFFFFF, {}};
                    float lx = side ? 30.0f : -30.0f, ly = -float(k) * 10;
                    v.x = cx + lx * std::cos(angle) - ly * std::sin(angle);
                    v.y = cy + lx * std::sin(angle) + ly * std::cos(angle);
                    for (int t = 0; t < 4; ++t) {
                        v.u[t][0] = float(side);
                        v.u[t][1] = float(k) / 32;
                    }
                    mesh.push_back(v);
                }
            meshes.push_back(std::move(mesh));
        }
    }
};

void draw_fan(Pipeline& p, DrawState s) {
    static const Fan fan;
    for (const auto& mesh : fan.meshes)
        draw(p, s, mesh, prim::TriangleList, uint32_t(fan.indices.size() / 3), &fan.indices);
}

void draw_blur(Pipeline& p, DrawState s) {
    for (int i = 0; i < 8; ++i) {
        float x = float(i % 2) * 128, y = float(i / 2 % 2) * 128;
        draw(p, s, screen_quad(x, y, x + 128, y + 128, 0xFFFFFFFF, 1), prim::TriangleStrip, 2);
    }
}

// Pixels shaded: one unit of red per shading, added up over the target.
uint64_t count_pixels(void (*pass)(Pipeline&, DrawState), uint32_t w, uint32_t h) {
    SurfacePtr target = Surface::create(Format::A8R8G8B8, w, h);
    Pipeline p(1);
    ClearCommand c;
    c.render_target = target;
    c.colour = true;
    c.rect = target->bounds();
    p.clear(c);
    DrawState s = base_state(target);
    s.pixel_shader = pixel_shader(kCountShader);
    additive(s);
    pass(p, s);
    p.flush();
    uint64_t n = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) n += (target->argb_at(x, y) >> 16) & 0xFF;
    return n;
}

struct Budget {
    uint64_t fan = 0, blur = 0;
    double mpix_per_s = 0;
    Budget() {
        fan = count_pixels(&draw_fan, kWidth, kHeight);
        blur = count_pixels(&draw_blur, 256, 256);
        mpix_per_s = double(fan + blur) / (kBudgetMs * 1e-3) / 1e6;
        std::printf(
            "frame budget: the feather fan shades %llu pixels and the blur %llu; both within %.0f "
            "ms on two threads "
            "needs %.0f Mpix/s at two threads\n",
            static_cast<unsigned long long>(fan), static_cast<unsigned long long>(blur), kBudgetMs,
            mpix_per_s);
    }
};

const Budget& budget() {
    static const Budget b;
    return b;
}

// The feather's draw state: its shader over three trilinear mip chains, alpha-blended.
DrawState feather_state(const SurfacePtr& target, const std::vector<SurfacePtr> (&textures)[3]) {
    DrawState s = base_state(target);
    for (uint32_t t = 0; t < 3; ++t) bind(s, t, textures[t], true);
    s.pixel_shader = pixel_shader(kFeatherShader);
    s.render_states[rs::AlphaBlendEnable] = 1;
    s.render_states[rs::SrcBlend] = blend::SrcAlpha;
    s.render_states[rs::DestBlend] = blend::InvSrcAlpha;
    return s;
}

void BM_FeatherShaderFill(benchmark::State& bench) {
    SurfacePtr target = Surface::create(Format::A8R8G8B8, kWidth, kHeight);
    std::vector<SurfacePtr> textures[3] = {mip_chain(256, 2), mip_chain(128, 3), mip_chain(64, 4)};
    DrawState s = feather_state(target, textures);
    if (!s.pixel_shader) return bench.SkipWithError("the shader did not assemble");
    fill(bench, s, screen_quad(0, 0, kWidth, kHeight, 0xFFFFFFFF, 6));
    bench.counters["budget Mpix/s"] = budget().mpix_per_s;
}

void BM_BlurShaderFill(benchmark::State& bench) {
    SurfacePtr target = Surface::create(Format::A8R8G8B8, kWidth, kHeight);
    DrawState s = base_state(target);
    std::vector<SurfacePtr> source = {mip_chain(256, 5)[0]};
    for (uint32_t t = 0; t < 4; ++t) bind(s, t, source, false);
    s.pixel_shader = pixel_shader(kBlurShader);
    additive(s);
    if (!s.pixel_shader) return bench.SkipWithError("the shader did not assemble");
    fill(bench, s, screen_quad(0, 0, kWidth, kHeight, 0x33333333, 1));
    bench.counters["budget Mpix/s"] = budget().mpix_per_s;
}

// The fan passes (feather shader into the back buffer) and the blur (blur shader
// into a 256 x 256 surface) of one frame; ms per frame against the 6 ms budget.
void BM_FanAndBlurPasses(benchmark::State& bench) {
    SurfacePtr back = Surface::create(Format::X8R8G8B8, kWidth, kHeight);
    SurfacePtr blurred = Surface::create(Format::A8R8G8B8, 256, 256);
    std::vector<SurfacePtr> textures[3] = {mip_chain(256, 2), mip_chain(128, 3), mip_chain(64, 4)};
    DrawState fan = feather_state(back, textures);
    DrawState blur = base_state(blurred);
    for (uint32_t t = 0; t < 4; ++t) bind(blur, t, {textures[0][0]}, false);
    blur.pixel_shader = pixel_shader(kBlurShader);
    additive(blur);
    if (!fan.pixel_shader || !blur.pixel_shader)
        return bench.SkipWithError("a shader did not assemble");
    Pipeline pipeline(threads_of(bench.range(0)));
    for (auto _ : bench) {
        draw_fan(pipeline, fan);
        draw_blur(pipeline, blur);
        pipeline.flush();
    }
    bench.counters["threads"] = pipeline.thread_count();
    bench.counters["budget ms"] = kBudgetMs;
    bench.counters["budget Mpix/s"] = budget().mpix_per_s;
}

// Argument: threads (0 = all).
BENCHMARK(BM_FeatherShaderFill)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurShaderFill)->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FanAndBlurPasses)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
