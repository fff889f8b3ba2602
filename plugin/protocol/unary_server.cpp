#include "plugin/protocol/unary_server.h"

#include <pthread.h>

namespace plugin {
namespace {

// Calls run on these threads until they reply, curl requests and retry waits included, so the
// pool is as large as the host's calls at once; past this, a call waits for a thread to be free.
constexpr size_t kMaxThreads = 256;

// The server whose call this thread is handling, until the call waits.
thread_local UnaryServer* tCalls = nullptr;

}  // namespace

UnaryServer::UnaryServer(grpc::ServerBuilder& builder) : cq_(builder.AddCompletionQueue()) {}

UnaryServer::~UnaryServer() { stop(); }

void UnaryServer::start() {
  for (auto& m : methods_) m->await();
  std::lock_guard<std::mutex> lock(mu_);
  threads_.emplace_back([this] { work(); });
}

void UnaryServer::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;
    stopping_ = true;
  }
  idle_.notify_all();
  // The server has shut down: what is left on the queue are calls that never came and replies
  // that went out; Next answers false once those are drained.
  cq_->Shutdown();
  for (;;) {
    std::thread t;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (threads_.empty()) break;
      t = std::move(threads_.back());
      threads_.pop_back();
    }
    t.join();
  }
  void* tag;
  bool ok;
  while (cq_->Next(&tag, &ok)) static_cast<Tag*>(tag)->proceed(false);
}

void UnaryServer::work() {
  pthread_setname_np(pthread_self(), "plugin-calls");
  void* tag;
  bool ok;
  for (;;) {
    {
      // One thread waits on the queue and the others sleep here: with several on the queue, gRPC
      // wakes a second one to take over polling each time the first returns from it.
      std::unique_lock<std::mutex> lock(mu_);
      ++parked_;
      idle_.wait(lock, [this] { return stopping_ || polling_ == 0; });
      --parked_;
      if (stopping_) return;
      if (waking_ > 0) --waking_;
      ++polling_;
    }
    const bool got = cq_->Next(&tag, &ok);
    {
      std::lock_guard<std::mutex> lock(mu_);
      --polling_;
    }
    if (!got) return;
    tCalls = this;
    static_cast<Tag*>(tag)->proceed(ok);
    tCalls = nullptr;
  }
}

void UnaryServer::callWaits() {
  UnaryServer* self = tCalls;
  if (!self) return;
  tCalls = nullptr;  // once per call
  std::lock_guard<std::mutex> lock(self->mu_);
  if (self->stopping_ || self->polling_ > 0 || self->waking_ > 0) return;
  if (self->parked_ > 0) {
    ++self->waking_;
    self->idle_.notify_one();
  } else if (self->threads_.size() < kMaxThreads) {
    ++self->waking_;
    self->threads_.emplace_back([self] { self->work(); });
  }
}

}  // namespace plugin
