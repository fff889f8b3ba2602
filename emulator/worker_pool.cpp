#include "emulator/worker_pool.h"

namespace emulator {

WorkerPool::WorkerPool(size_t maxWorkers, std::atomic<size_t>& accepted)
    : maxWorkers_(maxWorkers == 0 ? 1 : maxWorkers), accepted_(accepted) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> fn) {
  ++accepted_;
  std::lock_guard<std::mutex> lock(mutex_);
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
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) t.join();
}

size_t WorkerPool::workers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

void WorkerPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
    --idle_;
    if (jobs_.empty()) return;  // stopping, nothing left to serve
    auto fn = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    fn();
    lock.lock();
  }
}

}  // namespace emulator
