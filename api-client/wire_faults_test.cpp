// The transport against faults of the wire: dropped connections, replies cut short, silence,
// cancellation, status lines without reason phrases, and redirects.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/raw_server.h"
#include "tests/support/recording_client.h"

namespace qvapi {
namespace {

using namespace std::chrono_literals;
using qvtest::RawServer;
using qvtest::RecordingServer;

std::shared_ptr<APIClient> clientAt(const std::string& baseURL, RetryPolicy policy = {}, Timeouts timeouts = {}) {
  auto cfg = NewConfiguration();
  cfg->BasePath = baseURL + "/api/v2";
  cfg->AddDefaultHeader("QV-API-Version", "20160426");
  cfg->HTTPClient = std::make_shared<HTTPClient>(std::move(policy), timeouts);
  return NewAPIClient(cfg);
}

RetryPolicy noRealPauses() {
  RetryPolicy p;
  p.Sleep = [](std::chrono::milliseconds) {};
  return p;
}

// libcurl resends a request by itself when a reused connection turns out dead; for a write the
// service may already have applied it, so a write must fail instead, and only a GET comes back.
TEST(WireFaults, WritesWhoseConnectionDropsAreNeverSentTwice) {
  struct Case {
    const char* method;
    std::function<std::pair<std::shared_ptr<Response>, error>(APIClient&)> call;
  } cases[] = {
      {"POST",
       [](APIClient& c) {
         auto r = c.ProjectsApi.PostProject(nullptr, ProjectBody{.Name = "n", .Key = "k"});
         return std::pair{r.resp, r.err};
       }},
      {"PATCH",
       [](APIClient& c) {
         auto r = c.ProjectsApi.PatchProject(nullptr, "k", std::vector<PatchOperation>{{"replace", "/name", "x"}});
         return std::pair{r.resp, r.err};
       }},
  };
  for (const auto& c : cases) {
    RawServer server;
    auto client = clientAt(server.baseURL(), noRealPauses());
    ASSERT_FALSE(client->ProjectsApi.GetProject(nullptr, "k").err) << c.method;  // leaves a pooled connection
    server.enqueue(RawServer::drop());
    auto [resp, err] = c.call(*client);
    EXPECT_EQ(resp, nullptr) << c.method;
    EXPECT_TRUE(err) << c.method;
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u) << c.method << ": " << err.Error();
    EXPECT_EQ(seen[1].method, c.method);
    EXPECT_NE(err.Error().find(std::string(c.method) + " http://127.0.0.1:"), std::string::npos) << err.Error();
  }

  RawServer server;
  auto client = clientAt(server.baseURL(), noRealPauses());
  ASSERT_FALSE(client->ProjectsApi.GetProject(nullptr, "k").err);
  server.enqueue(RawServer::drop());
  server.enqueue(RawServer::reply(RawServer::ok(R"({"key":"k"})")));
  auto [p, resp, err] = client->ProjectsApi.GetProject(nullptr, "k");
  EXPECT_FALSE(err) << err.Error();
  EXPECT_EQ(p.Key, "k");
  EXPECT_EQ(server.requests().size(), 3u);  // a GET is sent again

  // So is a DELETE: it is idempotent (a repeat that finds the object gone gets 404, which the
  // resources take as deleted).
  RawServer again;
  auto deleting = clientAt(again.baseURL(), noRealPauses());
  ASSERT_FALSE(deleting->ProjectsApi.GetProject(nullptr, "k").err);
  again.enqueue(RawServer::drop());
  again.enqueue(RawServer::reply("HTTP/1.1 204 No Content\r\n\r\n"));
  auto gone = deleting->ProjectsApi.DeleteProject(nullptr, "k");
  EXPECT_FALSE(gone.err) << gone.err.Error();
  auto seen = again.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].method, "DELETE");
}

