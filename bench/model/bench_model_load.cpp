// Loading model files whose work is quadratic when read literally: a mesh whose
// 100,000 faces each have their own group (one normal pass per group), and
// 100,000 key frames merged across two chunks (a key search per key).
#include <benchmark/benchmark.h>

#include <vector>

#include "model/model_file_writer.h"
#include "model/model_scene.h"

using namespace model_writer;

namespace {

constexpr uint32_t kCount = 100000;

// A strip of faces over shared vertices, every face in a group of its own.
Bytes DistinctGroupsStream() {
    std::vector<Vertex> vertices;
    for (uint32_t v = 0; v < kCount + 2; ++v) {
        vertices.push_back({float(v / 2), float(v % 2), float(v % 7) * 0.1f, 0, 0});
    }
    std::vector<Face> faces;
    for (uint32_t f = 0; f < kCount; ++f) faces.push_back({f, f + 1, f + 2, f, 0});
    StreamWriter w;
    w.Mesh(1, vertices, faces).End();
    return w.bytes();
}

Bytes ManyKeysStream() {
    std::vector<StreamWriter::Key> rotations, positions;
    for (uint32_t k = 0; k < kCount; ++k) {
        rotations.push_back({k * 3, {}, {0, 0, 0, 1}});
        positions.push_back({k * 3, {1, 2, 3}, {}});
    }
    StreamWriter w;
    w.Keys(1, 1, rotations).Keys(1, 2, positions).End();
    return w.bytes();
}

void LoadFile(benchmark::State& state, const Bytes& file, uint8_t weld) {
    for (auto _ : state) {
        ModelScene scene;
        scene.weldNormals = weld;
        benchmark::DoNotOptimize(scene.LoadBytes(file.data(), file.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// The chunk stream alone, without unpacking the blocks.
void ParseStream(benchmark::State& state, Bytes stream) {
    for (auto _ : state) {
        ModelScene scene;
        ByteStream bytes(stream.data(), uint32_t(stream.size()));
        benchmark::DoNotOptimize(scene.ParseChunkStream(bytes));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

void BM_ParseDistinctGroups(benchmark::State& state) {
    ParseStream(state, DistinctGroupsStream());
}
BENCHMARK(BM_ParseDistinctGroups)->Unit(benchmark::kMillisecond);

void BM_ParseManyKeys(benchmark::State& state) {
    ParseStream(state, ManyKeysStream());
}
BENCHMARK(BM_ParseManyKeys)->Unit(benchmark::kMillisecond);

void BM_LoadDistinctGroups(benchmark::State& state) {
    LoadFile(state, ChunkedFile(DistinctGroupsStream()), 0);
}
BENCHMARK(BM_LoadDistinctGroups)->Unit(benchmark::kMillisecond);

void BM_LoadDistinctGroupsWelded(benchmark::State& state) {
    LoadFile(state, ChunkedFile(DistinctGroupsStream()), 1);
}
BENCHMARK(BM_LoadDistinctGroupsWelded)->Unit(benchmark::kMillisecond);

void BM_LoadManyKeys(benchmark::State& state) {
    LoadFile(state, ChunkedFile(ManyKeysStream()), 0);
}
BENCHMARK(BM_LoadManyKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
