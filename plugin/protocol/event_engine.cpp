#include "plugin/protocol/event_engine.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "sync/mutex.h"

namespace plugin {

using grpc_event_engine::experimental::EndpointConfig;
using grpc_event_engine::experimental::EventEngine;
using grpc_event_engine::experimental::MemoryAllocator;
using grpc_event_engine::experimental::MemoryAllocatorFactory;

struct LazyEventEngine::State : std::enable_shared_from_this<State> {
  using Task = std::variant<Closure*, absl::AnyInvocable<void()>>;
  using Clock = std::chrono::steady_clock;
  struct Timer {
    std::multimap<Clock::time_point, intptr_t>::iterator due;
    Task task;
  };

  qvsync::Mutex mu;
  std::condition_variable_any ready;       // a task was queued, or the engine ends
  std::condition_variable_any timerMoved;  // the earliest timer changed, or the engine ends
  std::deque<Task> queue ABSL_GUARDED_BY(mu);
  size_t idle ABSL_GUARDED_BY(mu) = 0;                   // workers waiting for a task
  std::vector<std::thread> threads ABSL_GUARDED_BY(mu);  // every one started, until the engine ends
  bool timerStarted ABSL_GUARDED_BY(mu) = false;
  std::multimap<Clock::time_point, intptr_t> due ABSL_GUARDED_BY(mu);
  std::map<intptr_t, Timer> timers ABSL_GUARDED_BY(mu);
  intptr_t nextId ABSL_GUARDED_BY(mu) = 1;
  bool ending ABSL_GUARDED_BY(mu) = false;

  static void run(Task& task) {
    if (auto* c = std::get_if<Closure*>(&task))
      (*c)->Run();
    else
      std::get<absl::AnyInvocable<void()>>(task)();
  }

  // A queued task either has a waiting worker of its own or gets a new one.
  void enqueueLocked(Task task) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu) {
    queue.push_back(std::move(task));
    if (queue.size() <= idle) {
      ready.notify_one();
      return;
    }
    threads.emplace_back([self = shared_from_this()] { self->work(); });
  }

  TaskHandle schedule(Duration when, Task task) {
    // "Never" arrives as a huge duration, which would overflow the clock's time point.
    constexpr Duration kLongest = std::chrono::hours(24 * 365 * 100);
    when = std::clamp(when, Duration::zero(), kLongest);
    const auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(when);
    qvsync::MutexLock lock(mu);
    const intptr_t id = nextId++;
    auto entry = due.emplace(at, id);
    timers.emplace(id, Timer{entry, std::move(task)});
    if (!timerStarted) {
      timerStarted = true;
      threads.emplace_back([self = shared_from_this()] { self->time(); });
    } else if (entry == due.begin()) {
      timerMoved.notify_one();
    }
    return TaskHandle{{id, 0}};
  }

  void work();
  void time();
};

namespace {
thread_local const void* tEngine = nullptr;  // the engine whose thread this is

void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }
}  // namespace

void LazyEventEngine::State::work() {
  tEngine = this;
  nameThread("event-engine");
  mu.lock();
  for (;;) {
    while (queue.empty() && !ending) {
      ++idle;
      ready.wait(mu);
      --idle;
    }
    if (queue.empty()) break;  // ending, and nothing left to run
    Task task = std::move(queue.front());
    queue.pop_front();
    mu.unlock();
    run(task);
    task = Task{};  // an invocable's captures go before the lock is taken again
    mu.lock();
  }
  mu.unlock();
}

void LazyEventEngine::State::time() {
  tEngine = this;
  nameThread("event-timers");
  qvsync::MutexLock lock(mu);
  while (!ending) {
    if (due.empty()) {
      timerMoved.wait(mu);
      continue;
    }
    const auto first = due.begin()->first;
    if (Clock::now() < first) {
      timerMoved.wait_until(mu, first);
      continue;
    }
    const intptr_t id = due.begin()->second;
    due.erase(due.begin());
    auto it = timers.find(id);
    Task task = std::move(it->second.task);
    timers.erase(it);
    enqueueLocked(std::move(task));
  }
}

LazyEventEngine::LazyEventEngine() : state_(std::make_shared<State>()) {}

