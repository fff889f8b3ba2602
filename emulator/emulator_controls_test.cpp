// Authentication, bad input, the test controls (request log, faults, state, connections)
// and the binary's start-up line and clean stop.
#include "emulator/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>

namespace emulator::testing {
namespace {

// Sends one request to a control path and returns what came back as {"status", "body"}, without
// body when the reply is empty, as after a 204. With no reply the result has only "transport", so
// a status comparison fails with a readable text instead of dereferencing nothing. A method other
// than GET, POST and PUT is sent as DELETE, and b is used by POST and PUT alone.
Json control(httplib::Client& c, const char* method, const std::string& path, const Json& b = Json()) {
  httplib::Result r = std::string(method) == "GET"    ? c.Get(path.c_str())
                      : std::string(method) == "POST" ? c.Post(path.c_str(), b.dump(), "application/json")
                      : std::string(method) == "PUT"  ? c.Put(path.c_str(), b.dump(), "application/json")
                                                      : c.Delete(path.c_str());
  if (!r) return Json{{"transport", httplib::to_string(r.error())}};
  return r->body.empty() ? Json{{"status", r->status}} : Json{{"status", r->status}, {"body", Json::parse(r->body)}};
}

TEST(Auth, OnlyTheTokenOrBearerOAuthTokenIsAccepted) {
  Running emu;
  struct Case {
    const char* authorization;
    int status;
  };
  // nullptr sends no Authorization header, the empty string sends an empty one. The API token is
  // accepted bare and the OAuth token only after Bearer; the refused values swap the two forms,
  // shorten or lengthen the token, or write bearer in lower case.
  const std::vector<Case> cases = {
      {nullptr, 401},
      {kToken, 200},
      {"Bearer oauth-token-456", 200},
      {"Bearer api-token-123", 401},
      {"oauth-token-456", 401},
      {"api-token-12", 401},
      {"xapi-token-123", 401},
      {"bearer oauth-token-456", 401},
      {"", 401},
  };
  for (const auto& tc : cases) {
    auto c = emu.bare();
    httplib::Headers h = {{"QV-API-Version", "20160426"}};
    if (tc.authorization) h.emplace("Authorization", tc.authorization);
    auto r = c.Get("/api/v2/projects", h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, tc.status) << (tc.authorization ? tc.authorization : "(none)");
    if (tc.status == 401) {
      EXPECT_EQ(Json::parse(r->body)["code"], "unauthorized");
      EXPECT_EQ(r->body.find("api-token"), std::string::npos) << "no token in an error text";
    }
  }
}

TEST(Auth, UnauthorisedWritesChangeNothingAndTheVersionHeaderIsRequired) {
  Running emu;
  auto c = emu.bare();
  httplib::Headers noToken = {{"QV-API-Version", "20160426"}};
  auto r = c.Post("/api/v2/projects", noToken, R"({"name":"P","key":"p"})", "application/json");
  EXPECT_EQ(r->status, 401);
  // p does not exist, yet the reply is 401 and not 404: authorization is checked before the path's
  // object is looked up.
  r = c.Delete("/api/v2/projects/p", noToken);
  EXPECT_EQ(r->status, 401);
  auto ok = emu.client();
  EXPECT_EQ(get(ok, "/projects/p")->status, 404);

  httplib::Headers noVersion = {{"Authorization", kToken}};
  r = c.Get("/api/v2/projects", noVersion);
  EXPECT_EQ(r->status, 400);
  EXPECT_NE(Json::parse(r->body)["message"].get<std::string>().find("QV-API-Version"), std::string::npos);
}

TEST(BadInput, GetsAJsonErrorWithTheRightStatus) {
  Running emu;
  auto c = emu.client();
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::string body;
    const char* type;
    int status;
  };
  // The text/plain body is valid JSON, so its 415 is due to the type alone. The oversized one is
  // 102400 characters of x and no JSON at all; 413 instead of 400 shows that the size is judged
  // before the body is parsed.
  const std::vector<Case> cases = {
      {"malformed JSON", "POST", "/api/v2/projects", R"({"name": "P", "key":)", "application/json", 400},
      {"empty body", "POST", "/api/v2/projects", "", "application/json", 400},
      {"text body", "POST", "/api/v2/projects", R"({"name":"P","key":"p"})", "text/plain", 415},
      {"unknown field", "POST", "/api/v2/projects", R"({"name":"P","key":"p","owner":"me"})", "application/json", 400},
      {"wrong field type", "POST", "/api/v2/projects", R"({"name":"P","key":"p","tags":"a"})", "application/json", 400},
      {"bad key", "POST", "/api/v2/projects", R"({"name":"P","key":"a b"})", "application/json", 400},
      {"body is an array", "POST", "/api/v2/projects", R"([])", "application/json", 400},
      {"oversized", "POST", "/api/v2/projects", std::string(100 * 1024, 'x'), "application/json", 413},
      {"members body is an object", "POST", "/api/v2/members", R"({"email":"a@b.c"})", "application/json", 400},
      {"bad e-mail", "POST", "/api/v2/members", R"([{"email":"nobody"}])", "application/json", 400},
      {"unknown path", "GET", "/api/v2/unknown", "", "", 404},
      {"outside the API", "GET", "/elsewhere", "", "", 404},
      {"wrong method", "PUT", "/api/v2/projects", "{}", "application/json", 405},
  };
  for (const auto& tc : cases) {
    httplib::Result r = std::string(tc.method) == "GET"   ? c.Get(tc.path)
                        : std::string(tc.method) == "PUT" ? c.Put(tc.path, tc.body, tc.type)
                                                          : c.Post(tc.path, tc.body, tc.type);
    ASSERT_TRUE(r) << tc.name;
    EXPECT_EQ(r->status, tc.status) << tc.name << ": " << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8") << tc.name;
    // With exceptions off, a reply that is not JSON parses to a discarded value. is_object then
    // stops the check before b["code"], which would throw on it, and the failure names its case.
    Json b = Json::parse(r->body, nullptr, false);
    EXPECT_TRUE(b.is_object() && b["code"].is_string() && b["message"].is_string()) << tc.name << ": " << r->body;
  }
  EXPECT_EQ(Json::parse(c.Get("/__emulator/state")->body)["projects"].size(), 0u);
}

TEST(Requests, AreRecordedWithTheAuthorizationMaskedAndCanBeCleared) {
  Running emu;
  auto c = emu.client();
  post(c, "/projects?x=1", {{"name", "P"}, {"key", "p"}});
  auto b = emu.bare();
  b.Get("/api/v2/projects", {{"Authorization", "Bearer oauth-token-456"}, {"QV-API-Version", "1"}});
  Json log = control(c, "GET", "/__emulator/requests")["body"]["requests"];
  ASSERT_EQ(log.size(), 2u) << "control requests are not recorded";
  EXPECT_EQ(log[0]["method"], "POST");
  EXPECT_EQ(log[0]["path"], "/api/v2/projects");
  EXPECT_EQ(log[0]["query"], "x=1");
  EXPECT_EQ(log[0]["json"]["key"], "p");
  EXPECT_EQ(log[0]["status"], 201);
  EXPECT_EQ(log[0]["headers"]["Authorization"][0], "****");
  EXPECT_EQ(log[0]["headers"]["QV-API-Version"][0], "20160426");
  // The scheme word stays and the token after it is masked, while a bare token is replaced whole,
  // as in log[0]. Header values are lists, hence the [0].
  EXPECT_EQ(log[1]["headers"]["Authorization"][0], "Bearer ****");
  EXPECT_EQ(log.dump().find("token-"), std::string::npos);

  EXPECT_EQ(control(c, "DELETE", "/__emulator/requests")["status"], 204);
  EXPECT_EQ(control(c, "GET", "/__emulator/requests")["body"]["requests"].size(), 0u);
}

TEST(Faults, ReplyAsToldForTheNextNMatchingRequestsThenServeNormally) {
  Running emu;
  auto c = emu.client();
  post(c, "/projects", {{"name", "P"}, {"key", "p"}});
  // A count of 2 means that the next two matching requests get this reply. The GET before the loop
  // has the right path but another method, so it must not use one up.
  Json fault = {
      {"method", "PATCH"}, {"path", "/api/v2/projects/p"},      {"count", 2},
      {"status", 409},     {"headers", {{"Retry-After", "1"}}}, {"body", {{"code", "conflict"}, {"message", "busy"}}}};
  Json added = control(c, "POST", "/__emulator/faults", fault);
  ASSERT_EQ(added["status"], 201) << added.dump();
  EXPECT_EQ(added["body"]["remaining"], 2);

  EXPECT_EQ(get(c, "/projects/p")->status, 200) << "another method does not match";
  Json ops = Json::array({{{"op", "replace"}, {"path", "/name"}, {"value", "Q"}}});
  for (int i = 0; i < 2; ++i) {
    auto r = patch(c, "/projects/p", ops);
    EXPECT_EQ(r->status, 409);
    EXPECT_EQ(r->get_header_value("Retry-After"), "1");
    EXPECT_EQ(Json::parse(r->body)["message"], "busy");
  }
  EXPECT_EQ(body(get(c, "/projects/p"))["name"], "P") << "a faulted request is not served";
  EXPECT_EQ(patch(c, "/projects/p", ops)->status, 200) << "the fault is used up";
  EXPECT_EQ(control(c, "GET", "/__emulator/faults")["body"]["faults"].size(), 0u);

  Json log = control(c, "GET", "/__emulator/requests")["body"]["requests"];
  // The create, the GET, two faulted PATCHes, the GET after them and the PATCH that went through
  // make six, with the control requests left out. Index 2 is the first faulted one, so faulted
  // requests are logged as well.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[2]["status"], 409);
  EXPECT_TRUE(log[2].contains("fault"));
}

TEST(Faults, CanSendAnyContentTypeDropTheConnectionOrDelay) {
  Running emu;
  auto c = emu.client();
  // Without a method the fault matches this GET, and without a count it serves one request: the
  // next call already meets the fault added after it.
  control(c, "POST", "/__emulator/faults",
          {{"path", "/api/v2/members"},
           {"status", 502},
           {"body", "<html>bad gateway</html>"},
           {"contentType", "text/html"}});
  auto r = get(c, "/members");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 502);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html");
  EXPECT_EQ(r->body, "<html>bad gateway</html>");

