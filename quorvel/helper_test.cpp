/*
 * Tests the conflict retry, the create rule, error rendering and the patch helpers. The
 * ConflictRetry fixture replaces the pause with a recorder, collects log lines, and drives the
 * REST client over a scripted transport, so a table row can state exactly which requests and
 * pauses a sequence of statuses leads to. The sleeper and the log sink are process-wide, so
 * whatever a test installs must be taken out again: the RetrySleep tests measure real time and
 * need the sleeper to be empty. Error texts that echo credentials are tested against a recording
 * server instead.
 */
#include "quorvel/helper.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <mutex>
#include <thread>

#include "api-client/client.h"
#include "quorvel/config.h"
#include "tests/support/recording_server.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// An update call in its generic form: one patch request, its decoded reply, the response (absent
// when no reply arrived) and the error. The resources hand repeatUntilNoConflict the REST
// client's own typed result instead; this form shows that the repeat needs nothing more.
struct UpdateResult {
  // Holds whatever type the call decoded; renameProject puts a qvapi::Project here, which the test
  // casts back.
  std::any reply;
  std::shared_ptr<qvapi::Response> resp;
  qvapi::error err;
};
using UpdateCall = std::function<UpdateResult()>;

// A transport that answers from a script of statuses (the last one repeats); a status of 0
// stands for a connection failure.
class ScriptedHTTP : public qvapi::HTTPClient {
 public:
  // The script must have at least one status, because Do indexes its last entry once the requests
  // outnumber it.
  explicit ScriptedHTTP(std::vector<int> script) : script_(std::move(script)) {}
  std::pair<std::shared_ptr<qvapi::Response>, qvapi::error> Do(const qvapi::Request& req) override {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.push_back(req);
    // The request was just added, so size() - 1 is its own index. With the script {409, 200}, the
    // first request gets 409 and the second and later ones get 200.
    int status = script_[std::min(seen_.size() - 1, script_.size() - 1)];
    if (status == 0) return {nullptr, qvapi::error::New("dial tcp: connection refused")};
    auto resp = std::make_shared<qvapi::Response>();
    resp->StatusCode = status;
    // Statuses other than 409 and 200 share one text, 404 included, so a test has to tell them
    // apart by StatusCode.
    resp->Status = std::to_string(status) + (status == 409 ? " Conflict" : status == 200 ? " OK" : " Bad Request");
    resp->Header.Add("Content-Type", "application/json");
    // The 200 body is a project, which lets a test check that the reply was decoded and not only
    // that the status was right.
    resp->Body = status == 200 ? R"({"key":"web","name":"Renamed"})" : R"({"message":"busy"})";
    return {resp, {}};
  }
  // Returns a copy made under the lock, so callers can walk through it while further requests are
  // recorded.
  std::vector<qvapi::Request> seen() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }

 private:
  std::mutex mu_;
  std::vector<int> script_;
  std::vector<qvapi::Request> seen_;
};

struct Recorded {
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<std::string> lines;
};

class ConflictRetry : public ::testing::Test {
 protected:
  // Both hooks capture `this`, so they must be removed in TearDown before the fixture is
  // destroyed.
  void SetUp() override {
    setRetrySleeper([this](std::chrono::milliseconds d) { rec_.pauses.push_back(d); });
    qvapi::setLogSink([this](const std::string& l) { rec_.lines.push_back(l); });
  }
  void TearDown() override {
    setRetrySleeper({});
    qvapi::setLogSink({});
  }
  // The base path is only text here: requests go to `http`, which opens no connection.
  std::shared_ptr<qvapi::APIClient> client(const std::shared_ptr<ScriptedHTTP>& http) {
    auto cfg = qvapi::NewConfiguration();
    cfg->BasePath = "https://service.test/api/v2";
    cfg->HTTPClient = http;
    return qvapi::NewAPIClient(cfg);
  }
  // The returned call refers to the client but owns a copy of the patch, so the client must
  // outlive it, while each repeat sends the same operations.
  UpdateCall renameProject(qvapi::APIClient& c) {
    std::vector<qvapi::PatchOperation> patch = {patchReplace("/name", "Renamed")};
    return [&c, patch]() -> UpdateResult {
      auto [project, resp, err] = c.ProjectsApi.PatchProject(nullptr, "web", patch);
      return {project, resp, err};
    };
  }
  Recorded rec_;
};

