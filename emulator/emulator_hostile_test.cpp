// Hostile input: bytes that are not UTF-8 in paths, queries, headers and bodies, multi-byte
// credentials, and reads of what does not exist. The emulator answers each with an API reply,
// its log and state stay printable, and nothing but a successful write changes the state.
#include "emulator/json_text.h"
#include "emulator/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace emulator::testing {
namespace {

// The UTF-8 form of U+FFFD. The expected texts below hold one of these for each rejected byte, not
// one for each broken sequence.
const std::string kReplacement = "\xEF\xBF\xBD";

// The byte E2 82 pair cut off at the end yields two replacements and the three-byte surrogate half
// yields three, so a decoder that swallows a whole bad sequence at once fails here. Valid
// characters of one to four bytes must come through unchanged.
TEST(Utf8, InvalidSequencesBecomeReplacementCharactersAndValidTextIsKept) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"ascii", "abc", "abc"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {"stray continuation byte", "a\x80z", "a" + kReplacement + "z"},
      {"byte that never starts a character", "\xFF", kReplacement},
      {"truncated at the end", "ok\xE2\x82", "ok" + kReplacement + kReplacement},
      {"overlong form of '/'", "\xC0\xAF", kReplacement + kReplacement},
      {"surrogate half", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
  };
  for (const auto& tc : cases) {
    const std::string out = validUtf8(tc.in);
    EXPECT_EQ(out, tc.out) << tc.name;
    // dump() throws on a string that is not valid UTF-8, so this proves that the repaired text can
    // go into a reply or the log.
    EXPECT_NO_THROW((void)Json(out).dump()) << tc.name;
  }
  // The literal is split before the final b because b is a hex digit and would otherwise be read
  // as part of the \x9E escape. Characters of 1, 2, 3, 4 and 1 bytes start at offsets 0, 1, 3, 6
  // and 10.
  EXPECT_EQ(utf8Starts("a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"
                       "b"),
            (std::vector<size_t>{0, 1, 3, 6, 10}));
}

// The state is fetched over HTTP and parsed, so a state that cannot be printed as JSON makes the
// calling test fail with an exception, besides any comparison made on the result.
Json stateOf(Running& emu) { return Json::parse(emu.client().Get("/__emulator/state")->body); }

TEST(HostileInput, MultiByteCredentialsAreObscuredPerCharacterAndKeptWhenSentBack) {
  Running emu;
  auto c = emu.client();
  ASSERT_EQ(post(c, "/projects", {{"name", "Demo"}, {"key", "demo"}})->status, 201);
  // 16 characters in 28 bytes: four bytes from the end falls inside the four-byte character.
  const std::string apiKey =
      "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87-\xD1\x81\xD0\xB5\xD0\xBA-ab\xE2\x82\xAC\xF0\x9D\x84\x9E"
      "xyz";
  auto r = post(c, "/destinations/demo/test",
                {{"name", "M"},
                 {"kind", "mparticle"},
                 {"config",
                  {{"apiKey", apiKey},
                   {"secret", "\xC3\xA9\xC3\xA9"},
                   {"userIdentity", "customer_id"},
                   {"environment", "production"}}}});
  ASSERT_EQ(r->status, 201) << r->body;
  const Json d = body(r);
  // The last four characters stay visible and the other 12 of 16 become asterisks. Those four take
  // seven bytes, so counting bytes would cut the first of them in half.
  EXPECT_EQ(d["config"]["apiKey"], std::string(12, '*') +
                                       "\xF0\x9D\x84\x9E"
                                       "xyz")
      << d.dump();
  // Two characters in four bytes: counting bytes would give four asterisks.
  EXPECT_EQ(d["config"]["secret"], "**") << "a short secret is one asterisk per character";
  const std::string path = "/destinations/demo/test/" + d["_id"].get<std::string>();
  EXPECT_EQ(get(c, path)->status, 200);
  EXPECT_EQ(get(c, "/destinations")->status, 200);

  // The obscured values go back exactly as the API returned them, the way a client does when it
  // reads a config, edits it and writes it whole. The write must recognise them and keep the
  // stored credentials.
  r = patch(c, path, Json::array({{{"op", "replace"}, {"path", "/config"}, {"value", d["config"]}}}));
  ASSERT_EQ(r->status, 200) << r->body;
  // The state document shows the stored key in full, unlike the API reply, so it can tell a kept
  // key from one overwritten with asterisks.
  EXPECT_EQ(stateOf(emu)["destinations"]["demo/test"][0]["config"]["apiKey"], apiKey);
}

