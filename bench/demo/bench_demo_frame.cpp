// The demo's frame time at 1024 x 768 on the headless backend, whose Present
// waits for no display: 30 warm-up frames, then 300 timed ones, with 1, 2, 8
// (when the machine has them) and all hardware threads. The set-up is not
// timed. Also counts the heap allocations that the frames make after the first.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "capture/demo_harness.h"
#include "demo/demo_steps.h"
#include "platform/testing/win32_testing.h"

namespace {

// Replaces the global operator new and delete so that heap allocations from any thread can be
// counted, then times the demo's main loop pass at several thread counts. main sets the demo up
// once and hands the same state to Measure for each count, so the runs share one scene that keeps
// advancing. Measure warms up, times each frame and turns the counter on after its first timed
// frame. The flag and the counter are global because operator new can take no extra argument.
std::atomic<bool> g_counting{false};
std::atomic<std::uint64_t> g_allocations{0};

void* Allocate(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like running out of memory, so an empty request
    // asks for one byte.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = std::max(std::size_t(alignment), sizeof(void*));
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 become (100 + 63) / 64 * 64 = 128.
    if (void* block = std::aligned_alloc(align, (size + align - 1) / align * align)) return block;
    throw std::bad_alloc();
}

constexpr int kWarmUpFrames = 30;
constexpr int kTimedFrames = 300;

struct Figures {
    unsigned threads;
    double medianMs;
    double p95Ms;
    double fps;
    std::uint64_t allocations;
};

Figures Measure(DemoLoopState& state, unsigned threads) {
    demo_harness::SetRenderThreads(threads);
    for (int i = 0; i < kWarmUpFrames; ++i) DemoLoopPass(&state);
    std::vector<double> times;
    // Reserved before counting starts, so that push_back never grows the vector and adds to the
    // frames' count.
    times.reserve(kTimedFrames);
    g_allocations = 0;
    for (int i = 0; i < kTimedFrames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        DemoLoopPass(&state);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        g_counting = true;  // the first frame may allocate; the rest must not
    }
    g_counting = false;
    double total = 0.0;
    for (double t : times) total += t;
    std::sort(times.begin(), times.end());
    // With 300 sorted times the median is element 150 and the 95th percentile element 285. The fps
    // figure comes from the total time, so it is the mean rate and not the inverse of the median.
    return {threads, times[times.size() / 2], times[times.size() * 95 / 100],
            1000.0 * kTimedFrames / total, g_allocations.load()};
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
// Both malloc and aligned_alloc blocks are released with free, so all the delete forms share this
// body.
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}

int main() {
    if (!demo_harness::OpenHeadlessWindow()) {
        std::fprintf(stderr, "bench_demo_frame: the headless window could not be opened\n");
        return 1;
    }
    DemoLoopState state;
    if (!DemoSetUp(&state)) return 1;
    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<unsigned> counts = {1, 2};
    if (cores >= 8) counts.push_back(8);
    // Avoids a repeated row: 8 cores give 1, 2, 8, while 4 give 1, 2, 4 and 16 give 1, 2, 8, 16.
    if (std::find(counts.begin(), counts.end(), cores) == counts.end()) counts.push_back(cores);

    std::printf("demo frame at 1024 x 768, headless; %d warm-up and %d timed frames; %u cores\n",
                kWarmUpFrames, kTimedFrames, cores);
    std::printf("%8s %12s %12s %10s %22s\n", "threads", "median ms", "p95 ms", "fps",
                "allocations (frames 2+)");
    for (unsigned threads : counts) {
        const Figures f = Measure(state, threads);
        std::printf("%8u %12.2f %12.2f %10.1f %22llu\n", f.threads, f.medianMs, f.p95Ms, f.fps,
                    static_cast<unsigned long long>(f.allocations));
    }
    DemoCleanUp(&state);
    win32_testing::reset_window_system();
    return 0;
}
