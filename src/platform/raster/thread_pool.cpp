#include "platform/raster/thread_pool.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace raster {
namespace {

// How long an idle worker, or a caller waiting for workers, keeps checking before
// it sleeps: longer than the gaps between one frame's jobs and between its flushes
// (up to a few hundred microseconds while the engine records the next pass), as a
// wake-up on a virtual machine costs tens of microseconds, but short against a
// frame, so an idle program sleeps. Past a few pauses it yields between checks, so
// that on a busy machine the threads that have work run.
constexpr auto kSpinTime = std::chrono::microseconds(500);
constexpr int kPauses = 64;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Checks done() until it holds, for at most kSpinTime; returns whether it held.
template <typename Done>
bool spin_until(Done&& done) {
    for (int i = 0; i < kPauses; ++i) {
        if (done()) return true;
        pause();
    }
    auto deadline = std::chrono::steady_clock::now() + kSpinTime;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::yield();
    }
    return done();
}

}  // namespace

ThreadPool::ThreadPool(unsigned threads) {
    for (unsigned t = 1; t < threads; ++t) workers_.emplace_back([this, t] { worker_loop(t); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ThreadPool::take_indices(const Job& job, unsigned thread) {
    for (;;) {
        size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= job.count) return;
        job.call(job.fn, i, thread);
    }
}

bool ThreadPool::spin_for_job(uint64_t seen) const {
    return spin_until([&] { return generation_.load(std::memory_order_acquire) != seen; });
}

void ThreadPool::run_erased(size_t count, void* fn, Call call) {
    if (count == 0) return;
    if (workers_.empty() || count == 1) {
        for (size_t i = 0; i < count; ++i) call(fn, i, 0);
        return;
    }
    const Job job{fn, call, count};
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        job_ = job;
        open_ = true;
        next_.store(0, std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
        wake = sleepers_ > 0;
    }
    if (wake) wake_.notify_all();
    take_indices(job, 0);
    // Every index is taken: workers that have not joined yet stay out, and the
    // caller waits only for those inside.
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    if (spin_until([&] { return inside_.load(std::memory_order_acquire) == 0; })) return;
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return inside_.load(std::memory_order_acquire) == 0; });
}

void ThreadPool::worker_loop(unsigned thread) {
    uint64_t seen = 0;
    for (;;) {
        if (!spin_for_job(seen)) {
            std::unique_lock lock(mutex_);
            ++sleepers_;
            wake_.wait(lock, [&] { return generation_.load(std::memory_order_relaxed) != seen; });
            --sleepers_;
        }
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            seen = generation_.load(std::memory_order_relaxed);
            if (!open_) continue;
            job = job_;
            inside_.fetch_add(1, std::memory_order_relaxed);
        }
        take_indices(job, thread);
        if (inside_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // The caller may be asleep waiting for the last worker out.
            { std::lock_guard lock(mutex_); }
            done_.notify_one();
        }
    }
}

}  // namespace raster