  control(c, "POST", "/__emulator/faults", {{"path", "/api/v2/"}, {"status", 500}});
  r = get(c, "/members");
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body, "") << "a fault's empty body stays empty";

  control(c, "POST", "/__emulator/faults", {{"method", "GET"}, {"path", "/api/v2/members"}, {"close", true}});
  r = get(c, "/members");
  EXPECT_FALSE(r) << "the connection closes without a reply";
  EXPECT_EQ(get(c, "/members")->status, 200);

  // Neither status nor close is given, so the request is held for 300 ms and then answered as
  // usual. The steady clock is used because a change of the system time cannot shorten the
  // measured wait.
  control(c, "POST", "/__emulator/faults", {{"path", "/api/v2/members"}, {"delayMs", 300}});
  auto start = std::chrono::steady_clock::now();
  r = get(c, "/members");
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r->status, 200) << "a delay alone still serves the request";
  EXPECT_GE(waited, std::chrono::milliseconds(300));

  // In turn: a fault with no effect, a path without its leading slash, a status out of range, a
  // count below 1 and an unknown member.
  for (const Json& bad :
       {Json{{"path", "/x"}}, Json{{"path", "x"}, {"status", 500}}, Json{{"path", "/x"}, {"status", 42}},
        Json{{"path", "/x"}, {"status", 500}, {"count", 0}}, Json{{"path", "/x"}, {"status", 500}, {"what", 1}}}) {
    EXPECT_EQ(control(c, "POST", "/__emulator/faults", bad)["status"], 400) << bad.dump();
  }
}