TEST(HostileInput, PathsAndQueriesThatAreNotUtf8GetApiErrors) {
  Running emu;
  auto c = emu.client();
  ASSERT_EQ(post(c, "/projects", {{"name", "Demo"}, {"key", "demo"}})->status, 201);
  const Json before = stateOf(emu);
  struct Case {
    const char* method;
    std::string path;
    int status;
  };
  // A bad byte in a path segment names nothing that exists and gives 404, while one in the limit
  // parameter is an invalid value and gives 400.
  const std::vector<Case> cases = {
      {"GET", "/api/v2/projects/%FF", 404},
      {"DELETE", "/api/v2/projects/%C3%28", 404},
      {"GET", "/api/v2/flags/demo/%FF%FE", 404},
      {"GET", "/api/v2/segments/demo/%ED%A0%80/s", 404},
      {"GET", "/api/v2/destinations/%FF/test/x", 404},
      {"GET", "/api/v2/projects?limit=%FF", 400},
  };
  for (const auto& tc : cases) {
    httplib::Request req;
    req.method = tc.method;
    req.path = tc.path;
    req.headers = {{"Authorization", kToken}, {"QV-API-Version", "20160426"}};
    auto r = c.send(req);
    ASSERT_TRUE(r) << tc.path;
    EXPECT_EQ(r->status, tc.status) << tc.path << ": " << r->body;
    // With exceptions turned off, a reply that is not JSON becomes a discarded value. is_object()
    // is then false, which stops the lookup of message and reports the case with its path and
    // body.
    const Json b = Json::parse(r->body, nullptr, false);
    EXPECT_TRUE(b.is_object() && b["message"].is_string()) << tc.path << ": " << r->body;
  }
  EXPECT_EQ(stateOf(emu), before);
}

TEST(HostileInput, RequestsWithBytesThatAreNotUtf8KeepTheRequestLogReadable) {
  Running emu;
  auto c = emu.client();
  // The header ends in a lone E9 byte and the JSON string holds a lone FF, so one log entry has to
  // cope with both.
  auto r = c.Post("/api/v2/projects", {{"X-Note", "caf\xE9"}}, std::string("{\"key\":\"\xFF\"}"), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400) << r->body;
  r = c.Get("/api/v2/projects/%FF");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);

  auto log = c.Get("/__emulator/requests");
  ASSERT_EQ(log->status, 200) << log->body;
  const Json requests = Json::parse(log->body)["requests"];
  // Only the two API calls are listed: fetching the log does not put an entry for itself in the
  // reply.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["body"], "{\"key\":\"" + kReplacement + "\"}");
  // The body did not parse, so the log keeps its repaired text and leaves the parsed form null.
  EXPECT_TRUE(requests[0]["json"].is_null());
  // Header values are logged as arrays, hence the index.
  EXPECT_EQ(requests[0]["headers"]["X-Note"][0], "caf" + kReplacement);
  EXPECT_EQ(requests[1]["path"], "/api/v2/projects/%FF") << "the raw path is kept as sent";
  EXPECT_EQ(requests[1]["status"], 404);
}

// Indexing a mutable JSON object with a missing key inserts that key, so a careless lookup in a
// read handler would change the state. The cases mix reads that find nothing, reads of empty lists
// and refused creates.
TEST(HostileInput, ReadsAndFailedRequestsAddNothingToTheState) {
  Running emu;
  auto c = emu.client();
  ASSERT_EQ(post(c, "/projects", {{"name", "Demo"}, {"key", "demo"}})->status, 201);
  const Json before = stateOf(emu);
  struct Case {
    const char* name;
    // Each request is wrapped in a function so that it is sent inside the loop, and the state is
    // compared before the next one goes out.
    std::function<httplib::Result()> send;
    int status;
  };
  const std::vector<Case> cases = {
      {"missing destination", [&] { return get(c, "/destinations/demo/test/x"); }, 404},
      {"destinations of an environment", [&] { return get(c, "/destinations"); }, 200},
      {"missing segment", [&] { return get(c, "/segments/demo/production/s"); }, 404},
      {"segments of an environment", [&] { return get(c, "/segments/demo/test"); }, 200},
      {"flags of a project without any", [&] { return get(c, "/flags/demo"); }, 200},
      {"bad destination",
       [&] {
         return post(c, "/destinations/demo/test", {{"name", "K"}, {"kind", "nope"}, {"config", Json::object()}});
       },
       400},
      {"bad segment",
       [&] {
         return post(c, "/segments/demo/test", {{"name", ""}, {"key", "s"}});
       },
       400},
      {"flag with a bad default",
       [&] {
         return post(c, "/flags/demo", {{"name", "F"}, {"key", "f"}, {"defaults", {{"onVariation", 3}}}});
       },
       400},
  };
  for (const auto& tc : cases) {
    auto r = tc.send();
    ASSERT_TRUE(r) << tc.name;
    EXPECT_EQ(r->status, tc.status) << tc.name << ": " << r->body;
    EXPECT_EQ(stateOf(emu), before) << tc.name;
  }
}

}  // namespace
}  // namespace emulator::testing