LazyEventEngine::~LazyEventEngine() {
  std::vector<State::Task> dropped;
  {
    qvsync::MutexLock lock(state_->mu);
    state_->ending = true;
    for (auto& [id, timer] : state_->timers) dropped.push_back(std::move(timer.task));
    state_->timers.clear();
    state_->due.clear();
    state_->ready.notify_all();
    state_->timerMoved.notify_all();
  }
  dropped.clear();  // closures of timers that will not run are deleted, outside the lock
  // Workers drain the queue, tasks queued meanwhile included, then end. The last reference may
  // go in one of this engine's own tasks: that thread is let finish on its own.
  for (;;) {
    std::vector<std::thread> threads;
    {
      qvsync::MutexLock lock(state_->mu);
      threads.swap(state_->threads);
    }
    if (threads.empty()) break;
    for (std::thread& t : threads) {
      if (t.get_id() == std::this_thread::get_id())
        t.detach();
      else
        t.join();
    }
  }
}

bool LazyEventEngine::IsWorkerThread() { return tEngine == state_.get(); }

void LazyEventEngine::Run(Closure* closure) {
  qvsync::MutexLock lock(state_->mu);
  state_->enqueueLocked(closure);
}

void LazyEventEngine::Run(absl::AnyInvocable<void()> closure) {
  qvsync::MutexLock lock(state_->mu);
  state_->enqueueLocked(std::move(closure));
}

EventEngine::TaskHandle LazyEventEngine::RunAfter(Duration when, Closure* closure) {
  return state_->schedule(when, closure);
}

EventEngine::TaskHandle LazyEventEngine::RunAfter(Duration when, absl::AnyInvocable<void()> closure) {
  return state_->schedule(when, std::move(closure));
}

bool LazyEventEngine::Cancel(TaskHandle handle) {
  State::Task task;  // deleted after the lock is let go: its captures may call back into gRPC
  qvsync::MutexLock lock(state_->mu);
  auto it = state_->timers.find(handle.keys[0]);
  if (it == state_->timers.end()) return false;  // ran, is running, or never was
  state_->due.erase(it->second.due);
  task = std::move(it->second.task);
  state_->timers.erase(it);
  return true;
}

absl::StatusOr<std::unique_ptr<EventEngine::Listener>> LazyEventEngine::CreateListener(
    Listener::AcceptCallback, absl::AnyInvocable<void(absl::Status)>, const EndpointConfig&,
    std::unique_ptr<MemoryAllocatorFactory>) {
  return absl::UnimplementedError("the plug-in's event engine does not listen; gRPC's core does");
}

EventEngine::ConnectionHandle LazyEventEngine::Connect(OnConnectCallback onConnect, const ResolvedAddress&,
                                                       const EndpointConfig&, MemoryAllocator, Duration) {
  Run([cb = std::move(onConnect)]() mutable {
    cb(absl::UnimplementedError("the plug-in's event engine does not connect; gRPC's core does"));
  });
  return ConnectionHandle{{0, 0}};
}

bool LazyEventEngine::CancelConnect(ConnectionHandle) { return false; }

namespace {

// Every lookup fails, on one of the engine's threads as the interface expects.
class NoResolver final : public EventEngine::DNSResolver {
 public:
  explicit NoResolver(EventEngine* engine) : engine_(engine) {}
  LookupTaskHandle LookupHostname(LookupHostnameCallback cb, absl::string_view, absl::string_view,
                                  EventEngine::Duration) override {
    return fail(std::move(cb));
  }
  LookupTaskHandle LookupSRV(LookupSRVCallback cb, absl::string_view, EventEngine::Duration) override {
    return fail(std::move(cb));
  }
  LookupTaskHandle LookupTXT(LookupTXTCallback cb, absl::string_view, EventEngine::Duration) override {
    return fail(std::move(cb));
  }
  bool CancelLookup(LookupTaskHandle) override { return false; }

 private:
  template <class Callback>
  LookupTaskHandle fail(Callback cb) {
    engine_->Run([cb = std::move(cb)]() mutable {
      cb(absl::UnimplementedError("the plug-in's event engine does not resolve names; gRPC's core does"));
    });
    return LookupTaskHandle{{0, 0}};
  }
  EventEngine* engine_;
};

}  // namespace

std::unique_ptr<EventEngine::DNSResolver> LazyEventEngine::GetDNSResolver(const DNSResolver::ResolverOptions&) {
  return std::make_unique<NoResolver>(this);
}

size_t LazyEventEngine::threadsStarted() const {
  qvsync::MutexLock lock(state_->mu);
  return state_->threads.size();
}

}  // namespace plugin
