/*
 * Runs queued jobs on threads started on demand, which then wait for more until shutdown lets them
 * drain the queue and joins them.
 */
#include "emulator/worker_pool.h"

namespace emulator {

WorkerPool::WorkerPool(size_t maxWorkers, std::atomic<size_t>& accepted)
    : maxWorkers_(maxWorkers == 0 ? 1 : maxWorkers), accepted_(accepted) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> fn) {
  ++accepted_;
  qvsync::MutexLock lock(mutex_);
  jobs_.push_back(std::move(fn));
  // Waiting jobs beyond the idle workers each get a new worker while the bound allows.
  if (jobs_.size() > idle_ && threads_.size() < maxWorkers_)
    threads_.emplace_back([this] { work(); });
  else
    wake_.notify_one();
}

void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  {
    qvsync::MutexLock lock(mutex_);
    stopping_ = true;
    // Joining happens outside the lock, which workers need to finish; a repeated call finds no
    // threads left.
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) t.join();
}

size_t WorkerPool::workers() {
  qvsync::MutexLock lock(mutex_);
  return threads_.size();
}

void WorkerPool::work() {
  mutex_.lock();
  for (;;) {
    ++idle_;
    wake_.wait(mutex_, [this]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) { return !jobs_.empty() || stopping_; });
    // A notified worker counts as idle until here, while its job is still queued, so with one idle
    // worker a second job starts a thread.
    --idle_;
    if (jobs_.empty()) break;  // stopping, nothing left to serve
    auto fn = std::move(jobs_.front());
    jobs_.pop_front();
    mutex_.unlock();
    fn();
    mutex_.lock();
  }
  mutex_.unlock();
}

}  // namespace emulator
