/*
 * Checks how the HTTP transport retries, logs, announces waits, reuses connections and chooses its
 * stall timeout. Requests go through the API client to a recording server, or to a port whose
 * server is gone. Retry tests use a policy that notes each pause in a shared PauseLog, then
 * compare the pauses with the requests received and the lines logged. The log sink, the two hooks
 * and the timeout variable are shared by the whole process, so a test that sets one takes it back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <thread>

#include "api-client/logger.h"
#include "tests/support/recording_client.h"

namespace qvapi {
namespace {

using namespace std::chrono_literals;
using qvtest::CannedReply;
using qvtest::PauseLog;
using qvtest::RecordingServer;

// Collects the log lines written during its lifetime. The destructor installs an empty sink, not
// the earlier one, so two of these must not overlap.
class CapturedLog {
 public:
  CapturedLog() {
    setLogSink([this](const std::string& l) {
      std::lock_guard<std::mutex> lock(mu_);
      lines_.push_back(l);
    });
  }
  // Runs before the members are destroyed, so the sink no longer refers to them when they go.
  ~CapturedLog() { setLogSink({}); }
  // Returns a copy, so the caller can walk the lines without holding the lock.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }

 private:
  // Guards lines_, which the sink may fill from another thread than the one reading it.
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Formats a time as an HTTP date, in GMT and whole seconds: the fraction of a second is lost. The
// day and month names are English only under the C locale.
std::string httpDate(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

TEST(Transport, TooManyRequestsHonoursRetryAfter) {
  RecordingServer server;
  auto pauses = std::make_shared<PauseLog>();
  auto client = qvtest::clientFor(server, qvtest::recordingPolicy(pauses));
  CapturedLog log;
  server.enqueue({429, "", "", {{"Retry-After", "3"}}});
  server.enqueue({429, "", "", {{"Retry-After", httpDate(std::chrono::system_clock::now() + 10s)}}});
  server.enqueue({200, R"({"key":"web"})"});
  auto [p, resp, err] =
      client->ProjectsApi.PostProject(qvtest::tokenContext("secret-token"), ProjectBody{.Name = "W", .Key = "web"});
  EXPECT_FALSE(err);
  EXPECT_EQ(p.Key, "web");
  EXPECT_EQ(server.requests().size(), 3u);  // 429 is retried whatever the method
  auto got = pauses->get();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], 3000ms);
  // The header date has whole seconds and the clock runs on until it is read, so the pause can
  // fall short of 10 s; the range allows for two seconds.
  EXPECT_GE(got[1], 8000ms);
  EXPECT_LE(got[1], 10000ms);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The second pause takes the waiting past 10 s: from then on the user is told.
  EXPECT_NE(lines[0].find("[DEBUG] POST "), std::string::npos) << lines[0];
  // The pauses of 3 s and at least 8 s add up to 11 s or more, hence the warning; the first 3 s
  // alone stay in the debug log.
  EXPECT_NE(lines[1].find("[WARN] POST "), std::string::npos) << lines[1];
  for (const auto& l : lines) {
    EXPECT_NE(l.find("429 Too Many Requests"), std::string::npos) << l;
    EXPECT_EQ(l.find("secret-token"), std::string::npos) << l;
  }
}

// The hook lambda captures nothing, so it reaches the list through this function. The list lives
// as long as the process and has to be cleared before use.
std::vector<std::string>& notices() {
  static std::vector<std::string> seen;
  return seen;
}

// Retries that go on are said at [WARN] (what failed, for how long, the next pause, when it gives
// up) and summed up once for the host when the request ends; a short blip stays in the debug log.
TEST(Transport, LongRetriesWarnAndEndWithOneNotice) {
  SetRetryNoticeHook(
      [](const std::string& summary, const std::string& detail) { notices().push_back(summary + " | " + detail); });
  RecordingServer server;
  auto pauses = std::make_shared<PauseLog>();
  RetryPolicy policy = qvtest::recordingPolicy(pauses, 60s);
  policy.WaitSetting = "max_retry_wait_seconds";
  auto client = qvtest::clientFor(server, policy);
  CapturedLog log;
  notices().clear();

  server.enqueue({503, ""});
  server.enqueue({200, R"({"key":"p"})"});
  EXPECT_FALSE(client->ProjectsApi.GetProject(nullptr, "p").err);
  EXPECT_TRUE(notices().empty());

  // From here on each reply is a 500, so the GET goes on until its 60 s of waiting are used up,
  // and then fails.
  server.setDefault({500, "{}"});
  auto failed = client->ProjectsApi.GetProject(nullptr, "p");
  EXPECT_TRUE(failed.err);
  // Taken out before the ASSERT below, which could leave the test early with the hook still
  // installed.
  SetRetryNoticeHook(nullptr);
  ASSERT_EQ(notices().size(), 1u);
  const std::string url = server.baseURL() + "/api/v2/projects/p";
  EXPECT_EQ(notices()[0].rfind("GET " + url + " was retried ", 0), 0u) << notices()[0];
  EXPECT_NE(notices()[0].find(" (500 Internal Server Error) | "), std::string::npos) << notices()[0];
  EXPECT_NE(notices()[0].find("for at most 60s in all (max_retry_wait_seconds)."), std::string::npos) << notices()[0];
  int debug = 0, warn = 0;
  for (const auto& l : log.lines()) {
    if (l.find("[DEBUG] GET ") != std::string::npos) ++debug;
    if (l.find("[WARN] GET " + url + ": 500 Internal Server Error; failing for ") == std::string::npos) continue;
    ++warn;
    EXPECT_NE(l.find(" 60s in all (max_retry_wait_seconds)"), std::string::npos) << l;
  }
  // Jitter makes the number of retries vary, so both counts are only bounded from below.
  EXPECT_GE(debug, 2);  // the blip and the first retries
  EXPECT_GE(warn, 1);
}

// The plug-in's call threads hand the host's next calls to another thread only when told that
// this one is about to wait; a request or a pause that did not say so would hold them up.
thread_local int waitsAnnounced = 0;

TEST(Transport, RequestsAndPausesAnnounceTheWaitOnTheirThread) {
  SetWaitHook([] { ++waitsAnnounced; });
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  server.enqueue({200, R"({"key":"web"})"});
  waitsAnnounced = 0;
  auto [p, resp, err] = client->ProjectsApi.GetProject(qvtest::tokenContext("k"), "web");
  EXPECT_FALSE(err);
  // The counter is thread-local, so it rises here only if the hook ran on the calling thread. A
  // request may announce more than one wait, while a single pause announces exactly one.
  EXPECT_GE(waitsAnnounced, 1);
  waitsAnnounced = 0;
  EXPECT_TRUE(Context::Background().SleepFor(1ms));
  EXPECT_EQ(waitsAnnounced, 1);
  SetWaitHook(nullptr);
  EXPECT_TRUE(Context::Background().SleepFor(1ms));
  EXPECT_EQ(waitsAnnounced, 1);
}

TEST(Transport, BackoffWithJitterWithoutRetryAfter) {
  RecordingServer server;
  auto pauses = std::make_shared<PauseLog>();
  qvapi::RetryPolicy policy = qvtest::recordingPolicy(pauses);
  policy.BaseDelay = 100ms;
  policy.MaxDelay = 300ms;
  auto client = qvtest::clientFor(server, policy);
  CapturedLog log;
  // The four replies lack a Retry-After, so the policy computes the pauses itself; the fifth
  // request gets the server's default reply.
  for (int i = 0; i < 4; ++i) server.enqueue({429, "", ""});
  auto r = client->ProjectsApi.GetProjects(nullptr);
  EXPECT_FALSE(r.err);
  auto got = pauses->get();
  ASSERT_EQ(got.size(), 4u);
  // The cap doubles from BaseDelay and stops at MaxDelay: 100, 200, then 300 in place of 400.
  // Jitter keeps a pause between half the cap and the cap, so the third one lasts 150 to 300 ms.
  std::chrono::milliseconds caps[] = {100ms, 200ms, 300ms, 300ms};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_GE(got[i], caps[i] / 2) << i;
    EXPECT_LE(got[i], caps[i]) << i;
  }
}

TEST(Transport, TotalWaitIsBounded) {
  RecordingServer server;
  auto pauses = std::make_shared<PauseLog>();
  auto client = qvtest::clientFor(server, qvtest::recordingPolicy(pauses, 2500ms));
  CapturedLog log;
  // Two pauses of 1 s make 2 s. A third would make 3 s, past the bound of 2.5 s, so it is not
  // begun and the third 429 goes to the caller with its body.
  server.setDefault({429, R"({"message":"slow down"})", "application/json", {{"Retry-After", "1"}}});
  auto [p, resp, err] = client->ProjectsApi.GetProject(nullptr, "web");
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(pauses->get().size(), 2u);
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->StatusCode, 429);
  EXPECT_EQ(err.Error(), "429 Too Many Requests");
  EXPECT_EQ(err.As<GenericSwaggerError>()->Body(), R"({"message":"slow down"})");
}

TEST(Transport, GatewayErrorsRetriedForGetOnly) {
  RecordingServer server;
  auto pauses = std::make_shared<PauseLog>();
  auto client = qvtest::clientFor(server, qvtest::recordingPolicy(pauses));
  CapturedLog log;
  struct Case {
    const char* name;
    std::function<int(APIClient&)> call;  // returns the final status
    size_t wantRequests;
  } cases[] = {
      {"GET", [](APIClient& c) { return c.ProjectsApi.GetProject(nullptr, "p").resp->StatusCode; }, 5},
      {"POST", [](APIClient& c) { return c.ProjectsApi.PostProject(nullptr, ProjectBody{}).resp->StatusCode; }, 1},
      {"PATCH", [](APIClient& c) { return c.ProjectsApi.PatchProject(nullptr, "p", std::nullopt).resp->StatusCode; },
       1},
      {"DELETE", [](APIClient& c) { return c.ProjectsApi.DeleteProject(nullptr, "p").resp->StatusCode; }, 1},
      {"PUT",
       [](APIClient& c) { return c.UserSettingsApi.PutFlagSetting(nullptr, "p", "e", "u", "f", {}).resp->StatusCode; },
       1},
  };
  for (const auto& c : cases) {
    server.clear();
    server.enqueue({503, "", ""});
    server.enqueue({502, "", ""});
    server.enqueue({504, "", ""});
    server.enqueue({500, "", ""});
    server.enqueue({200, "{}"});
    int status = c.call(*client);
    EXPECT_EQ(server.requests().size(), c.wantRequests) << c.name;
    // A single request means that the caller got the first reply, the 503; a GET works through the
    // four errors and gets the 200 as its fifth.
    EXPECT_EQ(status, c.wantRequests == 1 ? 503 : 200) << c.name;
    // A write leaves four replies unread, which must not answer the requests of the next case.
    server.clearQueue();
  }
}

TEST(Transport, OtherStatusesAreNeverRetriedHere) {
  RecordingServer server;
  auto pauses = std::make_shared<PauseLog>();
  auto client = qvtest::clientFor(server, qvtest::recordingPolicy(pauses));
  for (int status : {409, 501, 400, 404, 301}) {
    server.clear();
    server.setDefault({status, "", ""});
    client->ProjectsApi.GetProject(nullptr, "p");
    client->ProjectsApi.PatchProject(nullptr, "p", std::nullopt);
    // One GET and one PATCH make two requests, so a retry of either would show as a third. The 301
    // has no Location that could be followed.
    EXPECT_EQ(server.requests().size(), 2u) << status;
  }
  EXPECT_TRUE(pauses->get().empty());
}

TEST(Transport, GetRetriedAfterConnectionFailureWithinBound) {
  int port;
  {
    RecordingServer gone;
    port = std::stoi(gone.baseURL().substr(gone.baseURL().rfind(':') + 1));
  }
  auto pauses = std::make_shared<PauseLog>();
  qvapi::RetryPolicy policy = qvtest::recordingPolicy(pauses, 700ms);
  policy.BaseDelay = 200ms;
  auto cfg = NewConfiguration();
  // The user name and password are in the URL to be searched for below: neither the log nor the
  // error may show them.
  cfg->BasePath = "http://user:pw@127.0.0.1:" + std::to_string(port) + "/api/v2";
  cfg->HTTPClient = std::make_shared<HTTPClient>(policy);
  auto client = NewAPIClient(cfg);
  CapturedLog log;
  auto get = client->ProjectsApi.GetProject(nullptr, "p");
  EXPECT_EQ(get.resp, nullptr);
  EXPECT_TRUE(get.err);
  EXPECT_GE(pauses->get().size(), 1u);
  for (const auto& l : log.lines()) EXPECT_EQ(l.find("pw"), std::string::npos) << l;
  EXPECT_EQ(get.err.Error().find("pw"), std::string::npos) << get.err.Error();
  // Both calls share one PauseLog, so the PATCH is judged by whether the count grows.
  size_t before = pauses->get().size();
  auto patch = client->ProjectsApi.PatchProject(nullptr, "p", std::nullopt);
  EXPECT_TRUE(patch.err);
  EXPECT_EQ(pauses->get().size(), before);  // a PATCH is never replayed
  // Only the user info before the host is removed; the @ in the path is no separator and stays.
  EXPECT_EQ(redactURL("https://u:p@h/x@y"), "https://h/x@y");
}

// Takes seconds, with spaces around them, or an HTTP date; a date in the past gives 0 and not a
// negative pause. No value means that the header is of no use, which differs from 0, a retry
// without waiting.
TEST(Transport, RetryAfterParsing) {
  EXPECT_EQ(parseRetryAfter("120"), std::optional<std::chrono::milliseconds>(120s));
  EXPECT_EQ(parseRetryAfter(" 0 "), std::optional<std::chrono::milliseconds>(0ms));
  EXPECT_EQ(parseRetryAfter(""), std::nullopt);
  EXPECT_EQ(parseRetryAfter("soon"), std::nullopt);
  EXPECT_EQ(parseRetryAfter("Wed, 21 Oct 2015 07:28:00 GMT"), std::optional<std::chrono::milliseconds>(0ms));
}

TEST(Transport, SequentialRequestsShareOneConnection) {
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  for (int i = 0; i < 5; ++i) client->ProjectsApi.GetProject(nullptr, "p");
  client->ProjectsApi.PostProject(nullptr, ProjectBody{.Name = "n", .Key = "k"});
  // An empty list of operations still counts as a body, so this PATCH stays on the shared
  // connection.
  client->ProjectsApi.PatchProject(nullptr, "k", std::vector<PatchOperation>{});
  client->ProjectsApi.GetProject(nullptr, "k");
  EXPECT_EQ(server.requests().size(), 8u);
  EXPECT_EQ(server.connections(), 1u);
  // A write without a body has nothing libcurl must rewind, so it would resend it on its own
  // after a dead reused connection: such a write takes a fresh connection. A DELETE may be
  // resent (it is idempotent) and stays on the pooled one.
  client->ProjectsApi.DeleteProject(nullptr, "k");
  EXPECT_EQ(server.connections(), 1u);
  EXPECT_EQ(server.requests().back().method, "DELETE");
}

TEST(Transport, ConcurrentRequestsFromManyThreads) {
  RecordingServer server;
  server.setDefault({200, R"({"key":"web","environments":[{"key":"prod"}]})"});
  auto client = qvtest::clientFor(server);
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        auto [p, resp, err] = client->ProjectsApi.GetProject(qvtest::tokenContext("k"), "web");
        if (!err && p.Environments.size() == 1) ++ok;
      }
    });
  // Joined before the count is read and before the client and the server that the threads use are
  // destroyed.
  for (auto& t : threads) t.join();
  // 8 threads with 20 requests each make 160. A reply counts only if its one environment was
  // decoded, so one lost or mixed up between threads lowers the sum.
  EXPECT_EQ(ok.load(), 160);
  // A thread has one request under way at a time, so one connection per thread is enough.
  EXPECT_LE(server.connections(), 8u);
}

}  // namespace
}  // namespace qvapi

namespace qvapi {
namespace {

// The variable is read afresh on each call, also for the default of Timeouts::Stall. Text that is
// not wholly a positive number gives 60 s: "2s" is refused, not read as 2.
TEST(Transport, StallTimeoutFromTheEnvironmentOnlyWhenPositive) {
  const struct {
    const char* value;
    std::chrono::milliseconds want;
  } cases[] = {{"1500", std::chrono::milliseconds(1500)},
               {"0", std::chrono::seconds(60)},
               {"-5", std::chrono::seconds(60)},
               {"2s", std::chrono::seconds(60)},
               {"", std::chrono::seconds(60)}};
  for (const auto& c : cases) {
    // The last argument makes setenv replace the value of the previous case.
    setenv("QUORVEL_HTTP_STALL_TIMEOUT_MS", c.value, 1);
    EXPECT_EQ(defaultStallTimeout(), c.want) << c.value;
    EXPECT_EQ(Timeouts{}.Stall, c.want) << c.value;
  }
  // An unset variable is one more case that gives 60 s, and unsetting it keeps the last value from
  // reaching later tests.
  unsetenv("QUORVEL_HTTP_STALL_TIMEOUT_MS");
  EXPECT_EQ(defaultStallTimeout(), std::chrono::seconds(60));
}

}  // namespace
}  // namespace qvapi
