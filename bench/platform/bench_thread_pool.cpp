// What a pool run costs beyond its work, after the caller was busy for a while
// (as the engine is while it records the next pass): each run has one index per
// thread of 20 us of work, so a run that starts every thread at once takes 20 us.
// The gap before a run is spent spinning on the caller; past the workers' spin
// time they sleep, and the run then pays their wake-up. Figures are printed,
// never asserted: "overhead_us" is the run's time less 20 us.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/raster/thread_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

void busy_for(std::chrono::microseconds d) {
    const auto end = Clock::now() + d;
    while (Clock::now() < end) {
    }
}

void BM_RunAfterGap(benchmark::State& state) {
    const unsigned threads = unsigned(state.range(0));
    const auto gap = std::chrono::microseconds(state.range(1));
    const auto work = std::chrono::microseconds(20);
    raster::ThreadPool pool(threads);
    double overhead = 0;
    for (auto _ : state) {
        busy_for(gap);
        const auto start = Clock::now();
        pool.run(threads, [&](size_t, unsigned) { busy_for(work); });
        const std::chrono::duration<double, std::micro> took = Clock::now() - start;
        state.SetIterationTime(took.count() * 1e-6);
        overhead += took.count() - double(work.count());
    }
    state.counters["overhead_us"] = overhead / double(state.iterations());
}

void Arguments(benchmark::internal::Benchmark* b) {
    for (int threads : {2, 8})
        for (int gap : {0, 20, 100, 300, 1000, 3000}) b->Args({threads, gap});
}

BENCHMARK(BM_RunAfterGap)->Apply(Arguments)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
