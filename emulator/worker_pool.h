// The server's task queue: one worker per connection, started when every worker is busy and
// kept for later connections, up to a bound. An idle keep-alive connection holds its worker, so
// a fixed small pool stalls new connections until an idle one times out.
// Thread safety: enqueue and shutdown may be called from any thread.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "sync/mutex.h"

namespace emulator {

// (One lock, mutex_, over the jobs, the threads and the counts.)
class WorkerPool : public httplib::TaskQueue {
 public:
  // maxWorkers bounds the threads; connections beyond it wait for a free worker. Every enqueued
  // task (one per accepted connection) is counted in accepted.
  WorkerPool(size_t maxWorkers, std::atomic<size_t>& accepted);
  ~WorkerPool() override;
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  size_t workers();

 private:
  void work();

  const size_t maxWorkers_;
  std::atomic<size_t>& accepted_;
  qvsync::Mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> jobs_ ABSL_GUARDED_BY(mutex_);
  std::vector<std::thread> threads_ ABSL_GUARDED_BY(mutex_);
  size_t idle_ ABSL_GUARDED_BY(mutex_) = 0;
  bool stopping_ ABSL_GUARDED_BY(mutex_) = false;
};

}  // namespace emulator
