// The account's budget as the client keeps it: a 429 pauses every request, the remaining
// budget spreads over the time to the reset, the cap spaces requests; then the same through
// the transport against a server that shares one budget between threads.
#include "api-client/rate_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api-client/http_client.h"
#include "api-client/logger.h"
#include "tests/support/recording_client.h"

namespace qvapi {
namespace {

using namespace std::chrono_literals;
using Clock = RateLimiter::Clock;

// A clock that moves only when told, and the wall time that goes with it.
struct FakeTime {
  Clock::time_point now = Clock::time_point(100s);
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::time_point(1700000000s);
  RateLimiter limiter(double rps = 0) {
    return RateLimiter(
        rps, [this] { return now; }, [this] { return wall; });
  }
  void advance(std::chrono::milliseconds d) {
    now += d;
    wall += d;
  }
  std::string epochMillis(std::chrono::milliseconds ahead) const {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>((wall + ahead).time_since_epoch()).count());
  }
};

Response reply(int status, std::vector<std::pair<std::string, std::string>> headers) {
  Response r;
  r.StatusCode = status;
  for (auto& [name, value] : headers) r.Header.Add(name, value);
  return r;
}

TEST(RateLimiter, A429PausesEveryLaterRequestUntilTheTimeItGave) {
  FakeTime t;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds pause;
  };
  const std::vector<Case> cases = {
      {"reset in epoch milliseconds", {{"X-Ratelimit-Reset", t.epochMillis(1500ms)}}, 1500ms},
      {"the reset is precise, Retry-After whole seconds",
       {{"Retry-After", "2"}, {"X-Ratelimit-Reset", t.epochMillis(300ms)}},
       300ms},
      {"Retry-After alone", {{"Retry-After", "2"}}, 2000ms},
      {"reset in epoch seconds", {{"X-Ratelimit-Reset", std::to_string(1700000003)}}, 3000ms},
      {"nothing usable", {{"Retry-After", "soon"}, {"X-Ratelimit-Reset", "-1"}}, 0ms},
  };
  for (const auto& c : cases) {
    RateLimiter limiter = t.limiter();
    limiter.observe(reply(429, c.headers));
    EXPECT_EQ(limiter.pauseLeft(), c.pause) << c.name;
    EXPECT_EQ(limiter.reserve(), c.pause) << c.name;
    EXPECT_EQ(limiter.reserve(), c.pause) << c.name << ": a second request waits as long";
  }
  RateLimiter limiter = t.limiter();
  limiter.observe(reply(429, {{"Retry-After", "2"}}));
  t.advance(1200ms);
  EXPECT_EQ(limiter.reserve(), 800ms) << "the rest of the pause";
  limiter.observe(reply(200, {}));
  EXPECT_EQ(limiter.pauseLeft(), 800ms) << "a success elsewhere does not end the pause";
  t.advance(800ms);
  EXPECT_EQ(limiter.reserve(), 0ms);
}

