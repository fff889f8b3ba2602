#include "api-client/context.h"

#include <condition_variable>
#include <mutex>

namespace qvapi {
namespace {
// Every cancellation wakes every sleeper, which then checks its own context: cancelling is rare.
// The mutex guards no field (the flags are atomic), so it stays a std::mutex for the plain
// condition variable: it only orders a sleeper's check before its wait against the notify.
std::mutex cancelMutex;
std::condition_variable cancelled;
std::atomic<void (*)()> waitHook{nullptr};
}  // namespace

void SetWaitHook(void (*hook)()) { waitHook.store(hook); }

void AboutToWait() {
  if (auto hook = waitHook.load(std::memory_order_relaxed)) hook();
}

struct Context::Node {
  std::shared_ptr<const Node> parent;
  contextKey key;
  std::any value;
};

struct Context::CancelFlag {
  std::shared_ptr<const CancelFlag> parent;
  mutable std::atomic<bool> cancelled{false};
};

Context Context::WithValue(contextKey key, std::any value) const {
  Context c = *this;
  c.values_ = std::make_shared<const Node>(Node{values_, key, std::move(value)});
  return c;
}

const std::any* Context::Value(contextKey key) const {
  // The newest entry wins: a key stored twice hides its older value.
  for (const Node* n = values_.get(); n; n = n->parent.get())
    if (n->key == key) return &n->value;
  return nullptr;
}

std::pair<Context, std::function<void()>> Context::WithCancel() const {
  auto flag = std::make_shared<CancelFlag>();
  flag->parent = cancel_;
  Context c = *this;
  c.cancel_ = flag;
  return {c, [flag] {
            // Set before the lock is taken: a sleeper either sees the flag in its check or is
            // already waiting when notify_all runs, so no wake-up is lost.
            flag->cancelled.store(true);
            std::lock_guard<std::mutex> lock(cancelMutex);
            cancelled.notify_all();
          }};
}

bool Context::Cancelled() const {
  for (const CancelFlag* f = cancel_.get(); f; f = f->parent.get())
    if (f->cancelled.load()) return true;
  return false;
}

}  // namespace qvapi

namespace qvapi {

bool Context::SleepFor(std::chrono::milliseconds d) const {
  AboutToWait();
  std::unique_lock<std::mutex> lock(cancelMutex);
  return !cancelled.wait_for(lock, d, [this] { return Cancelled(); });
}

}  // namespace qvapi