// A write without a body (there is nothing to refuse a resend with) takes a connection of its
// own and closes it after the reply, or hundreds of them would stay open and idle; DELETEs
// ride on the pooled connections, so a destroy of hundreds opens no more than its parallelism.
TEST(WireFaults, ABodilessWriteClosesItsOwnConnection) {
  RawServer server;
  auto client = clientAt(server.baseURL(), noRealPauses());
  ASSERT_FALSE(client->ProjectsApi.GetProject(nullptr, "k").err);
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(client->ProjectsApi.DeleteProject(nullptr, "k").err);
  HTTPClient http(noRealPauses());
  for (int i = 0; i < 2; ++i) {
    Request bodiless{.Method = "POST", .URL = server.baseURL() + "/api/v2/projects/k/reset"};
    ASSERT_FALSE(http.Do(bodiless).second);
  }
  for (int i = 0; i < 100 && server.openConnections() > 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.openConnections(), 1);  // the pooled one, kept for reuse
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 6u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(seen[i].connection, 1) << seen[i].method;
  EXPECT_EQ(seen[4].connection, 2);  // each bodiless POST on its own connection
  EXPECT_EQ(seen[5].connection, 3);
  ASSERT_FALSE(client->ProjectsApi.GetProject(nullptr, "k").err);
  EXPECT_EQ(server.requests().back().connection, 1);
}

// HTTP_PROXY (libcurl itself reads only the lower-case name for http) sends requests through the
// proxy in absolute form; the service's name is never resolved here.
TEST(WireFaults, ProxyFromTheEnvironment) {
  RawServer proxy;
  unsetenv("http_proxy");
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  setenv("HTTP_PROXY", proxy.baseURL().c_str(), 1);
  proxy.enqueue(RawServer::reply(RawServer::ok(R"({"key":"k"})")));
  auto client = clientAt("http://quorvel.invalid", noRealPauses());
  auto [p, resp, err] = client->ProjectsApi.GetProject(nullptr, "k");
  unsetenv("HTTP_PROXY");
  EXPECT_FALSE(err) << err.Error();
  EXPECT_EQ(p.Key, "k");
  auto seen = proxy.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "http://quorvel.invalid/api/v2/projects/k");
}

TEST(WireFaults, WriteOnReusedConnectionSaysItWasNotResent) {
  RawServer server;
  auto client = clientAt(server.baseURL(), noRealPauses());
  ASSERT_FALSE(client->ProjectsApi.GetProject(nullptr, "k").err);
  server.enqueue(RawServer::drop());
  auto r = client->ProjectsApi.PatchProject(nullptr, "k", std::vector<PatchOperation>{{"replace", "/name", "x"}});
  EXPECT_NE(r.err.Error().find("the connection closed before any reply; a PATCH is not sent again"), std::string::npos)
      << r.err.Error();
}

