#include "plugin/protocol/unary_server.h"

#include <pthread.h>

namespace plugin {
namespace {

// Calls run on these threads until they reply, curl requests and retry waits included, so the
// pool is as large as the host's calls at once; past this, a call waits for a thread to be free.
constexpr size_t kMaxThreads = 256;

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
    waiting_.fetch_add(1, std::memory_order_relaxed);
    const bool got = cq_->Next(&tag, &ok);
    waiting_.fetch_sub(1, std::memory_order_relaxed);
    if (!got) return;
    static_cast<Tag*>(tag)->proceed(ok);
  }
}

void UnaryServer::beginCall() {
  if (waiting_.load(std::memory_order_relaxed) > 0) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (stopping_ || threads_.size() >= kMaxThreads) return;
  threads_.emplace_back([this] { work(); });
}

}  // namespace plugin
