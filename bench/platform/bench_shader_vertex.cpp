// Vertices per second through a vs.1.1 shader shaped like the feather's: two
// weighted world matrices, the view-projection, a normal transform, a fade colour
// and two coordinate sets. Measured twice: the shader alone on one thread, and
// whole draws of degenerate triangles (vertex work only) at 1, 2 and all threads.
// Figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include <optional>
#include <thread>
#include <vector>

#include "platform/raster/pipeline.h"
#include "platform/raster/shader_translation.h"
#include "platform/raster/surface.h"
#include "platform/shader/shader_assembler.h"
#include "platform/shader/shader_loader.h"

namespace {

using namespace raster;

constexpr const char* kFeatherVertexShader =
    "vs.1.1\n"
    "dcl_position v0\ndcl_blendweight v1\ndcl_normal v2\ndcl_texcoord v3\n"
    "m4x4 r0, v0, c0\n"
    "m4x4 r1, v0, c4\n"
    "mul r0, r0, v1.x\n"
    "mad r0, r1, v1.y, r0\n"
    "m4x4 oPos, r0, c8\n"
    "m3x3 r2.xyz, v2, c0\n"
    "mov oD0, c12\n"
    "mov oT0.xy, v3\n"
    "mad oT1.xy, r2, c15.x, c15.x\n";

// A multiple of three, so the triangle list uses every vertex: 99999 / 3 = 33333 triangles.
constexpr uint32_t kVertices = 99999;

// Ten packed floats, 40 bytes; the element offsets 0, 12, 20 and 32 in the draw benchmark must
// follow any change here.
struct FeatherVertex {
    float pos[3], weights[2], normal[3], uv[2];
};

// Gives null when loading the tokens fails, so both benchmarks test the result before using it.
std::shared_ptr<const ShaderProgram> feather_shader() {
    shader::AssembleResult assembled = shader::AssembleShader(kFeatherVertexShader);
    shader::Diagnostics diagnostics;
    auto loaded =
        shader::LoadShader(assembled.tokens.data(), shader::ShaderKind::Vertex, diagnostics);
    return loaded ? translate_shader(loaded->program) : nullptr;
}

VertexConstants feather_constants() {
    VertexConstants c{};
    // Three diagonal matrices scaled by 1.0, 1.1 and 1.2. With weights 0.7 and 0.3 the blend
    // scales a position by 0.7 + 0.33 = 1.03, and the projection makes that 1.236, w included, so
    // x / w is still f and every vertex stays inside the view volume.
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 4; ++i) c[4 * m + i][i] = 1.0f + 0.1f * float(m);
    c[12] = {1, 1, 1, 0.5f};
    c[15] = {0.5f, 0.25f, 0, 0};
    return c;
}

void BM_FeatherVertexShaderAlone(benchmark::State& state) {
    auto program = feather_shader();
    if (!program) {
        state.SkipWithError("the shader did not assemble");
        return;
    }
    std::vector<VertexShaderInputs> in(kVertices);
    for (uint32_t i = 0; i < kVertices; ++i) {
        float f = float(i % 1000) * 0.001f;
        // Full four-component registers, filled as Direct3D expands shorter vertex elements:
        // missing y and z become 0, missing w becomes 1.
        in[i] = VertexShaderInputs{
            {{f, 1 - f, 0.5f, 1}, {0.7f, 0.3f, 0, 1}, {0, 0, 1, 1}, {f, f, 0, 1}}};
    }
    VertexConstants c = feather_constants();
    apply_definitions(program->vertex, c);
    std::vector<VertexShaderOutputs> out(kVertices);
    for (auto _ : state) {
        run_vertex_shader(program->vertex, c, in.data(), kVertices, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // kIsRate divides the total by the elapsed time, which UseRealTime makes wall time: 10
    // iterations in 0.1 s give about 10 Mvertices/s.
    state.counters["Mvertices/s"] = benchmark::Counter(
        double(kVertices) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_FeatherVertexShaderDraw(benchmark::State& state) {
    const unsigned threads = unsigned(state.range(0));
    auto program = feather_shader();
    if (!program) {
        state.SkipWithError("the shader did not assemble");
        return;
    }
    Pipeline pipeline(threads);
    SurfacePtr target = Surface::create(Format::A8R8G8B8, 1024, 768);
    std::vector<FeatherVertex> vertices(kVertices);
    for (uint32_t i = 0; i < kVertices; ++i) {
        // Vertices 0 to 2 get f = 0, 3 to 5 get 0.001, and the values repeat after 3000 vertices.
        // Triangles without area leave no pixels to shade.
        float f = float(i / 3 % 1000) * 0.001f;  // each triangle's three vertices coincide
        vertices[i] = FeatherVertex{{f, 1 - f, 0.5f}, {0.7f, 0.3f}, {0, 0, 1}, {f, f}};
    }
    DrawState s = default_draw_state();
    s.render_states[rs::ZEnable] = 0;
    s.render_target = target;
    s.viewport = Viewport{0, 0, 1024, 768, 0.0f, 1.0f};
    s.elements[0] = VertexElement{0, 0, decltype_::Float3, 0, declusage::Position, 0};
    s.elements[1] = VertexElement{0, 12, decltype_::Float2, 0, declusage::BlendWeight, 0};
    s.elements[2] = VertexElement{0, 20, decltype_::Float3, 0, declusage::Normal, 0};
    s.elements[3] = VertexElement{0, 32, decltype_::Float2, 0, declusage::TexCoord, 0};
    s.element_count = 4;
    // The stream points into the vector without owning it, so the vector must stay unchanged and
    // alive until the last flush.
    s.streams[0] = VertexStream{reinterpret_cast<const uint8_t*>(vertices.data()),
                                vertices.size() * sizeof(FeatherVertex), sizeof(FeatherVertex)};
    s.vertex_shader = program;
    s.vs_constants = feather_constants();
    s.primitive_type = prim::TriangleList;
    s.primitive_count = kVertices / 3;
    for (auto _ : state) {
        pipeline.draw(s);
        // Inside the timed loop, so that an iteration covers the vertex work and not just the
        // recording of the draw.
        pipeline.flush();
    }
    state.counters["Mvertices/s"] = benchmark::Counter(
        double(kVertices) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FeatherVertexShaderAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time matters here, since CPU time of the calling thread would leave out what the workers
// do.
BENCHMARK(BM_FeatherVertexShaderDraw)
    ->Arg(1)
    ->Arg(2)
    ->Arg(int64_t(std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