// The single 409 repeats for as long as it is asked: one first call and five repeats make six
// requests, with a pause before each repeat.
TEST_F(ConflictRetry, GivesUpAfterFiveRetries) {
  auto http = std::make_shared<ScriptedHTTP>(std::vector<int>{409});
  auto c = client(http);
  auto [reply, resp, err] = repeatUntilNoConflict(renameProject(*c), qvapi::Context::Background());
  EXPECT_EQ(http->seen().size(), 6u);
  ASSERT_EQ(rec_.pauses.size(), 5u);
  // The limits are the two ends of the draw, 200 + 0 and 200 + 299.
  for (auto p : rec_.pauses) {
    EXPECT_GE(p, 200ms);
    EXPECT_LE(p, 499ms);
  }
  EXPECT_EQ(rec_.lines, std::vector<std::string>(5, "[DEBUG] received a 409 conflict. retrying"));
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->StatusCode, 409);
  // After giving up, the caller still holds the last error with its reply body, so the message can
  // show why the service refused.
  EXPECT_EQ(handleQvapiErr(err).Error(), "409 Conflict: {\"message\":\"busy\"}");
  auto bodies = http->seen();
  for (const auto& r : bodies) EXPECT_EQ(*r.Body, *bodies[0].Body);  // the same patch every time
}

// The entries after the expected last request are there to show a repeat that should not happen:
// in "400 first", a second request would get the 200 and turn the error into a success.
TEST_F(ConflictRetry, StopsAtTheFirstOtherOutcome) {
  struct Case {
    const char* name;
    std::vector<int> script;
    size_t wantRequests;
    bool wantResponse;
    bool wantError;
  } cases[] = {
      {"409 then 200", {409, 200}, 2, true, false},
      {"400 first", {400, 200}, 1, true, true},
      {"404 first", {404}, 1, true, true},
      {"connection failure first", {0, 200}, 1, false, true},
      {"409 then connection failure", {409, 0, 200}, 2, false, true},
  };
  for (const auto& c : cases) {
    // The rows share one fixture, so the pauses and lines of the row before have to be dropped
    // first.
    rec_ = {};
    auto http = std::make_shared<ScriptedHTTP>(c.script);
    auto cl = client(http);
    auto [reply, resp, err] = repeatUntilNoConflict(renameProject(*cl), qvapi::Context::Background());
    EXPECT_EQ(http->seen().size(), c.wantRequests) << c.name;
    // A pause comes before each repeat and not after the last outcome, hence one less than the
    // requests. The log lines follow the same count.
    EXPECT_EQ(rec_.pauses.size(), c.wantRequests - 1) << c.name;
    EXPECT_EQ(rec_.lines.size(), c.wantRequests - 1) << c.name;
    EXPECT_EQ(resp != nullptr, c.wantResponse) << c.name;
    EXPECT_EQ(static_cast<bool>(err), c.wantError) << c.name;
    // Only a successful row has a decoded project worth casting.
    if (!c.wantError) {
      EXPECT_EQ(std::any_cast<qvapi::Project>(reply).Name, "Renamed") << c.name;
    }
    // With no reply there is no status text or body to render, so the transport's own text comes
    // through unchanged.
    if (!c.wantResponse) {
      EXPECT_EQ(handleQvapiErr(err).Error(), "dial tcp: connection refused") << c.name;
    }
  }
}

// Passes the typed result straight from the client. endedInConflict reads only `err` and `resp`,
// so any result type with these two members works; 409, 409, 200 takes three requests and two
// pauses.
TEST_F(ConflictRetry, WorksOnTheClientsOwnResults) {
  auto http = std::make_shared<ScriptedHTTP>(std::vector<int>{409, 409, 200});
  auto c = client(http);
  qvapi::PatchComment comment{"", {patchReplace("/name", "x")}};
  auto [flag, resp, err] = repeatUntilNoConflict(
      [&] { return c->FeatureFlagsApi.PatchFeatureFlag(nullptr, "web", "f", comment); }, qvapi::Context::Background());
  EXPECT_FALSE(err);
  EXPECT_EQ(http->seen().size(), 3u);
  EXPECT_EQ(rec_.pauses.size(), 2u);
}

