// RateLimiter: the account's request budget as one HTTP client sees it. A 429 pauses every
// request of the client until the time the reply gave; the X-Ratelimit-Remaining budget is spread
// over the time to X-Ratelimit-Reset, so requests slow down as it runs low, and its last tenth is
// left to the other clients of the account, whose turns we cannot see; an optional cap
// spaces requests evenly. Thread safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "sync/mutex.h"

namespace qvapi {

struct Response;

// (One lock, mutex_, over the turns and the budget; now_ and wallNow_ are fixed at construction.)
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // `requestsPerSecond` <= 0: no cap. `now` and `wallNow` are replaceable for tests.
  explicit RateLimiter(double requestsPerSecond = 0, std::function<Clock::time_point()> now = Clock::now,
                       std::function<std::chrono::system_clock::time_point()> wallNow = std::chrono::system_clock::now);

  // Takes the next request's turn: how long to wait before sending it (zero when it may go now).
  std::chrono::milliseconds reserve();
  // Learns from a reply: its budget headers, and for a 429 the pause every request waits out.
  void observe(const Response& resp);
  // Time left of the pause the last 429 set (zero when none).
  std::chrono::milliseconds pauseLeft();
  // What a turn that has waited must still wait before it goes: a pause a 429 set meanwhile, or
  // the rest of the window once its budget is spent (zero when neither). Takes no turn.
  std::chrono::milliseconds holdLeft();

  double requestsPerSecond() const { return interval_.count() > 0 ? 1e9 / static_cast<double>(interval_.count()) : 0; }

 private:
  // When the headers' reset is, as a time of our clock: epoch milliseconds or seconds, or seconds from now.
  std::optional<Clock::time_point> resetTime(const std::string& value, Clock::time_point now) const;

  const std::chrono::nanoseconds interval_;  // between requests under the cap; zero: none
  std::function<Clock::time_point()> now_;
  std::function<std::chrono::system_clock::time_point()> wallNow_;
  qvsync::Mutex mutex_;
  Clock::time_point pausedUntil_ ABSL_GUARDED_BY(mutex_){};
  Clock::time_point nextCapped_ ABSL_GUARDED_BY(mutex_){};            // the next free turn under the cap
  Clock::time_point nextPaced_ ABSL_GUARDED_BY(mutex_){};             // the next free turn under the budget
  std::optional<Clock::time_point> resetAt_ ABSL_GUARDED_BY(mutex_);  // while a budget is known
  long long remaining_ ABSL_GUARDED_BY(mutex_) = 0;  // the budget left until resetAt_, less our own turns since
  bool spent_ ABSL_GUARDED_BY(mutex_) = false;       // a reply said none is left until resetAt_
  long long limitSeen_ ABSL_GUARDED_BY(mutex_) = 0;  // the largest budget seen: about the account's limit
};

}  // namespace qvapi
