#include "plugin/protocol/unary_server.h"

#include <grpc/grpc.h>
#include <grpc/support/time.h>
#include <pthread.h>

namespace plugin {
namespace {

// Calls run on these threads until they reply, curl requests and retry waits included, so the
// pool is as large as the host's calls at once; past this, a call waits for a thread to be free.
constexpr size_t kMaxThreads = 256;

// The server whose call this thread is handling, until the call waits.
thread_local UnaryServer* tCalls = nullptr;

std::unique_ptr<grpc::CompletionQueue> nonPollingQueue() {
  grpc_completion_queue_attributes attributes{GRPC_CQ_CURRENT_VERSION, GRPC_CQ_NEXT, GRPC_CQ_NON_POLLING, nullptr};
  return std::make_unique<grpc::CompletionQueue>(
      grpc_completion_queue_create(grpc_completion_queue_factory_lookup(&attributes), &attributes, nullptr));
}

}  // namespace

UnaryServer::UnaryServer(grpc::ServerBuilder& builder)
    : cq_(builder.AddCompletionQueue()), replies_(nonPollingQueue()) {}

UnaryServer::~UnaryServer() { stop(); }

void UnaryServer::start() {
  for (auto& m : methods_) m->await();
  qvsync::MutexLock lock(mu_);
  threads_.emplace_back([this] { work(false); });
}

void UnaryServer::stop() {
  {
    qvsync::MutexLock lock(mu_);
    if (stopping_) return;
    stopping_ = true;
    for (Sleeper* s : sleepers_) s->cv.notify_one();
    sleepers_.clear();
  }
  // The server has shut down: what is left on the queue are calls that never came and replies
  // that went out; Next answers false once those are drained.
  cq_->Shutdown();
  for (;;) {
    std::thread t;
    {
      qvsync::MutexLock lock(mu_);
      if (threads_.empty()) break;
      t = std::move(threads_.back());
      threads_.pop_back();
    }
    t.join();
  }
  void* tag;
  bool ok;
  while (cq_->Next(&tag, &ok)) static_cast<Tag*>(tag)->proceed(false);
  replies_->Shutdown();
  while (replies_->Next(&tag, &ok)) static_cast<Tag*>(tag)->proceed(ok);
}

void UnaryServer::reap() {
  void* tag;
  bool ok;
  while (replies_->AsyncNext(&tag, &ok, gpr_inf_past(GPR_CLOCK_MONOTONIC)) == grpc::CompletionQueue::GOT_EVENT)
    static_cast<Tag*>(tag)->proceed(ok);
}

void UnaryServer::work(bool woken) {
  pthread_setname_np(pthread_self(), "plugin-calls");
  Sleeper me;
  me.woken = woken;
  void* tag;
  bool ok;
  for (;;) {
    {
      // One thread waits on the queue and the others sleep here: with several on the queue, gRPC
      // wakes a second one to take over polling each time the first returns from it.
      qvsync::MutexLock lock(mu_);
      while (!stopping_ && !me.woken && (polling_ > 0 || waking_ > 0)) {
        sleepers_.push_back(&me);
        me.cv.wait(mu_, [&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) { return me.woken || stopping_; });
      }
      if (stopping_) return;
      if (me.woken) {
        me.woken = false;
        --waking_;
      }
      ++polling_;
    }
    const bool got = cq_->Next(&tag, &ok);
    {
      qvsync::MutexLock lock(mu_);
      --polling_;
    }
    if (!got) return;
    tCalls = this;
    static_cast<Tag*>(tag)->proceed(ok);
    tCalls = nullptr;
    reap();
  }
}

void UnaryServer::callWaits() {
  UnaryServer* self = tCalls;
  if (!self) return;
  tCalls = nullptr;  // once per call
  qvsync::MutexLock lock(self->mu_);
  if (self->stopping_ || self->polling_ > 0 || self->waking_ > 0) return;
  if (!self->sleepers_.empty()) {
    // The thread that went to sleep last: its stack and its malloc cache are the warmest.
    Sleeper* next = self->sleepers_.back();
    self->sleepers_.pop_back();
    next->woken = true;
    ++self->waking_;
    next->cv.notify_one();
  } else if (self->threads_.size() < kMaxThreads) {
    ++self->waking_;
    self->threads_.emplace_back([self] { self->work(true); });
  }
}

}  // namespace plugin