// A create's 409 is looked at: gone (a parallel delete of the old object) creates again; found at
// every look until the pauses run out stands, and only then is there an object to import.
TEST_F(ConflictRetry, CreateLooksAtTheObjectItsConflictNames) {
  // POSTs and GETs use up one script in the order they are sent. In "going", the POST gets 409,
  // two looks get 200, the third gets 404, and the new POST gets 200. In the bounded row each 409
  // is followed by a 404, and the sixth look ends it because five pauses are spent, leaving six
  // POSTs and six GETs.
  struct Case {
    const char* name;
    std::vector<int> script;  // POST, then the looks and POSTs in turn
    std::vector<std::string> wantMethods;
    int wantStatus;
    // Stays Unread when the first POST succeeds, since no look is made then. After a successful
    // second POST it still tells what the last look saw, so Gone can go with a 200.
    SeenAfterConflict wantSeen;
  } cases[] = {
      {"created at once", {200}, {"POST"}, 200, SeenAfterConflict::Unread},
      {"gone at the first look: created again", {409, 404, 200}, {"POST", "GET", "POST"}, 200, SeenAfterConflict::Gone},
      {"going: gone at the third look",
       {409, 200, 200, 404, 200},
       {"POST", "GET", "GET", "GET", "POST"},
       200,
       SeenAfterConflict::Gone},
      {"there at six looks: the 409 stands",
       {409, 200},
       {"POST", "GET", "GET", "GET", "GET", "GET", "GET"},
       409,
       SeenAfterConflict::There},
      {"a failed look: the 409 stands, unread", {409, 400}, {"POST", "GET"}, 409, SeenAfterConflict::Unread},
      {"gone but still refused: bounded",
       {409, 404, 409, 404, 409, 404, 409, 404, 409, 404, 409, 404},
       {"POST", "GET", "POST", "GET", "POST", "GET", "POST", "GET", "POST", "GET", "POST", "GET"},
       409,
       SeenAfterConflict::Gone},
  };
  for (const auto& c : cases) {
    rec_ = {};
    auto http = std::make_shared<ScriptedHTTP>(c.script);
    auto cl = client(http);
    qvapi::ProjectBody body;
    body.Key = "web";
    auto [created, seen] =
        createUnlessThere([&] { return cl->ProjectsApi.PostProject(nullptr, body); },
                          [&] { return cl->ProjectsApi.GetProject(nullptr, "web"); }, qvapi::Context::Background());
    // Comparing the methods in order shows more than a count would: a look has to come between two
    // POSTs.
    std::vector<std::string> methods;
    for (const auto& r : http->seen()) methods.push_back(r.Method);
    EXPECT_EQ(methods, c.wantMethods) << c.name;
    // Stops the test here if there is no response, because the next lines dereference it.
    ASSERT_TRUE(created.resp) << c.name;
    EXPECT_EQ(created.resp->StatusCode, c.wantStatus) << c.name;
    EXPECT_EQ(seen, c.wantSeen) << c.name;
    // Feeds the outcome into the message as a resource would, to check that the two rules fit
    // together.
    const std::string hint = withImportHint("failed", seen, created.resp, "quorvel_project", "web");
    EXPECT_EQ(hint.find("terraform import") != std::string::npos, c.wantSeen == SeenAfterConflict::There) << c.name;
    // A row that saw the object gone but ended in 200 must not get this text, which is why the
    // status is part of the condition.
    EXPECT_EQ(hint.find("no read finds an object") != std::string::npos,
              c.wantStatus == 409 && c.wantSeen == SeenAfterConflict::Gone)
        << c.name;
  }
}

