// The account-wide request limit: at most N requests per second per token, counted in windows of
// one wall-clock second. Each answer carries what is left and when the window turns.
// Thread safety: take may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "sync/mutex.h"

namespace emulator {

struct LimitVerdict {
  bool allowed = true;
  int64_t remaining = 0;   // requests left in this window after this one
  int64_t resetMs = 0;     // when the window turns, in Unix epoch milliseconds
  int64_t retryAfter = 0;  // whole seconds to wait, for a refused request (at least 1)
};

// (One lock, mutex_, over the windows.)
class AccountLimit {
 public:
  explicit AccountLimit(size_t perSecond) : perSecond_(static_cast<int64_t>(perSecond)) {}
  // Counts one request of `token` (held in memory only, never logged) at `now`.
  LimitVerdict take(const std::string& token,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

 private:
  struct Window {
    int64_t second = -1;
    int64_t used = 0;
  };
  const int64_t perSecond_;
  qvsync::Mutex mutex_;
  std::map<std::string, Window> windows_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace emulator
