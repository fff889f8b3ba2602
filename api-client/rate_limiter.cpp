#include "api-client/rate_limiter.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "api-client/http_client.h"

namespace qvapi {
namespace {

std::optional<long long> wholeNumber(const std::string& text) {
  size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  const std::string v = text.substr(b, e - b + 1);
  if (v.size() > 15 || !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return std::stoll(v);
}

template <class D>
std::chrono::milliseconds ceilMillis(D d) {
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(d));
}

}  // namespace

RateLimiter::RateLimiter(double requestsPerSecond, std::function<Clock::time_point()> now,
                         std::function<std::chrono::system_clock::time_point()> wallNow)
    : interval_(requestsPerSecond > 0 ? std::chrono::nanoseconds(static_cast<long long>(1e9 / requestsPerSecond))
                                      : std::chrono::nanoseconds(0)),
      now_(std::move(now)),
      wallNow_(std::move(wallNow)) {}

std::chrono::milliseconds RateLimiter::reserve() {
  qvsync::MutexLock lock(mutex_);
  const auto now = now_();
  auto at = std::max(now, pausedUntil_);
  if (interval_.count() > 0) {
    at = std::max(at, nextCapped_);
    nextCapped_ = at + interval_;
  }
  if (resetAt_ && *resetAt_ <= at) resetAt_.reset();  // a new window: its budget is not known yet
  if (resetAt_) {
    if (remaining_ <= 0) {
      // Spent: every turn waits for the window to turn; the replies after it bring the new budget.
      at = std::max(at, *resetAt_);
    } else {
      // Each turn gets an equal share of the time left, so the budget lasts until the reset.
      at = std::max(at, nextPaced_);
      nextPaced_ = at + (*resetAt_ - at) / remaining_;
      --remaining_;
    }
  }
  return ceilMillis(at - now);
}

std::optional<RateLimiter::Clock::time_point> RateLimiter::resetTime(const std::string& value,
                                                                     Clock::time_point now) const {
  auto n = wholeNumber(value);
  if (!n) return std::nullopt;
  using namespace std::chrono;
  if (*n < 1000000000LL) return now + seconds(*n);  // seconds from now
  const auto epoch = *n >= 100000000000LL ? milliseconds(*n) : duration_cast<milliseconds>(seconds(*n));
  return now + (system_clock::time_point(epoch) - wallNow_());
}

void RateLimiter::observe(const Response& resp) {
  const std::string remaining = resp.Header.Get("X-Ratelimit-Remaining");
  const std::string reset = resp.Header.Get("X-Ratelimit-Reset");
  qvsync::MutexLock lock(mutex_);
  const auto now = now_();
  const auto resetAt = resetTime(reset, now);
  if (resp.StatusCode == 429) {
    // The reset names the instant precisely; Retry-After only in whole seconds.
    std::optional<Clock::time_point> until = resetAt;
    if (!until) {
      if (auto asked = parseRetryAfter(resp.Header.Get("Retry-After")))
        until = now + std::min(*asked, std::chrono::milliseconds(std::chrono::hours(1)));
    }
    if (until && *until > pausedUntil_) pausedUntil_ = *until;
  }
  auto left = wholeNumber(remaining);
  if (!left || !resetAt || *resetAt <= now) return;
  // Other processes draw on the same budget between our replies: the last tenth is theirs, so
  // that their turns in flight when it runs out still fit.
  limitSeen_ = std::max(limitSeen_, *left + 1);
  *left -= limitSeen_ / 10;
  if (!resetAt_ || *resetAt > *resetAt_ + std::chrono::milliseconds(500)) {
    resetAt_ = *resetAt;  // a later window: its turns start afresh
    remaining_ = *left;
    nextPaced_ = Clock::time_point{};
    spent_ = false;
  } else {
    // Replies of one window arrive out of order: the lowest count is the latest.
    remaining_ = std::min(remaining_, *left);
  }
  if (*left <= 0) spent_ = true;
}

std::chrono::milliseconds RateLimiter::pauseLeft() {
  qvsync::MutexLock lock(mutex_);
  return ceilMillis(pausedUntil_ - now_());
}

std::chrono::milliseconds RateLimiter::holdLeft() {
  qvsync::MutexLock lock(mutex_);
  const auto now = now_();
  auto until = pausedUntil_;
  if (resetAt_ && *resetAt_ > now && spent_) until = std::max(until, *resetAt_);
  return ceilMillis(until - now);
}

}  // namespace qvapi