// The pause has no way to leave out the context that wakes it on Stop.
template <class... A>
constexpr bool kRepeatTakes = requires(A... a) {
  // Inside a requires expression the call is only checked for whether it compiles; nothing is sent
  // and nothing sleeps.
  repeatUntilNoConflict(a...);
};
template <class... A>
constexpr bool kSleepTakes = requires(A... a) {
  randomRetrySleep(a...);
};
using ConflictCall = UpdateResult (*)();
// Leaving out the context, or giving a null pointer or a pointer to one, must not compile,
// although the REST calls in these tests do accept nullptr in that place. An implicit conversion
// from a pointer to Context would break these lines.
static_assert(!kRepeatTakes<ConflictCall>);
static_assert(!kRepeatTakes<ConflictCall, std::nullptr_t>);
static_assert(!kRepeatTakes<ConflictCall, const qvapi::Context*>);
static_assert(kRepeatTakes<ConflictCall, const qvapi::Context&>);
static_assert(!kSleepTakes<>);
static_assert(kSleepTakes<const qvapi::Context&>);

// The host's Stop cancels the session's context: a conflict pause then ends at once, and the
// next attempt fails without waiting.
TEST(RetrySleep, CancelledContextEndsTheConflictPause) {
  auto [ctx, cancel] = qvapi::Context::Background().WithCancel();
  int calls = 0;
  auto start = std::chrono::steady_clock::now();
  // The first call cancels the context and answers 409, so the pause that follows returns at once.
  // The second call sees the cancellation and returns an error that is no conflict, which ends the
  // loop after two calls.
  UpdateResult r = repeatUntilNoConflict(
      [&, cancel = cancel]() -> UpdateResult {
        ++calls;
        if (ctx.Cancelled()) return {{}, nullptr, qvapi::error::New("PATCH /x: context canceled")};
        cancel();  // Stop arrives while the service answers 409
        auto resp = std::make_shared<qvapi::Response>();
        resp->StatusCode = 409;
        // Carries no error, so endedInConflict has to recognise the conflict by the response's
        // status.
        return {{}, resp, {}};
      },
      ctx);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(r.resp, nullptr);
  EXPECT_EQ(r.err.Error(), "PATCH /x: context canceled");
  EXPECT_LT(took, 200ms);  // shorter than any uncancelled pause
}

// Eight threads draw 200 values each, 1600 in all, from the one generator, so that its lock is
// contended.
TEST(RetrySleep, PausesComeFromOneSharedSource) {
  std::mutex mu;
  std::vector<int> draws;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        int v = randomRetryPauseMillis();
        // Taken after the draw, so this lock protects only the vector and the draws themselves can
        // still overlap.
        std::lock_guard<std::mutex> lock(mu);
        draws.push_back(v);
      }
    });
  // After the joins no thread writes to `draws`, so it is read below without the lock.
  for (auto& t : threads) t.join();
  ASSERT_EQ(draws.size(), 1600u);
  // The 300 possible values split at 350 into two halves of 150, so about 800 draws are expected
  // in each. Requiring more than 400 leaves a margin that chance will practically not use up, yet
  // it catches a source stuck in one half.
  int low = 0, high = 0;
  for (int v : draws) {
    EXPECT_GE(v, 200);
    EXPECT_LE(v, 499);
    low += v < 350;
    high += v >= 350;
  }
  EXPECT_GT(low, 400);
  EXPECT_GT(high, 400);

  auto start = std::chrono::steady_clock::now();
  randomRetrySleep(qvapi::Context::Background());  // no sleeper installed: really pauses
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