TEST(Faults, UseCounterInTheBodyChangesEveryReply) {
  Running emu;
  auto c = emu.client();
  // {{use}} in the body is replaced by the number of the use, counted from 1, so the two replies
  // link to offset=1 and offset=2. A client that follows next links gets a different link each
  // time, as from a list that does not end.
  control(c, "POST", "/__emulator/faults",
          {{"path", "/api/v2/members"},
           {"count", 2},
           {"status", 200},
           {"body", {{"items", Json::array()}, {"_links", {{"next", {{"href", "/api/v2/members?offset={{use}}"}}}}}}}});
  for (const char* want : {"/api/v2/members?offset=1", "/api/v2/members?offset=2"}) {
    auto r = get(c, "/members");
    ASSERT_TRUE(r);
    EXPECT_EQ(Json::parse(r->body)["_links"]["next"]["href"], want);
  }
  EXPECT_FALSE(Json::parse(get(c, "/members")->body)["_links"].contains("next")) << "used up: served normally";
}

TEST(State, CanBeSeededReadAndRejectsTheWrongShape) {
  Running emu;
  auto c = emu.client();
  // The seed leaves out identifiers and keys, and the load fills them in: the member gets its _id
  // of 24 characters and the environment its apiKey.
  Json seed = {
      {"projects",
       Json::array(
           {{{"key", "p"}, {"name", "P"}, {"environments", Json::array({{{"key", "prod"}, {"name", "Prod"}}})}}})},
      {"members", Json::array({{{"email", "a@example.com"}, {"role", "admin"}}})}};
  Json put = control(c, "PUT", "/__emulator/state", seed);
  ASSERT_EQ(put["status"], 200) << put.dump();
  Json member = put["body"]["members"][0];
  EXPECT_EQ(member["_id"].get<std::string>().size(), 24u) << "seeded objects get their identifiers";
  EXPECT_EQ(member["_pendingInvite"], true);
  Json project = body(get(c, "/projects/p"));
  ASSERT_EQ(project["environments"].size(), 1u);
  EXPECT_FALSE(project["environments"][0]["apiKey"].get<std::string>().empty());
  auto r = post(c, "/flags/p", {{"name", "F"}, {"key", "f"}});
  EXPECT_TRUE(body(r)["environments"].contains("prod"));

  // In turn: a list at the top, projects as an object, a member that is not an object, an unknown
  // collection, an e-mail without @, and a flag without its key.
  for (const Json& bad : {Json::array(), Json{{"projects", Json::object()}}, Json{{"members", Json::array({1})}},
                          Json{{"planets", Json::array()}}, Json{{"members", Json::array({{{"email", "x"}}})}},
                          Json{{"flags", {{"p", Json::array({{{"name", "no key"}}})}}}}}) {
    EXPECT_EQ(control(c, "PUT", "/__emulator/state", bad)["status"], 400) << bad.dump();
  }
  EXPECT_EQ(body(get(c, "/projects/p"))["key"], "p") << "a rejected state leaves the old one";
  EXPECT_EQ(control(c, "PUT", "/__emulator/state", Json{{"sequence", -1}})["status"], 400);

  // A state built in process, with a signed sequence number, loads as well as parsed text does.
  auto lock = emu.emulator().store().lock();
  // load is called directly and not through a request, so the test takes the store's lock itself.
  // nlohmann's parser makes unsigned numbers of non-negative integers, while a plain int is stored
  // as signed, hence the two kinds. lock is declared after emu and so released before emu is torn
  // down.
  EXPECT_NO_THROW(emu.emulator().store().load(emptyState()));
}

