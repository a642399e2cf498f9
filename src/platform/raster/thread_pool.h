// A fixed set of worker threads that, with the calling thread, run the indices
// 0 .. count-1 of a job. Which thread runs which index is left to chance, so
// jobs write their results into slots of their own and never depend on order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <type_traits>
#include <mutex>
#include <thread>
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
    run_erased(count, &fn, [](void* f, size_t i, unsigned t) { (*static_cast<std::remove_reference_t<Fn>*>(f))(i, t); });
  }

 private:
  using Call = void (*)(void*, size_t, unsigned);
  void run_erased(size_t count, void* fn, Call call);  // no allocation: the job lives on the caller's stack
  void worker_loop(unsigned thread);
  void take_indices(unsigned thread);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  uint64_t generation_ = 0;
  bool stopping_ = false;
  void* job_ = nullptr;
  Call call_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
  unsigned busy_ = 0;
};

}  // namespace raster