// The repeat reads the kind the REST client gave the error, not the status beside it.
TEST_F(ConflictRetry, RepeatsWhileTheErrorIsAConflict) {
  auto reply = [](int status) {
    auto r = std::make_shared<qvapi::Response>();
    r->StatusCode = status;
    return r;
  };
  // The rows set kind and status against each other: a conflict kind without a response is
  // repeated, while a 409 status with the kind Refused is not.
  struct Case {
    const char* name;
    UpdateResult first;
    int wantCalls;
  } cases[] = {
      {"a conflict", {{}, reply(409), qvapi::error::New("409", qvapi::ErrorKind::Conflict)}, 2},
      {"a conflict without a response", {{}, nullptr, qvapi::error::New("409", qvapi::ErrorKind::Conflict)}, 2},
      {"a 409 status, but refused", {{}, reply(409), qvapi::error::New("409", qvapi::ErrorKind::Refused)}, 1},
      {"a 404", {{}, reply(404), qvapi::error::New("404", qvapi::ErrorKind::NotFound)}, 1},
  };
  for (const auto& c : cases) {
    int calls = 0;
    // From the second call on, the result has neither error nor response, which is no conflict, so
    // a repeated row ends at exactly two calls.
    UpdateResult r = repeatUntilNoConflict([&]() -> UpdateResult { return ++calls == 1 ? c.first : UpdateResult{}; },
                                           qvapi::Context::Background());
    EXPECT_EQ(calls, c.wantCalls) << c.name;
    // A row that was not repeated hands back its first error; a repeated one hands back the later
    // result without an error.
    EXPECT_EQ(static_cast<bool>(r.err), c.wantCalls == 1) << c.name;
  }
}

// Rendering makes a new error out of a GenericSwaggerError, so its kind has to be carried over by
// hand; the gone and conflict checks would fail on a rendered error otherwise.
TEST(Helper, RenderingKeepsTheKind) {
  const auto notFound =
      qvapi::error(std::make_shared<qvapi::GenericSwaggerError>("{}", "404 Not Found"), qvapi::ErrorKind::NotFound);
  EXPECT_EQ(handleQvapiErr(notFound).kind(), qvapi::ErrorKind::NotFound);
  EXPECT_TRUE(isNotFound(handleQvapiErr(notFound)));
  EXPECT_FALSE(isConflict(handleQvapiErr(notFound)));
  // This error has no reply body and takes the path that returns it as it came.
  const auto cut = qvapi::error::New("cut short", qvapi::ErrorKind::Transport);
  EXPECT_EQ(handleQvapiErr(cut).kind(), qvapi::ErrorKind::Transport);
  EXPECT_FALSE(isNotFound(cut));
}

TEST(Helper, RendersErrors) {
  EXPECT_FALSE(handleQvapiErr(qvapi::error()));
  qvapi::error plain = qvapi::error::New("dial tcp: refused");
  EXPECT_EQ(handleQvapiErr(plain).Error(), "dial tcp: refused");
  // Fixes the status text, so that the rows below differ only in the body.
  auto rendered = [](const std::string& body) {
    return handleQvapiErr(qvapi::error(std::make_shared<qvapi::GenericSwaggerError>(body, "400 Bad Request"))).Error();
  };
  // An empty body still leaves the colon and the space after the status text.
  EXPECT_EQ(handleQvapiErr(qvapi::error(std::make_shared<qvapi::GenericSwaggerError>("", "404 Not Found"))).Error(),
            "404 Not Found: ");
  // The rendered error no longer holds the swagger type, so a second rendering cannot add the body
  // again.
  EXPECT_EQ(handleQvapiErr(qvapi::error(std::make_shared<qvapi::GenericSwaggerError>("", "404 Not Found")))
                .As<qvapi::GenericSwaggerError>(),
            nullptr);
  // Error bodies follow the rules of undecodable replies: short, string values masked, but the
  // service's own code and message stay readable.
  const std::string longMessage(5 << 20, 'm');
  // In the masking rows, `code` and `message` stay readable only as members of the outermost
  // object: a `message` inside `details` or inside a list is masked like other strings, while the
  // number 5 is left alone.
  struct Case {
    const char* name;
    // In the huge row, the 12 characters of {"message":" count towards the limit, so the limit
    // less 12 remains for the letters before the dots. In the last row, the two-byte character
    // would start inside the limit and end past it, so it is dropped whole. Escape and carriage
    // return become question marks, but the newline is kept.
    std::string body, want;
  } cases[] = {
      {"trimmed", " {\"code\":\"bad\"}\n", "400 Bad Request: {\"code\":\"bad\"}"},
      {"plain text", "boom", "400 Bad Request: boom"},
      {"values masked but code and message",
       R"({"code":"invalid_request","message":"key \"x\" is taken","details":{"message":"sdk-secret"},"echo":"sdk-123","n":5})",
       R"(400 Bad Request: {"code":"invalid_request","message":"key \"x\" is taken","details":{"message":"****"},"echo":"****","n":5})"},
      {"a message member inside a list is masked", R"([{"message":"sdk-1"}])",
       R"(400 Bad Request: [{"message":"****"}])"},
      {"a huge body is cut", "{\"message\":\"" + longMessage + "\"}",
       "400 Bad Request: {\"message\":\"" + std::string(qvapi::kMaxErrorBodyExcerpt - 12, 'm') + "..."},
      {"control characters of a hostile reply", "\x1b[31mred\x1b[0m\r\nnext line",
       "400 Bad Request: ?[31mred?[0m?\nnext line"},
      {"not cut inside a character", std::string(qvapi::kMaxErrorBodyExcerpt - 1, 'a') + "\xc3\xa9",
       "400 Bad Request: " + std::string(qvapi::kMaxErrorBodyExcerpt - 1, 'a') + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(rendered(c.body), c.want) << c.name;
}