TEST(Connections, CountsEveryAcceptedConnection) {
  Running emu;
  auto reuse = emu.client(true);
  // The control request itself travels on reuse's connection, so before already includes it, and
  // reading the counter again later adds none.
  size_t before = control(reuse, "GET", "/__emulator/connections")["body"]["accepted"].get<size_t>();
  for (int i = 0; i < 3; ++i) get(reuse, "/projects");
  EXPECT_EQ(control(reuse, "GET", "/__emulator/connections")["body"]["accepted"], before)
      << "requests on a kept-alive connection add none";
  for (int i = 0; i < 3; ++i) {
    auto fresh = emu.client(false);
    get(fresh, "/projects");
  }
  EXPECT_EQ(control(reuse, "GET", "/__emulator/connections")["body"]["accepted"], before + 3);
}

TEST(Connections, ManyIdleKeptAliveConnectionsDoNotDelayANewOne) {
  // Each idle keep-alive connection holds a worker until it times out after 5 s; a new one must
  // still be answered at once, past the 256 connections parallel workspaces open.
  Running emu;
  // Owning the clients here keeps their connections open until the test ends. A client connects at
  // its first request, so each one makes a request before it goes idle.
  std::vector<std::unique_ptr<httplib::Client>> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<httplib::Client>(emu.client(true)));
    ASSERT_EQ(get(*idle.back(), "/projects")->status, 200) << "connection " << i;
  }
  auto fresh = emu.client(false);
  const auto start = std::chrono::steady_clock::now();
  auto r = get(fresh, "/projects");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_LT(waited, std::chrono::seconds(2)) << "the new connection waited for an idle one to time out";
  EXPECT_EQ(get(*idle.front(), "/projects")->status, 200) << "the first idle connection still serves";
  // 300 idle connections and the fresh one; the second request on the first client adds none. A
  // reconnect would make it 302.
  EXPECT_EQ(emu.emulator().connections(), 301u);
}