// A reply cut short still tells the caller its status and headers, with the read error.
TEST(WireFaults, TruncatedReplyKeepsStatusAndHeaders) {
  const std::string head404 =
      "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 200\r\nX-Request-Id: r-1\r\n\r\n";
  RetryPolicy once = noRealPauses();
  once.MaxTransportFailureWait = 0ms;
  for (bool get : {true, false}) {
    RawServer server;
    auto client = clientAt(server.baseURL(), once);
    server.enqueue(RawServer::replyAndClose(head404 + R"({"code":"not_fo)"));
    std::shared_ptr<Response> resp;
    error err;
    if (get) {
      auto r = client->ProjectsApi.GetProject(nullptr, "gone");
      resp = r.resp;
      err = r.err;
    } else {
      auto r = client->ProjectsApi.DeleteProject(nullptr, "gone");
      resp = r.resp;
      err = r.err;
    }
    ASSERT_TRUE(resp) << get;
    EXPECT_EQ(resp->StatusCode, 404);
    EXPECT_EQ(resp->Header.Get("X-Request-Id"), "r-1");
    EXPECT_EQ(resp->Body, R"({"code":"not_fo)");
    ASSERT_TRUE(err);
    EXPECT_NE(err.Error().find("reading the 404 Not Found reply:"), std::string::npos) << err.Error();
  }
}

TEST(WireFaults, ReasonPhraseFromTheStatusLineElseFromTheTable) {
  struct Case {
    std::string statusLine, wantStatus;
  } cases[] = {
      {"HTTP/1.1 500 Internal Server Error", "500 Internal Server Error"},
      {"HTTP/1.1 500", "500 Internal Server Error"},
      {"HTTP/1.1 410", "410 Gone"},
      {"HTTP/1.1 422 ", "422 Unprocessable Entity"},
      {"HTTP/1.1 451", "451 Unavailable For Legal Reasons"},
      {"HTTP/1.1 400 Key Already Taken", "400 Key Already Taken"},
      {"HTTP/1.1 599", "599"},
  };
  RawServer server;
  auto client = clientAt(server.baseURL(), noRealPauses());
  for (const auto& c : cases) {
    server.enqueue(RawServer::reply(c.statusLine + "\r\nContent-Length: 0\r\n\r\n"));
    auto [resp, err] = client->ProjectsApi.DeleteProject(nullptr, "p");
    ASSERT_TRUE(resp) << c.statusLine;
    EXPECT_EQ(resp->Status, c.wantStatus);
    EXPECT_EQ(err.Error(), c.wantStatus);
  }
}

// Silence for the stall timeout ends an exchange with a clear error; a GET is then retried.
TEST(WireFaults, StalledRepliesEndWithAClearError) {
  Timeouts quick{.Connect = 5s, .Stall = 1500ms};
  RawServer server;
  auto client = clientAt(server.baseURL(), noRealPauses(), quick);
  server.enqueue(RawServer::stallAfter(""));
  auto post = client->ProjectsApi.PostProject(nullptr, ProjectBody{.Name = "n", .Key = "k"});
  EXPECT_EQ(post.resp, nullptr);
  EXPECT_NE(post.err.Error().find("POST http://127.0.0.1:"), std::string::npos) << post.err.Error();
  EXPECT_NE(post.err.Error().find(": no data from the service for 1.5s"), std::string::npos) << post.err.Error();
  EXPECT_EQ(server.requests().size(), 1u);

  server.enqueue(
      RawServer::stallAfter("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n{\"ke"));
  server.enqueue(RawServer::reply(RawServer::ok(R"({"key":"k"})")));
  auto [p, resp, err] = client->ProjectsApi.GetProject(nullptr, "k");
  EXPECT_FALSE(err) << err.Error();
  EXPECT_EQ(p.Key, "k");
  EXPECT_EQ(server.requests().size(), 3u);
}

// A reply dripped a byte at a time never trips the stall timeout; the deadline of the request
// ends it, and a GET is then retried (a write is not: it may have been applied).
TEST(WireFaults, TheDeadlineEndsADrippingReply) {
  Timeouts quick{.Connect = 5s, .Stall = 1500ms, .Deadline = 1200ms};
  RawServer server;
  auto client = clientAt(server.baseURL(), noRealPauses(), quick);
  const std::string slow = RawServer::ok(std::string(R"({"key":"k","name":")") + std::string(200, 'n') + "\"}");
  server.enqueue(RawServer::dripped(slow, 50ms));
  server.enqueue(RawServer::reply(RawServer::ok(R"({"key":"k"})")));
  const auto started = std::chrono::steady_clock::now();
  auto [p, resp, err] = client->ProjectsApi.GetProject(nullptr, "k");
  EXPECT_FALSE(err) << err.Error();
  EXPECT_EQ(p.Key, "k");
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  server.enqueue(RawServer::dripped(slow, 50ms));
  auto post = client->ProjectsApi.PostProject(nullptr, ProjectBody{.Name = "n", .Key = "k"});
  EXPECT_NE(post.err.Error().find(": reading the 200 OK reply: no complete reply within 1.2s, the deadline of one "
                                  "request"),
            std::string::npos)
      << post.err.Error();
  EXPECT_EQ(server.requests().size(), 3u);
}

// A listener whose backlog is full never completes a handshake: the connect timeout ends it.
TEST(WireFaults, ConnectTimeoutEndsAHandshakeThatNeverCompletes) {
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(lfd, 0), 0);
  socklen_t len = sizeof a;
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {  // never accepted: they fill the backlog
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(100ms);
  RetryPolicy once = noRealPauses();
  once.MaxTransportFailureWait = 0ms;
  auto client = clientAt("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), once, Timeouts{.Connect = 300ms});
  auto r = client->ProjectsApi.GetProject(nullptr, "p");
  EXPECT_EQ(r.resp, nullptr);
  EXPECT_NE(r.err.Error().find("/api/v2/projects/p: no connection within 0.3s ("), std::string::npos) << r.err.Error();
  for (int fd : fillers) ::close(fd);
  ::close(lfd);
}

// Cancelling the context (the host's Stop) from another thread: what has sent nothing ends at
// once (a read, a wait before a retry); a write already on its way gets its reply, within the
// stall timeout, so that the caller can record what the service did.
TEST(WireFaults, CancellingTheContext) {
  struct Case {
    const char* name;
    bool write;
    RawServer::Action action;
    bool wantSuccess;
    std::string wantError;
    std::chrono::milliseconds atMost;
  } cases[] = {
      {"a read whose reply never comes ends at once", false, RawServer::stallAfter(""), false,
       "/api/v2/projects/k: context canceled", 5s},
      {"a write whose reply comes late gets it", true,
       RawServer::replyAfter(1500ms, RawServer::ok(R"({"key":"k","name":"n"})")), true, "", 10s},
      {"a write whose reply never comes ends after the stall timeout", true, RawServer::stallAfter(""), false,
       "/api/v2/projects: no data from the service for 2s; the POST may or may not have been applied", 10s},
  };
  for (const auto& c : cases) {
    RawServer server;
    auto client = clientAt(server.baseURL(), {}, Timeouts{.Connect = 5s, .Stall = 2s});
    server.enqueue(c.action);
    auto [ctx, cancel] = qvtest::tokenContext("k").WithCancel();
    std::thread stopper([cancel = cancel] {
      std::this_thread::sleep_for(300ms);
      cancel();
    });
    auto start = std::chrono::steady_clock::now();
    std::pair<std::shared_ptr<Response>, error> got;
    if (c.write) {
      auto r = client->ProjectsApi.PostProject(ctx, ProjectBody{.Name = "n", .Key = "k"});
      got = {r.resp, r.err};
    } else {
      auto r = client->ProjectsApi.GetProject(ctx, "k");
      got = {r.resp, r.err};
    }
    auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_LT(took, c.atMost) << c.name;
    if (c.wantSuccess) {
      EXPECT_FALSE(got.second) << c.name << ": " << got.second.Error();
      ASSERT_TRUE(got.first) << c.name;
      EXPECT_EQ(got.first->StatusCode, 200) << c.name;
    } else {
      EXPECT_EQ(got.first, nullptr) << c.name;
      EXPECT_NE(got.second.Error().find(c.wantError), std::string::npos) << c.name << ": " << got.second.Error();
    }
    EXPECT_EQ(server.requests().size(), 1u) << c.name;
    // Nothing new goes out once the context is cancelled.
    auto after = client->ProjectsApi.PostProject(ctx, ProjectBody{.Name = "n", .Key = "k"});
    EXPECT_NE(after.err.Error().find("context canceled"), std::string::npos) << c.name;
    EXPECT_EQ(after.err.Error().find("may or may not"), std::string::npos) << c.name << ": " << after.err.Error();
    EXPECT_EQ(server.requests().size(), 1u) << c.name;
  }

  // A wait before a retry has sent nothing either: it ends at once, for a write too.
  RecordingServer busy;
  busy.setDefault({429, "", "", {{"Retry-After", "120"}}});
  auto client = clientAt(busy.baseURL());
  auto [ctx, cancel] = qvtest::tokenContext("k").WithCancel();
  std::thread stopper([cancel = cancel] {
    std::this_thread::sleep_for(300ms);
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto r = client->ProjectsApi.PostProject(ctx, ProjectBody{.Name = "n", .Key = "k"});
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_NE(r.err.Error().find(": context canceled while waiting to retry (429 Too Many Requests)"), std::string::npos)
      << r.err.Error();
  EXPECT_EQ(busy.requests().size(), 1u);
}

// A write that went out and got no reply may have been applied: every such error says so, for
// every method; a failure before anything was sent does not.
TEST(WireFaults, AWriteWithoutReplyMayOrMayNotHaveBeenApplied) {
  Timeouts quick{.Connect = 5s, .Stall = 1500ms};
  RetryPolicy once = noRealPauses();
  once.MaxTransportFailureWait = 0ms;
  using Call = std::function<error(APIClient&)>;
  const std::pair<const char*, Call> methods[] = {
      {"POST",
       [](APIClient& c) { return c.ProjectsApi.PostProject(nullptr, ProjectBody{.Name = "n", .Key = "k"}).err; }},
      {"PATCH",
       [](APIClient& c) {
         return c.ProjectsApi.PatchProject(nullptr, "k", std::vector<PatchOperation>{{"replace", "/name", "x"}}).err;
       }},
      {"DELETE", [](APIClient& c) { return c.ProjectsApi.DeleteProject(nullptr, "k").err; }},
  };
  for (const auto& [method, call] : methods) {
    for (bool stall : {true, false}) {
      RawServer server;
      auto client = clientAt(server.baseURL(), once, quick);
      server.enqueue(stall ? RawServer::stallAfter("") : RawServer::drop());
      if (!stall) server.enqueue(RawServer::drop());  // a DELETE may be sent again
      std::string err = call(*client).Error();
      EXPECT_NE(err.find(std::string("; the ") + method + " may or may not have been applied"), std::string::npos)
          << method << " stall=" << stall << ": " << err;
      if (stall) {
        EXPECT_NE(err.find("no data from the service for 1.5s"), std::string::npos) << err;
      }
    }
  }
  // Nothing was sent: no connection.
  auto nowhere = clientAt("http://127.0.0.1:1", once, quick);
  std::string err = nowhere->ProjectsApi.PostProject(nullptr, ProjectBody{.Name = "n", .Key = "k"}).err.Error();
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(err.find("may or may not"), std::string::npos) << err;
}

// A reply body is never read past kMaxReplyBytes: the exchange ends there with a clear error,
// while the service would go on sending.
TEST(WireFaults, RepliesAreBounded) {
  for (bool get : {true, false}) {
    RawServer server;
    RetryPolicy once = noRealPauses();
    once.MaxTransportFailureWait = 0ms;
    auto client = clientAt(server.baseURL(), once, Timeouts{.Connect = 5s, .Stall = 30s});
    server.enqueue(RawServer::endlessAfter(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n"));
    auto start = std::chrono::steady_clock::now();
    std::pair<std::shared_ptr<Response>, error> got;
    if (get) {
      auto r = client->ProjectsApi.GetProject(nullptr, "k");
      got = {r.resp, r.err};
    } else {
      auto r = client->ProjectsApi.PostProject(nullptr, ProjectBody{.Name = "n", .Key = "k"});
      got = {r.resp, r.err};
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_NE(got.second.Error().find("reading the 200 OK reply: the reply body is larger than 16 MiB, the most a "
                                      "reply may hold; refused"),
              std::string::npos)
        << got.second.Error();
    ASSERT_TRUE(got.first);
    EXPECT_TRUE(got.first->Body.empty());
    EXPECT_EQ(server.requests().size(), 1u);  // not retried: the next reply would be as large
    EXPECT_LT(server.endlessBytesSent(), size_t{64} << 20);
  }
  // Just below the limit is read whole.
  RecordingServer server;
  std::string big = R"({"key":"k","name":")" + std::string(kMaxReplyBytes - 64, 'n') + R"("})";
  server.setDefault({200, big});
  auto client = clientAt(server.baseURL(), noRealPauses());
  auto [p, resp, err] = client->ProjectsApi.GetProject(nullptr, "k");
  EXPECT_FALSE(err) << err.Error().substr(0, 200);
  EXPECT_EQ(p.Name.size(), kMaxReplyBytes - 64);
}

// ---- redirects ----

Request requestTo(const std::string& method, const std::string& url, bool body) {
  Request r;
  r.Method = method;
  r.URL = url;
  r.Header.Add("Authorization", "secret-token");
  r.Header.Add("Content-Type", "application/json");
  if (body) r.Body = R"([{"op":"replace"}])";
  r.Host = "api.example";
  return r;
}

Response redirectReply(int status, const std::string& location) {
  Response r;
  r.StatusCode = status;
  r.Status = std::to_string(status);
  r.Header.Add("Location", location);
  return r;
}

TEST(Redirects, Rules) {
  struct Case {
    const char* name;
    std::string method, from;
    int status;
    std::string location;
    std::string wantError;  // part of it; empty: followed
    std::string wantMethod, wantURL;
    bool wantBody, wantCredentials;
  } cases[] = {
      {"https to http", "GET", "https://a.test/api/v2/p", 302, "http://a.test/api/v2/p", "redirects from https to http",
       "", "", false, false},
      {"https to http elsewhere", "GET", "https://a.test/x", 301, "http://b.test/x", "redirects from https to http", "",
       "", false, false},
      {"unsupported scheme", "GET", "https://a.test/x", 302, "ftp://a.test/x", "unsupported scheme", "", "", false,
       false},
      {"303 turns a PATCH into a GET", "PATCH", "https://a.test/api/v2/p", 303, "/api/v2/p", "", "GET",
       "https://a.test/api/v2/p", false, true},
      {"301 turns a POST into a GET", "POST", "https://a.test/api/v2/p", 301, "q", "", "GET", "https://a.test/api/v2/q",
       false, true},
      {"302 turns a DELETE into a GET", "DELETE", "https://a.test/x", 302, "https://a.test/y", "", "GET",
       "https://a.test/y", false, true},
      {"307 keeps a PATCH and its body", "PATCH", "https://a.test/api/v2/p", 307, "/api/v2/p2", "", "PATCH",
       "https://a.test/api/v2/p2", true, true},
      {"308 keeps a POST within the origin", "POST", "https://a.test/x", 308, "https://A.TEST:443/y", "", "POST",
       "https://A.TEST:443/y", true, true},
      {"307 PATCH to another host", "PATCH", "https://a.test/x", 307, "https://b.test/x", "redirects to another origin",
       "", "", false, false},
      {"308 POST to another port", "POST", "https://a.test/x", 308, "https://a.test:8443/x",
       "redirects to another origin", "", "", false, false},
      {"307 GET to another host", "GET", "https://a.test/x", 307, "https://b.test/x", "", "GET", "https://b.test/x",
       false, false},
      {"302 GET to another host", "GET", "https://a.test/x", 302, "https://b.test/x", "", "GET", "https://b.test/x",
       false, false},
      {"302 POST to another host", "POST", "https://a.test/x", 302, "https://b.test/x", "", "GET", "https://b.test/x",
       false, false},
      {"http to https", "GET", "http://a.test/x", 301, "https://a.test/x", "", "GET", "https://a.test/x", false, false},
  };
  for (const auto& c : cases) {
    Request from = requestTo(c.method, c.from, c.method != "GET" && c.method != "DELETE");
    auto [to, err] = redirectTarget(from, redirectReply(c.status, c.location));
    if (!c.wantError.empty()) {
      EXPECT_NE(err.Error().find(c.wantError), std::string::npos) << c.name << ": " << err.Error();
      continue;
    }
    ASSERT_FALSE(err) << c.name << ": " << err.Error();
    EXPECT_EQ(to.Method, c.wantMethod) << c.name;
    EXPECT_EQ(to.URL, c.wantURL) << c.name;
    EXPECT_EQ(to.Body.has_value(), c.wantBody) << c.name;
    EXPECT_EQ(to.Header.Has("Content-Type"), c.wantBody || c.status >= 307 || c.method == "GET") << c.name;
    EXPECT_EQ(to.Header.Has("Authorization"), c.wantCredentials) << c.name;
    EXPECT_EQ(!to.Host.empty(), c.wantCredentials) << c.name;
  }
}

TEST(Redirects, OverTheWire) {
  RecordingServer a, b;
  auto client = qvtest::clientFor(a);
  auto ctx = qvtest::tokenContext("secret-token");
  const std::string project = R"({"key":"web","name":"Web"})";

  // 303 after a PATCH: the object is read with a GET without body.
  a.enqueue({303, "", "", {{"Location", "/api/v2/projects/web"}}});
  a.enqueue({200, project});
  auto patched = client->ProjectsApi.PatchProject(ctx, "web", std::vector<PatchOperation>{{"replace", "/name", "Web"}});
  EXPECT_FALSE(patched.err) << patched.err.Error();
  EXPECT_EQ(patched.value.Key, "web");
  auto seen = a.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].body, "");
  EXPECT_EQ(seen[1].values("Authorization"), std::vector<std::string>{"secret-token"});

  // 307 within the origin: the same PATCH with the same body.
  a.clear();
  a.enqueue({307, "", "", {{"Location", "/api/v2/projects/web2"}}});
  a.enqueue({200, project});
  EXPECT_FALSE(
      client->ProjectsApi.PatchProject(ctx, "web", std::vector<PatchOperation>{{"replace", "/name", "Web"}}).err);
  seen = a.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "PATCH");
  EXPECT_EQ(seen[1].target, "/api/v2/projects/web2");
  EXPECT_EQ(seen[1].body, seen[0].body);

  // 307 to another origin: not followed, and nothing reaches it.
  a.clear();
  a.enqueue({307, "", "", {{"Location", b.baseURL() + "/api/v2/projects/web"}}});
  auto away = client->ProjectsApi.PatchProject(ctx, "web", std::vector<PatchOperation>{});
  EXPECT_NE(away.err.Error().find("redirects to another origin"), std::string::npos) << away.err.Error();
  ASSERT_TRUE(away.resp);
  EXPECT_EQ(away.resp->StatusCode, 307);
  EXPECT_TRUE(b.requests().empty());

  // A GET followed to another origin leaves the credentials behind.
  a.clear();
  a.enqueue({302, "", "", {{"Location", b.baseURL() + "/api/v2/projects/web"}}});
  b.enqueue({200, project});
  auto read = client->ProjectsApi.GetProject(ctx, "web");
  EXPECT_FALSE(read.err) << read.err.Error();
  EXPECT_EQ(read.value.Key, "web");
  ASSERT_EQ(b.requests().size(), 1u);
  EXPECT_TRUE(b.requests()[0].values("Authorization").empty());
  EXPECT_EQ(b.requests()[0].values("QV-API-Version"), std::vector<std::string>{"20160426"});

  // A loop ends after ten hops.
  a.clear();
  a.setDefault({302, "", "", {{"Location", "/api/v2/projects/web"}}});
  auto loop = client->ProjectsApi.GetProject(ctx, "web");
  EXPECT_NE(loop.err.Error().find("stopped after 10 redirects"), std::string::npos) << loop.err.Error();
  EXPECT_EQ(a.requests().size(), 11u);
}

}  // namespace
}  // namespace qvapi
