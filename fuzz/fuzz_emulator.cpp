// API requests to the emulator, served in-process over a store seeded with one object of every
// family. Every reply is a JSON API reply with a status the service uses (never a 5xx); a
// request that fails, and every read, leaves the whole state as it was; after the requests the
// request log and the state serialise, and the state document loads back.
//
// Input: up to 8 requests, separated by a line "===". Each is a line "METHOD TARGET" (a target
// without a leading "/" is taken under /api/v2/), then the body; the test controls are not
// reachable from the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "emulator/server.h"

namespace {

using emulator::Json;

Json seedState() {
  const Json flag = {
      {"key", "f1"}, {"name", "F1"}, {"variations", Json::array({{{"value", true}}, {{"value", false}}})}};
  const Json multi = {{"key", "multi"},
                      {"name", "Multi"},
                      {"kind", "multivariate"},
                      {"variations", Json::array({{{"value", "a"}, {"name", "A"}}, {{"value", "b"}}})}};
  return Json{
      {"projects", Json::array({{{"key", "demo"},
                                 {"name", "Demo"},
                                 {"environments", Json::array({{{"key", "production"}}, {{"key", "test"}}})}},
                                {{"key", "other"}, {"name", "Other"}}})},
      {"flags", {{"demo", Json::array({flag, multi})}}},
      {"segments", {{"demo/test", Json::array({{{"key", "seg"}, {"name", "Seg"}, {"included", {"u1"}}}})}}},
      {"destinations",
       {{"demo/production",
         Json::array({{{"kind", "segment"}, {"config", {{"writeKey", "wk-abcdefgh1234"}}}},
                      {{"kind", "mparticle"},
                       {"config",
                        {{"apiKey", "k\u00e9y-\u20ac\u20ac\u20ac\u20ac-1234"},
                         {"secret", "s\u00e9cr\u00e8t-5678"},
                         {"userIdentity", "customer_id"},
                         {"environment", "production"}}}},
                      {{"kind", "kinesis"}, {"config", {{"region", "eu"}, {"roleArn", "a"}, {"streamName", "s"}}}},
                      {{"kind", "google-pubsub"}, {"config", {{"project", "p"}, {"topic", "t"}}}}})}}},
      {"webhooks", Json::array({{{"url", "https://example.com/hook"}, {"name", "hook"}}})},
      {"roles", Json::array({{{"key", "reader"},
                              {"name", "Reader"},
                              {"policy",
                               Json::array({{{"effect", "allow"}, {"actions", {"*"}}, {"resources", {"proj/*"}}}})}}})},
      {"members", Json::array({{{"email", "a@example.com"}, {"role", "writer"}}})},
  };
}

constexpr const char* kToken = "fuzz-token";

struct Harness {
  Harness() : emu(options()), seed(seedState()) {
    auto lock = emu.store().lock();
    emu.store().load(seed);
    seed = emu.store().data();
  }
  static emulator::Options options() {
    emulator::Options o;
    o.token = kToken;
    o.pageSize = 3;
    return o;
  }
  httplib::Response send(const std::string& method, const std::string& target, const std::string& body) {
    httplib::Request req;
    req.method = method;
    req.target = target;
    req.body = body;
    req.remote_addr = "127.0.0.1";
    req.headers.emplace("Authorization", kToken);
    req.headers.emplace("QV-API-Version", "20160426");
    if (!body.empty()) req.headers.emplace("Content-Type", "application/json");
    httplib::Response res;
    emu.serve(req, res);
    return res;
  }
  Json state() {
    auto lock = emu.store().lock();
    return emu.store().data();
  }
  emulator::Emulator emu;
  Json seed;
};

[[noreturn]] void fail(const char* what, const std::string& method, const std::string& target,
                       const httplib::Response& res) {
  std::fprintf(stderr, "emulator fuzz: %s: %s %s -> %d %s\n", what, method.c_str(), target.c_str(), res.status,
               res.body.c_str());
  __builtin_trap();
}

// The reply must be a JSON document the strict printer accepts, as a client would read it.
void checkReply(const std::string& method, const std::string& target, const httplib::Response& res) {
  static const std::set<int> statuses = {200, 201, 204, 400, 404, 405, 409, 413, 415};
  if (!statuses.count(res.status)) fail("unexpected status", method, target, res);
  if (res.status == 204) return;
  Json parsed = Json::parse(res.body, nullptr, false);
  if (parsed.is_discarded()) fail("reply is not JSON", method, target, res);
  if (res.status >= 400 && !(parsed.contains("code") && parsed.contains("message")))
    fail("error reply without code and message", method, target, res);
}

std::vector<std::string_view> split(std::string_view input) {
  std::vector<std::string_view> out;
  while (out.size() < 8) {
    const size_t at = input.find("\n===\n");
    out.push_back(input.substr(0, at));
    if (at == std::string_view::npos) break;
    input.remove_prefix(at + 5);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* h = new Harness();
  {
    auto lock = h->emu.store().lock();
    h->emu.store().load(h->seed);
  }
  h->send("DELETE", "/__emulator/requests", "");

  for (std::string_view part : split(std::string_view(reinterpret_cast<const char*>(data), size))) {
    const size_t eol = part.find('\n');
    const std::string_view line = part.substr(0, eol);
    const std::string body(eol == std::string_view::npos ? std::string_view() : part.substr(eol + 1));
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0) continue;
    const std::string method(line.substr(0, blank));
    std::string target(line.substr(blank + 1));
    if (target.empty() || target[0] != '/') target = "/api/v2/" + target;
    if (target.rfind("/__emulator", 0) == 0) continue;

    const Json before = h->state();
    const httplib::Response res = h->send(method, target, body);
    checkReply(method, target, res);
    if (res.status >= 400 && h->state() != before) fail("a failed request changed the state", method, target, res);
    if (method == "GET" && h->state() != before) fail("a read changed the state", method, target, res);
  }

  const httplib::Response log = h->send("GET", "/__emulator/requests", "");
  if (log.status != 200) fail("the request log does not serialise", "GET", "/__emulator/requests", log);
  const httplib::Response state = h->send("GET", "/__emulator/state", "");
  if (state.status != 200) fail("the state does not serialise", "GET", "/__emulator/state", state);
  // What the emulator stored must be a state document it accepts.
  const httplib::Response reloaded = h->send("PUT", "/__emulator/state", state.body);
  if (reloaded.status != 200) fail("the state document does not load back", "PUT", "/__emulator/state", reloaded);
  return 0;
}