#ifdef QUORVEL_EMULATOR_BINARY
TEST(Binary, PrintsItsAddressFirstServesAndStopsCleanlyOnSigterm) {
  // A writable array and not a pointer to a literal, because mkstemp replaces the six X in place.
  char seedPath[] = "/tmp/emulator-seed-XXXXXX";
  int fd = mkstemp(seedPath);
  ASSERT_GE(fd, 0);
  const std::string seed = R"({"members":[{"email":"seed@example.com"}]})";
  ASSERT_EQ(write(fd, seed.data(), seed.size()), static_cast<ssize_t>(seed.size()));
  close(fd);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child's standard output becomes the pipe. If execl fails, _exit ends the child without
  // running the exit handlers it copied from the test process, and the parent reads an empty line
  // and fails at its check.
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(QUORVEL_EMULATOR_BINARY, "quorvel-emulator", "--listen", "127.0.0.1:0", "--token", "tok", "--page-size", "5",
          "--seed", seedPath, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must close its copy of the write end, or read would wait forever instead of
  // reporting the end if the child dies early.
  close(out[1]);
  std::string line;
  char ch;
  while (read(out[0], &ch, 1) == 1 && ch != '\n') line.push_back(ch);
  close(out[0]);
  ASSERT_EQ(line.rfind("listening on http://127.0.0.1:", 0), 0u) << line;
  // Port 0 lets the system pick a free port, so the number must be read from the line; it follows
  // the last colon, after the one in http:.
  int port = std::stoi(line.substr(line.rfind(':') + 1));

  httplib::Client c("127.0.0.1", port);
  auto r = c.Get("/api/v2/members", {{"Authorization", "tok"}, {"QV-API-Version", "20160426"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(Json::parse(r->body)["items"][0]["email"], "seed@example.com");

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  unlink(seedPath);
}

TEST(Binary, ConnectionsOpenedAtOnceAllEnterTheAcceptQueue) {
  // Parallel workspaces' plug-ins open tens of connections in the same instant. Stopped, the
  // emulator accepts none, so every connect that completes sits in the listen queue; one that
  // does not had its SYN dropped, which the client resends only a second later.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(QUORVEL_EMULATOR_BINARY, "quorvel-emulator", "--listen", "127.0.0.1:0", "--token", "tok",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char ch;
  while (read(out[0], &ch, 1) == 1 && ch != '\n') line.push_back(ch);
  close(out[0]);
  ASSERT_EQ(line.rfind("listening on http://127.0.0.1:", 0), 0u) << line;
  const int port = std::stoi(line.substr(line.rfind(':') + 1));
  ASSERT_EQ(kill(pid, SIGSTOP), 0);

  constexpr int kConnections = 100;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<pollfd> fds;
  for (int i = 0; i < kConnections; ++i) {
    // Non-blocking sockets let the 100 connects start together; a blocking one would hold up the
    // rest while its own SYN was waiting to be resent.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // EINPROGRESS: polled below
    fds.push_back({fd, POLLOUT, 0});
  }
  // Well short of the second a dropped SYN waits for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  int connected = 0;
  for (auto& p : fds) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The deadline is shared by the whole loop, so the time left shrinks to nothing. It is held at
    // 0, which makes poll check without waiting, because a negative timeout would make it wait
    // without end.
    if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) == 1 && (p.revents & POLLOUT)) {
      // POLLOUT is also set when a connect has failed, so SO_ERROR decides: 0 means connected.
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err == 0) ++connected;
    }
  }
  for (auto& p : fds) close(p.fd);
  // A stopped process does not act on SIGTERM until it is continued, so without SIGCONT the
  // waitpid below would hang. The count is checked after that, so the child is gone even when it
  // is wrong.
  kill(pid, SIGCONT);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(connected, kConnections) << "connections whose SYN the full listen queue dropped";
}

TEST(Binary, HelpPrintsTheOptionsAndExitsZero) {
  const struct {
    const char* args;
    int exitCode;
    const char* says;
  } cases[] = {
      {"--help", 0, "--seed FILE          load this JSON state at start"},
      {"-h", 0, "usage: quorvel-emulator --listen HOST:PORT --token TOKEN"},
      {"--token tok --help", 0, "--help               print this text"},
      {"--listen", 2, "quorvel-emulator: missing value for --listen"},
      {"--bogus x", 2, "quorvel-emulator: unknown option --bogus"},
  };
  for (const auto& c : cases) {
    // 2>&1 joins the error output to the pipe, so says is found whichever stream it was printed
    // to. pclose returns a wait status, hence the same macros as after waitpid.
    std::string command = std::string(QUORVEL_EMULATOR_BINARY) + " " + c.args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << c.args << ": status " << status;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ":\n" << out;
  }
}
#endif

}  // namespace
}  // namespace emulator::testing