// A reply that echoes what the request sent (the token, a webhook's secret, a destination's write
// key) in any field, or as an HTML page, shows none of it in the message.
TEST(Helper, ErrorTextsBlankTheCredentialsSent) {
  qvtest::RecordingServer service;
  // The webhook secret contains characters that JSON encoding can write in another form, so it may
  // come back in more than one spelling.
  const std::string token = "api-0123456789abcdef", secret = "whsec-s3cr3t/&<value>", writeKey = "wk-9f8e7d6c5b";
  // Runs the same rows for both values of the flag newClient takes, as the token has to be blanked
  // in either mode.
  for (bool oauth : {false, true}) {
    SCOPED_TRACE(oauth ? "oauth" : "access token");
    auto [client, err] = newClient(token, service.baseURL(), oauth);
    ASSERT_FALSE(err);
    // Puts the secret in twice, once raw and once as JSON text.
    const std::string echo = token + " " + secret + " " + writeKey + " " + qvapi::Any(secret).dump();
    // Uses `code` and `message`, the two members that rendering leaves readable. Masking by member
    // would therefore not hide the echo; it has to be blanked by its value.
    const std::string json = qvapi::Any{{"code", echo}, {"message", "bad key: " + echo}}.dump();
    auto postWebhook = [&] {
      qvapi::WebhookBody body;
      body.Url = "https://hooks.test/x";
      body.Secret = secret;
      return client->qv->WebhooksApi.PostWebhook(client->ctx, body).err;
    };
    // For the webhook's secret, `sent` lists only the part before the special characters, so a
    // leak is found however the rest of it was escaped.
    struct Case {
      const char* name;
      qvtest::CannedReply reply;
      std::vector<std::string> sent;  // the credentials the request carried
      std::function<qvapi::error()> call;
    } cases[] = {
        {"400 echoing the token",
         {400, json},
         {token},
         [&] { return client->qv->ProjectsApi.GetProject(client->ctx, "p").err; }},
        {"400 echoing a webhook's secret", {400, json}, {token, "whsec-s3cr3t"}, postWebhook},
        {"400 echoing a patched write key",
         {400, json},
         {token, "whsec-s3cr3t", writeKey},
         [&] {
           // One credential sits inside a generic tree and the other is a bare text operand, so
           // both shapes of a patch value are covered.
           std::vector<qvapi::PatchOperation> patch = {patchReplace("/config", qvapi::Any{{"writeKey", writeKey}}),
                                                       patchReplace("/secret", secret)};
           return client->qv->DataExportDestinationsApi.PatchDestination(client->ctx, "p", "e", "d", patch).err;
         }},
        {"an HTML 200",
         {200, "<html><body>token " + echo + "</body></html>", "text/html"},
         {token, "whsec-s3cr3t"},
         postWebhook},
    };
    for (const auto& c : cases) {
      // Queues one reply for the one request the row makes, so replies and rows stay in step.
      service.enqueue(c.reply);
      const std::string text = handleQvapiErr(c.call()).Error();
      // The mask must be present as well: a text that had merely lost the body would pass the
      // search for credentials below.
      EXPECT_NE(text.find("****"), std::string::npos) << c.name << ": " << text;
      for (const std::string& credential : c.sent)
        EXPECT_EQ(text.find(credential), std::string::npos) << c.name << ": " << text;
    }
  }
}