TEST(RateLimiter, TheRemainingBudgetIsSpreadOverTheTimeToTheReset) {
  FakeTime t;
  RateLimiter limiter = t.limiter();
  EXPECT_EQ(limiter.reserve(), 0ms) << "no budget known: no wait";
  limiter.observe(reply(200, {{"X-Ratelimit-Remaining", "4"}, {"X-Ratelimit-Reset", t.epochMillis(1000ms)}}));
  // Four turns share the second left; every later one waits for the window to turn; after it
  // the budget is unknown until a reply of the new window brings it.
  const std::vector<std::chrono::milliseconds> waits = {0ms, 250ms, 500ms, 750ms, 1000ms, 1000ms};
  for (size_t i = 0; i < waits.size(); ++i) EXPECT_EQ(limiter.reserve(), waits[i]) << "turn " << i;
  t.advance(1000ms);
  EXPECT_EQ(limiter.reserve(), 0ms);

  RateLimiter stale = t.limiter();
  stale.observe(reply(200, {{"X-Ratelimit-Remaining", "1"}, {"X-Ratelimit-Reset", t.epochMillis(1000ms)}}));
  stale.observe(reply(200, {{"X-Ratelimit-Remaining", "50"}, {"X-Ratelimit-Reset", t.epochMillis(1000ms)}}));
  EXPECT_EQ(stale.reserve(), 0ms);
  EXPECT_EQ(stale.reserve(), 1000ms) << "an earlier reply of the same window arriving late does not raise the budget";
  EXPECT_EQ(stale.reserve(), 1000ms);
  stale.observe(reply(200, {{"X-Ratelimit-Remaining", "9"}, {"X-Ratelimit-Reset", t.epochMillis(2000ms)}}));
  EXPECT_EQ(stale.reserve(), 0ms) << "the next window's budget replaces it";

  RateLimiter shared = t.limiter();
  shared.observe(reply(200, {{"X-Ratelimit-Remaining", "99"}, {"X-Ratelimit-Reset", t.epochMillis(1000ms)}}));
  shared.observe(reply(200, {{"X-Ratelimit-Remaining", "12"}, {"X-Ratelimit-Reset", t.epochMillis(1000ms)}}));
  EXPECT_EQ(shared.reserve(), 0ms);
  EXPECT_EQ(shared.reserve(), 500ms) << "two turns of the 12 left: the last tenth of the limit is left to others";
  EXPECT_EQ(shared.reserve(), 1000ms);
  shared.observe(reply(200, {{"X-Ratelimit-Remaining", "10"}, {"X-Ratelimit-Reset", t.epochMillis(1000ms)}}));
  EXPECT_EQ(shared.holdLeft(), 1000ms) << "a turn taken before holds once only the others' tenth is left";
}

TEST(RateLimiter, TheCapSpacesRequestsEvenly) {
  FakeTime t;
  RateLimiter limiter = t.limiter(4);
  EXPECT_DOUBLE_EQ(limiter.requestsPerSecond(), 4);
  for (auto wait : {0ms, 250ms, 500ms, 750ms}) EXPECT_EQ(limiter.reserve(), wait);
  t.advance(2000ms);
  EXPECT_EQ(limiter.reserve(), 0ms) << "unused turns do not pile up into a burst";
  EXPECT_EQ(limiter.reserve(), 250ms);
  EXPECT_DOUBLE_EQ(t.limiter().requestsPerSecond(), 0);
}

TEST(RateLimiter, A429OnOneThreadHoldsBackTheRequestsOfOthers) {
  // The first request gets a 429 whose reset is 400 ms ahead; a request another thread starts
  // after it must not reach the server before then, nor get a 429 of its own.
  qvtest::RecordingServer server;
  const auto resetAt = std::chrono::system_clock::now() + 400ms;
  const std::string reset =
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(resetAt.time_since_epoch()).count());
  server.enqueue({429, "", "", {{"Retry-After", "1"}, {"X-Ratelimit-Reset", reset}}});
  server.setDefault({200, R"({"key":"web"})"});
  auto http = std::make_shared<HTTPClient>();
  auto send = [&] {
    Request req;
    req.Method = "GET";
    req.URL = server.baseURL() + "/api/v2/projects/web";
    return http->Do(req);
  };
  auto [first, firstErr] = send();  // waits out the pause itself, then succeeds
  ASSERT_FALSE(firstErr);
  EXPECT_EQ(first->StatusCode, 200);
  EXPECT_GE(std::chrono::system_clock::now(), resetAt - 20ms);

  server.enqueue(
      {429,
       "",
       "",
       {{"X-Ratelimit-Reset", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 (std::chrono::system_clock::now() + 400ms).time_since_epoch())
                                                 .count())}}});
  // The retry line is written once the client has seen the 429.
  std::atomic<bool> retrying{false};
  setLogSink([&](const std::string& line) {
    if (line.find("429 Too Many Requests; retrying") != std::string::npos) retrying = true;
  });
  std::thread a([&] { send(); });
  while (!retrying) std::this_thread::sleep_for(1ms);
  const auto otherStart = std::chrono::steady_clock::now();
  auto [other, otherErr] = send();
  const auto otherWaited = std::chrono::steady_clock::now() - otherStart;
  a.join();
  setLogSink({});
  ASSERT_FALSE(otherErr);
  EXPECT_EQ(other->StatusCode, 200);
  EXPECT_GE(otherWaited, 300ms) << "the other thread's request went out during the pause";
  EXPECT_EQ(server.requests().size(), 5u) << "one 429, then each request once";
}

}  // namespace
}  // namespace qvapi
