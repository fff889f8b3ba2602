/*
 * Checks when LazyEventEngine starts threads, how it runs tasks and timers, and what happens to
 * both when it ends. Tasks run on the engine's own threads, so the tests learn of their completion
 * through promises, mostly with a five-second limit so that a lost task fails instead of hanging.
 * Thread counts are compared exactly, which makes the timing between tasks matter in some tests.
 */
#include "plugin/protocol/event_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plugin {
namespace {

using namespace std::chrono_literals;
using grpc_event_engine::experimental::EventEngine;

// The engine gets a bare pointer, so the object must outlive its run. It can run just once, since
// setting the promise a second time throws.
class Counted : public EventEngine::Closure {
 public:
  void Run() override { runs.set_value(); }
  std::promise<void> runs;
};

TEST(LazyEventEngine, StartsThreadsOnlyForWorkAndRunsEveryKindOfTask) {
  LazyEventEngine engine;
  EXPECT_EQ(engine.threadsStarted(), 0u);
  EXPECT_FALSE(engine.IsWorkerThread());

  Counted closure;
  engine.Run(&closure);
  EXPECT_EQ(closure.runs.get_future().wait_for(5s), std::future_status::ready);
  // Without the pause the worker might not be counted as idle yet, and the second task would start
  // a second thread.
  std::this_thread::sleep_for(100ms);  // for the worker to wait again
  std::promise<bool> onWorker;
  engine.Run([&] { onWorker.set_value(engine.IsWorkerThread()); });
  EXPECT_TRUE(onWorker.get_future().get());
  // The worker that ran the first task was free again for the second.
  EXPECT_EQ(engine.threadsStarted(), 1u);
}

TEST(LazyEventEngine, ATaskThatWaitsDoesNotHoldUpTheNext) {
  LazyEventEngine engine;
  std::promise<void> released;
  std::promise<void> done;
  // This task waits for something only the next task does, so with a single worker neither would
  // finish.
  engine.Run([&] {
    released.get_future().wait();
    done.set_value();
  });
  engine.Run([&] { released.set_value(); });
  EXPECT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
  // No worker was idle when the second task was queued, so it got a thread of its own.
  EXPECT_EQ(engine.threadsStarted(), 2u);
}

TEST(LazyEventEngine, TimersRunInTheOrderDueAndNotBefore) {
  LazyEventEngine engine;
  std::mutex mu;
  std::vector<int> order;
  std::promise<void> last;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration firstAfter{};
  // The 60 ms timer starts the timer thread. The 20 ms one then becomes the earliest and has to
  // wake it, while the 40 ms one falls in between and does not.
  for (int ms : {60, 20, 40}) {
    engine.RunAfter(std::chrono::milliseconds(ms), [&, ms] {
      std::lock_guard<std::mutex> lock(mu);
      if (order.empty()) firstAfter = std::chrono::steady_clock::now() - start;
      order.push_back(ms);
      if (order.size() == 3) last.set_value();
    });
  }
  ASSERT_EQ(last.get_future().wait_for(5s), std::future_status::ready);
  // The last task sets the promise while still holding the mutex, so this waits for it to let go.
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(order, (std::vector<int>{20, 40, 60}));
  EXPECT_GE(firstAfter, 20ms);
}

TEST(LazyEventEngine, CancelStopsOnlyATimerNotYetRun) {
  LazyEventEngine engine;
  auto capture = std::make_shared<int>(0);
  auto handle = engine.RunAfter(1h, [capture] { ++*capture; });
  // One reference is the test's, the other sits in the waiting timer's task.
  EXPECT_EQ(capture.use_count(), 2);
  EXPECT_TRUE(engine.Cancel(handle));
  EXPECT_EQ(capture.use_count(), 1) << "a cancelled invocable is deleted";
  EXPECT_FALSE(engine.Cancel(handle));

  Counted closure;
  // A negative delay is raised to zero, so the task is queued as soon as the timer thread sees it.
  auto ran = engine.RunAfter(-1s, &closure);  // due already
  EXPECT_EQ(closure.runs.get_future().wait_for(5s), std::future_status::ready);
  // A timer is removed before its task is queued, so its handle no longer finds anything.
  EXPECT_FALSE(engine.Cancel(ran));
  Counted never;
  EXPECT_TRUE(engine.Cancel(engine.RunAfter(1h, &never)));
  // The delay is cut to about a hundred years before it is added to the clock, so the timer stays
  // in the future and can be cancelled.
  EXPECT_TRUE(engine.Cancel(engine.RunAfter(EventEngine::Duration::max(), &never)));
}

TEST(LazyEventEngine, EndingRunsQueuedTasksAndDropsTimers) {
  auto timerCapture = std::make_shared<int>(0);
  int ran = 0;
  {
    LazyEventEngine engine;
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    // Keeps one worker busy until the gate opens, so that there is unfinished work close to the
    // engine's end.
    engine.Run([gate] { gate.wait(); });
    for (int i = 0; i < 3; ++i) engine.Run([&ran] { ++ran; });
    engine.RunAfter(1h, [timerCapture] { ++*timerCapture; });
    // The gate has to open before the scope ends, because the destructor joins the workers and
    // would wait forever for the first task.
    go.set_value();
  }
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(*timerCapture, 0);
  // The dropped timer's invocable was destroyed too, not just left unrun.
  EXPECT_EQ(timerCapture.use_count(), 1);
}

TEST(LazyEventEngine, MayBeReleasedByItsOwnTask) {
  auto engine = std::make_shared<LazyEventEngine>();
  std::promise<void> released;
  std::weak_ptr<LazyEventEngine> watch = engine;
  engine->Run([&released, e = engine]() mutable {
    e.reset();
    released.set_value();
  });
  // Either reference may be the last to go. If it is the task's, the destructor runs on a worker,
  // which cannot join itself and is detached instead.
  engine.reset();
  EXPECT_EQ(released.get_future().wait_for(5s), std::future_status::ready);
  for (int i = 0; i < 500 && !watch.expired(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(watch.expired());
}

TEST(LazyEventEngine, SocketsAndNamesAnswerUnimplementedOnAWorker) {
  LazyEventEngine engine;
  std::promise<std::pair<absl::StatusCode, bool>> resolved;
  // The resolver holds a bare pointer to the engine, so lookups need the engine alive; declared
  // after it, the resolver is destroyed first.
  auto resolver = engine.GetDNSResolver({});
  resolver->LookupHostname(
      [&](absl::StatusOr<std::vector<EventEngine::ResolvedAddress>> r) {
        // The thread is checked inside the callback, as that is where the answer has to arrive.
        resolved.set_value({r.status().code(), engine.IsWorkerThread()});
      },
      "localhost", "443", 1s);
  auto [code, onWorker] = resolved.get_future().get();
  EXPECT_EQ(code, absl::StatusCode::kUnimplemented);
  EXPECT_TRUE(onWorker);
}

}  // namespace
}  // namespace plugin
