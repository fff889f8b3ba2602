/*
 * Keeps one counter per token and starts it over when the wall-clock second changes, under one
 * lock.
 */
#include "emulator/rate_limit.h"

namespace emulator {

LimitVerdict AccountLimit::take(const std::string& token, std::chrono::system_clock::time_point now) {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const int64_t second = ms / 1000;
  qvsync::MutexLock lock(mutex_);
  Window& w = windows_[token];
  if (w.second != second) w = Window{second, 0};
  LimitVerdict v;
  // At 1500 ms the second is 1 and the window turns at 2000.
  v.resetMs = (second + 1) * 1000;
  v.allowed = w.used < perSecond_;
  // A refused request is not counted, so remaining stops at 0.
  if (v.allowed) ++w.used;
  v.remaining = perSecond_ - w.used;
  if (!v.allowed) v.retryAfter = 1;  // the window turns within the second
  return v;
}

}  // namespace emulator
