// A fixed set of worker threads that, with the calling thread, run the indices
// 0 .. count-1 of a job. Which thread runs which index is left to chance, so
// jobs write their results into slots of their own and never depend on order.
//
// A frame runs several short jobs back to back (vertices, set-up, binning,
// tiles), so idle workers spin for a short while before they sleep: the next
// job then starts without a wake-up. The caller never waits for a worker that
// has not yet joined a job; it waits only for those that took part.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace raster {

class ThreadPool {
public:
    explicit ThreadPool(unsigned threads);  // threads counts the caller; 1 = no workers
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned size() const { return unsigned(workers_.size()) + 1; }

    // Runs fn(i) for every i in [0, count) and returns when all are done.
    // fn(i, thread) also receives the running thread's number, 0 .. size()-1.
    template <typename Fn>
    void run(size_t count, Fn&& fn) {
        run_erased(count, &fn, [](void* f, size_t i, unsigned t) {
            (*static_cast<std::remove_reference_t<Fn>*>(f))(i, t);
        });
    }

private:
    using Call = void (*)(void*, size_t, unsigned);
    struct Job {
        void* fn = nullptr;
        Call call = nullptr;
        size_t count = 0;
    };
    void run_erased(size_t count, void* fn,
                    Call call);  // no allocation: the job lives on the caller's stack
    void worker_loop(unsigned thread);
    void take_indices(const Job& job, unsigned thread);
    // Spins until the generation differs from `seen` (true), or gives up (false).
    bool spin_for_job(uint64_t seen) const;

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    // Under mutex_: the job, whether it still takes new workers, and the sleepers.
    Job job_;
    bool open_ = false;
    bool stopping_ = false;
    unsigned sleepers_ = 0;
    std::atomic<uint64_t> generation_{0};  // written under mutex_; read by spinning workers
    std::atomic<size_t> next_{0};
    std::atomic<unsigned> inside_{0};  // workers that joined the current job and have not left it
};

}  // namespace raster