// 410 also means gone in HTTP, but the rule accepts 404 alone. The empty pointer stands for a call
// that got no reply.
TEST(Helper, NotFoundNeedsAResponse) {
  auto resp = std::make_shared<qvapi::Response>();
  resp->StatusCode = 404;
  EXPECT_TRUE(isStatusNotFound(resp));
  resp->StatusCode = 410;
  EXPECT_FALSE(isStatusNotFound(resp));
  EXPECT_FALSE(isStatusNotFound(std::shared_ptr<qvapi::Response>()));
}

TEST(Helper, PatchOperationsOnTheWire) {
  // Encodes one operation as the client would send it; the expected texts include the newline that
  // the encoder puts at the end and its escape for the less-than sign.
  auto wire = [](const qvapi::PatchOperation& op) {
    std::string out;
    EXPECT_FALSE(qvapi::encodeJson(op, out));
    return out;
  };
  // The rows go through the branches of patchValue: text, boolean, integer, float, list and wire
  // record. 7.9f must be written as 7.9; widened to double, it would show the digits of its binary
  // value. Members of a record that are not set are left out, so an empty fallthrough becomes {}.
  struct Case {
    qvapi::PatchOperation op;
    std::string want;
  } cases[] = {
      {patchRemove("/variations/2"), "{\"op\":\"remove\",\"path\":\"/variations/2\",\"value\":null}\n"},
      {patchReplace("/name", std::string("a<b")), "{\"op\":\"replace\",\"path\":\"/name\",\"value\":\"a\\u003cb\"}\n"},
      {patchReplace("/temporary", false), "{\"op\":\"replace\",\"path\":\"/temporary\",\"value\":false}\n"},
      {patchReplace("/defaultTtl", 5), "{\"op\":\"replace\",\"path\":\"/defaultTtl\",\"value\":5}\n"},
      {patchReplace("/defaultTtl", 7.9f), "{\"op\":\"replace\",\"path\":\"/defaultTtl\",\"value\":7.9}\n"},
      {patchReplace("/tags", std::vector<std::string>{}), "{\"op\":\"replace\",\"path\":\"/tags\",\"value\":[]}\n"},
      {patchReplace("/tags", std::vector<std::string>{"b", "a"}),
       "{\"op\":\"replace\",\"path\":\"/tags\",\"value\":[\"b\",\"a\"]}\n"},
      {patchAdd("/variations/3", qvapi::Variation{.Name = "v", .Value = 0.1}),
       "{\"op\":\"add\",\"path\":\"/variations/3\",\"value\":{\"name\":\"v\",\"value\":0.1}}\n"},
      {patchReplace("/environments/prod/fallthrough", qvapi::ModelFallthrough{}),
       "{\"op\":\"replace\",\"path\":\"/environments/prod/fallthrough\",\"value\":{}}\n"},
      {patchReplace("/ttl", qvapi::Environment{.DefaultTtl = 7.9f}),
       "{\"op\":\"replace\",\"path\":\"/ttl\",\"value\":{\"defaultTtl\":7.9}}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(wire(c.op), c.want);
}

TEST(Helper, DropUnchangedKeepsChangedReplacesAddsAndRemovesInOrder) {
  const std::vector<qvapi::PatchOperation> prior = {
      patchReplace("/name", "a"), patchReplace("/tags", std::vector<std::string>{"x"}),
      patchReplace("/variations/0/value", 1), patchReplace("/variations/1/value", 2)};
  // Of these six only the replace of /name equals the stored one in both path and value, so five
  // remain, in their first order.
  const std::vector<qvapi::PatchOperation> planned = {
      patchRemove("/variations/1"),  // a removal stays, even where a replace of its path was stored
      patchReplace("/name", "a"),
      patchReplace("/tags", std::vector<std::string>{"x", "y"}),
      patchReplace("/variations/0/value", 1.5),  // same path, other value
      patchReplace("/description", ""),          // nothing stored to compare with
      patchAdd("/variations/2", 3)};
  std::vector<std::string> kept;
  for (const auto& op : dropUnchanged(planned, prior)) kept.push_back(op.Op + " " + op.Path);
  EXPECT_EQ(kept, (std::vector<std::string>{"remove /variations/1", "replace /tags", "replace /variations/0/value",
                                            "replace /description", "add /variations/2"}));
  // An unchanged configuration leaves nothing to send.
  EXPECT_TRUE(dropUnchanged(prior, prior).empty());
}

TEST(Helper, StringSliceToInterfaceSlice) {
  EXPECT_TRUE(stringSliceToInterfaceSlice({}).empty());
  auto out = stringSliceToInterfaceSlice({"b", "a"});
  ASSERT_EQ(out.size(), 2u);
  // The cast throws unless the element holds exactly a std::string, so this checks the stored type
  // along with the text.
  EXPECT_EQ(std::any_cast<std::string>(out[0]), "b");
  EXPECT_EQ(std::any_cast<std::string>(out[1]), "a");
}

// The shared delete and create rules: only a 404 on delete is success (with a warning), only a
// 409 on create names the import command.
TEST(Helper, DeleteGoneAndImportHintOnlyForTheirStatus) {
  std::vector<std::string> lines;
  qvapi::setLogSink([&](const std::string& l) { lines.push_back(l); });
  auto reply = [](int status) {
    auto r = std::make_shared<qvapi::Response>();
    r->StatusCode = status;
    return r;
  };
  const plugin::SchemaMap schema{{"id", plugin::Schema{.type = plugin::ValueType::String, .computed = true}}};
  // Null values are enough here, because deleteGone uses the resource data only to add its
  // warning.
  plugin::ResourceData d(&schema, plugin::Value::null(), plugin::Value::null());
  EXPECT_TRUE(deleteGone(d, reply(404), "project \"shop\""));
  // A missing reply belongs to this list too: it does not show that the object is gone. None of
  // these may add a log line or a diagnostic, which the counts below confirm.
  for (const auto& other : {reply(200), reply(204), reply(409), reply(500), std::shared_ptr<qvapi::Response>()})
    EXPECT_FALSE(deleteGone(d, other, "project \"shop\""));
  // The sink refers to the local `lines`, so it is removed before that vector goes out of scope.
  qvapi::setLogSink({});
  EXPECT_EQ(lines, std::vector<std::string>{
                       "[WARN] project \"shop\" was already gone when deleting it (404), removing from state"});
  // The host shows the same as a warning, once.
  ASSERT_EQ(d.diagnostics().size(), 1u);
  EXPECT_EQ(d.diagnostics()[0].severity, plugin::Diagnostic::Severity::Warning);
  EXPECT_EQ(d.diagnostics()[0].summary, "project \"shop\" was already gone when deleting it");

  const std::string hinted = withImportHint("failed", reply(409), "quorvel_environment", "shop/prod");
  // A result of 0 from rfind with start 0 means the text begins with this prefix, so the caller's
  // own message stays in front.
  EXPECT_EQ(hinted.rfind("failed\n\nThe object already exists on the service", 0), 0u) << hinted;
  EXPECT_NE(hinted.find("import it with the ID \"shop/prod\":\n  terraform import quorvel_environment.<name> "
                        "'shop/prod'\n"),
            std::string::npos)
      << hinted;
  // Other statuses and a missing reply must give the message back exactly, without even a trailing
  // blank line.
  for (const auto& other : {reply(400), reply(404), reply(500), std::shared_ptr<qvapi::Response>()})
    EXPECT_EQ(withImportHint("failed", other, "quorvel_environment", "shop/prod"), "failed");
}

}  // namespace
}  // namespace quorvel
