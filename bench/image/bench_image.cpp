// Inflate throughput of the engine's decoder and of zlib on the same streams, and
// PNG decode time of the engine's reader and of libpng (rows without transforms)
// for a 1024 x 1024 RGB image. Each engine figure is followed by zlib's or
// libpng's on the same input.
#include <benchmark/benchmark.h>
#include <fstream>
#include <iterator>
#include <string>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "image/deflate.h"
#include "image/png_files.h"
#include "image/png_reader.h"

namespace {

// Builds repeatable inputs, compresses or encodes them once, and times two decoders on the very
// same bytes. MakeInput feeds both the inflate streams and the synthetic PNG. Compressed, RgbPng
// and PngInput keep their results in function statics, and each benchmark fetches its input before
// its loop, so preparing it is never timed. The benchmark argument is an index that picks both the
// input and its label.
constexpr size_t kDataBytes = 1 << 20;

// The values index kInputNames and the cached streams, so the order here must match the names, and
// a new kind needs a larger cache in Compressed.
enum Input { TEXT, IMAGE_ROWS, RANDOM };
const char* const kInputNames[] = {"text", "image rows", "random"};

std::vector<uint8_t> MakeInput(int kind) {
    // The fixed seed gives the same bytes on each run, which keeps figures comparable.
    std::mt19937 rng(17);
    std::vector<uint8_t> data;
    static const char* words[] = {"feather ", "glow ", "ring ",   "the ",
                                  "fan ",     "of ",   "light, ", "turns\n"};
    while (data.size() < kDataBytes) {
        if (kind == TEXT) {
            for (const char* c = words[rng() % 8]; *c; ++c) data.push_back(uint8_t(*c));
        } else if (kind == IMAGE_ROWS) {
            // data.size() / 3072 is the current row number, because a row is 1024 * 3 = 3072 bytes
            // and the quotient stays constant while it is filled. Each byte is a slow ramp along x
            // and y plus noise of 0 to 7, wrapped to 8 bits.
            for (uint32_t x = 0; x < 1024 * 3; ++x)
                data.push_back(uint8_t(x / 5 + data.size() / 3072 + rng() % 8));
        } else {
            data.push_back(uint8_t(rng()));
        }
    }
    // The loop checks the size only between words or rows and can overshoot: 342 image rows make
    // 1,050,624 bytes, which are cut back to 1,048,576.
    data.resize(kDataBytes);
    return data;
}

const std::vector<uint8_t>& Compressed(int kind) {
    static std::vector<uint8_t> streams[3];
    if (streams[kind].empty()) streams[kind] = ZlibOf(MakeInput(kind), 6);
    return streams[kind];
}

void EngineInflate(benchmark::State& state) {
    const std::vector<uint8_t>& z = Compressed(int(state.range(0)));
    std::vector<uint8_t> out(kDataBytes);
    for (auto _ : state) {
        g_inflateLimit = kDataBytes;
        benchmark::DoNotOptimize(
            InflateZlib(z.data(), uint32_t(z.size()), out.data(), kDataBytes, 0));
    }
    // Throughput counts the bytes produced, not the compressed bytes read, so both decoders are
    // measured against the same amount.
    state.SetBytesProcessed(int64_t(state.iterations()) * kDataBytes);
    state.SetLabel(kInputNames[state.range(0)]);
}

void ZlibInflate(benchmark::State& state) {
    const std::vector<uint8_t>& z = Compressed(int(state.range(0)));
    std::vector<uint8_t> out(kDataBytes);
    for (auto _ : state) {
        // uncompress reads the buffer's capacity from size and overwrites it with the length
        // produced, so it is set again for each call.
        uLongf size = kDataBytes;
        benchmark::DoNotOptimize(uncompress(out.data(), &size, z.data(), uLong(z.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kDataBytes);
    state.SetLabel(kInputNames[state.range(0)]);
}

const std::vector<uint8_t>& RgbPng() {
    static std::vector<uint8_t> file;
    if (file.empty()) {
        PngSpec spec;
        spec.width = spec.height = 1024;
        spec.colourType = 2;
        spec.rows = MakeInput(IMAGE_ROWS);
        // MakeInput yields 1 MiB but the image needs 3 MiB, so about the lower two thirds of the
        // picture are zero bytes.
        spec.rows.resize(1024 * 1024 * 3, 0);
        spec.filters = {0, 1, 2, 3, 4};
        file = WritePng(spec);
    }
    return file;
}

// The PNG inputs: a synthetic 1024 x 1024 RGB image, then the demo's own images
// as the asset generator wrote them into data/.
const char* const kPngNames[] = {"1024 x 1024 RGB", "wexa.png", "bump.png", "phong.png",
                                 "fond.png"};

const std::vector<uint8_t>& PngInput(int index) {
    static std::vector<uint8_t> files[std::size(kPngNames)];
    std::vector<uint8_t>& file = files[index];
    // Loaded on first use. A file that cannot be opened leaves the entry empty, so the next call
    // tries again.
    if (file.empty()) {
        if (index == 0) {
            file = RgbPng();
        } else {
            std::ifstream in(std::string(WEXA_DATA_DIR) + "/" + kPngNames[index], std::ios::binary);
            file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return file;
}

void EnginePng(benchmark::State& state) {
    const std::vector<uint8_t>& file = PngInput(int(state.range(0)));
    for (auto _ : state) {
        DecodedImage image;
        if (!DecodePng(file.data(), file.size(), &image, ALPHA_OPAQUE))
            state.SkipWithError("decode failed");
        // The decoded pixels belong to the caller and are released on each pass, so the time
        // includes the free.
        std::free(image.pixels);
    }
    state.SetLabel(kPngNames[state.range(0)]);
}

void LibpngPng(benchmark::State& state) {
    const std::vector<uint8_t>& file = PngInput(int(state.range(0)));
    for (auto _ : state) {
        const LibpngImage image = ReadWithLibpng(file);
        if (!image.ok) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.rows.data());
    }
    state.SetLabel(kPngNames[state.range(0)]);
}

}  // namespace

// Registered in pairs, so that each engine line has its reference just below.
int main(int argc, char** argv) {
    for (int kind : {TEXT, IMAGE_ROWS, RANDOM}) {
        benchmark::RegisterBenchmark("inflate/engine", EngineInflate)
            ->Arg(kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("inflate/zlib", ZlibInflate)
            ->Arg(kind)
            ->Unit(benchmark::kMillisecond);
    }
    for (int input = 0; input < int(std::size(kPngNames)); ++input) {
        benchmark::RegisterBenchmark("png/engine", EnginePng)
            ->Arg(input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("png/libpng", LibpngPng)
            ->Arg(input)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
