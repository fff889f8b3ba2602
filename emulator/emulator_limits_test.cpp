// Hostile input gets a clear 400 or 413 at once and leaves the emulator serving: bodies nested
// far too deep, patches that grow an object without bound, chunked bodies over the limit, and
// failed writes that must leave the state exactly as it was.
#include "emulator/json_text.h"
#include "emulator/patch.h"
#include "emulator/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace emulator::testing {
namespace {

// Checks the bounds on nesting, size and request rate at two levels: direct calls to the scanner,
// the patch code and the limiter, and HTTP requests to an emulator started inside the test.
// Several of the HTTP tests follow one path: create what is needed, take a snapshot with state(),
// send input that must be refused, then compare a second snapshot. nested() builds the deep input
// as text: nested(2) is [[1]], and an empty inner leaves an empty array at the bottom. Later
// checks often rely on earlier requests, so the order of calls within a test matters.
std::string nested(size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Parsed rather than kept as text, so two snapshots compare by JSON value.
Json state(Running& emu) { return Json::parse(emu.client().Get("/__emulator/state")->body); }

TEST(JsonText, NestingDepthCountsBracketsOutsideStringsOnly) {
  struct Case {
    std::string text;
    size_t depth;
  };
  // In the fourth text only the outer array and the object count, giving 2: an escaped quote does
  // not end a string, and brackets in a key are text too. In the fifth the escaped backslash does
  // end before the quote, so the string closes and [[1]] counts. That text is not valid JSON, so
  // the scan has to work without validating.
  const std::vector<Case> cases = {
      {"1", 0},
      {"[]", 1},
      {R"({"a":[{"b":[]}]})", 4},
      {R"(["[[[[", "\"[[[", {"k]]": "{"}])", 2},
      {R"("\\" [[1]])", 2},
      {nested(300), 300},
  };
  for (const auto& tc : cases) EXPECT_EQ(nestingDepth(tc.text, 1000), tc.depth) << tc.text;
  // A result of limit + 1 means "too deep", not a measured depth: 257 here for 100000 levels.
  EXPECT_EQ(nestingDepth(nested(100000), 256), 257u) << "the scan stops just past the limit";

  // The limit is inclusive: exactly kMaxBodyDepth levels parse, one more throws. The last argument
  // becomes the subject of the error message.
  EXPECT_NO_THROW(parseJson(nested(kMaxBodyDepth), kMaxBodyDepth, "the body"));
  try {
    parseJson(nested(kMaxBodyDepth + 1), kMaxBodyDepth, "the body");
    FAIL() << "one level too deep was accepted";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status, 400);
    EXPECT_STREQ(e.what(), "the body nests deeper than 256 levels");
  }
}

TEST(DeepBodies, AreRefusedWithA400AndTheEmulatorKeepsServing) {
  Running emu;
  const std::string deep = nested(100000);      // 200 KB, over the test limit of 64 KiB
  const std::string deepSmall = nested(30000);  // 60 KB, under it
  auto c = emu.client();
  struct Case {
    const char* name;
    const char* method;
    std::string path;
    std::string body;
    int status;
  };
  // Each 400 row buries the same 60,001 bytes in a different request, which stays under 65,536
  // bytes with its wrapper, so only depth can refuse it. The last row breaks both bounds, and its
  // 413 shows that size decides first.
  const std::vector<Case> cases = {
      {"project body", "POST", "/api/v2/projects", deepSmall, 400},
      {"patch body", "PATCH", "/api/v2/projects/p", R"([{"op":"replace","path":"/name","value":)" + deepSmall + "}]",
       400},
      {"state document", "PUT", "/__emulator/state", R"({"projects":)" + deepSmall + "}", 400},
      {"fault body", "POST", "/__emulator/faults", R"({"path":"/","status":500,"body":)" + deepSmall + "}", 400},
      {"larger than the body limit", "POST", "/api/v2/projects", deep, 413},
  };
  // The project is the target of the PATCH row and of the check after each case. This request is
  // also entry 0 of the log read below.
  ASSERT_EQ(post(c, "/projects", {{"name", "P"}, {"key", "p"}})->status, 201);
  const Json before = state(emu);
  for (const auto& tc : cases) {
    httplib::Result r = std::string(tc.method) == "POST"  ? c.Post(tc.path.c_str(), tc.body, "application/json")
                        : std::string(tc.method) == "PUT" ? c.Put(tc.path.c_str(), tc.body, "application/json")
                                                          : c.Patch(tc.path.c_str(), tc.body, "application/json");
    // A result without a response converts to false, so the test must stop here before r is
    // dereferenced.
    ASSERT_TRUE(r) << tc.name << ": the emulator dropped the connection";
    EXPECT_EQ(r->status, tc.status) << tc.name << ": " << r->body.substr(0, 200);
    Json b = Json::parse(r->body);
    EXPECT_TRUE(b["message"].is_string()) << tc.name;
    if (tc.status == 400) {
      // Other validation can answer 400 as well; the message proves that depth was the reason.
      EXPECT_NE(b["message"].get<std::string>().find("nests deeper"), std::string::npos) << tc.name;
    }
    EXPECT_EQ(get(c, "/projects/p")->status, 200) << tc.name << ": the emulator must keep serving";
  }
  EXPECT_EQ(state(emu), before);
  auto log = emu.client().Get("/__emulator/requests");
  ASSERT_TRUE(log);
  ASSERT_EQ(log->status, 200);
  Json entries = Json::parse(log->body)["requests"];
  ASSERT_FALSE(entries.empty());
  // Entry 1 is the first row of the table, whose body is exactly deepSmall. The state snapshot
  // taken between the two requests must not appear in the log, or this index would shift.
  EXPECT_TRUE(entries[1]["json"].is_null()) << "a body nested too deep is logged as text only";
  EXPECT_EQ(entries[1]["body"].get<std::string>().size(), deepSmall.size());

  // Deep but within bounds: a JSON variation value 100 levels deep is stored and read back.
  Json value = Json::parse(nested(100));
  // The object, the variations array and the variation object add three levels around the value,
  // so this body nests 103 deep, well under 256.
  auto r = post(c, "/flags/p",
                {{"name", "F"}, {"key", "f"}, {"variations", Json::array({{{"value", value}}, {{"value", value}}})}});
  ASSERT_EQ(r->status, 201) << r->body;
  EXPECT_EQ(body(get(c, "/flags/p/f"))["variations"][0]["value"], value);
}

TEST(PatchBounds, SelfCopiesAndDeepAddsAreRefusedBeforeTheyGrow) {
  Running emu;
  auto c = emu.client();
  ASSERT_EQ(post(c, "/projects", {{"name", "P"}, {"key", "p"}, {"tags", {"a", "b", "c"}}})->status, 201);
  const Json before = state(emu);

  // Each copy of /tags into itself doubles it: 22 of them would build gigabytes.
  Json copies = Json::array();
  // In compact text the tags start at 13 bytes, and each copy gives twice the size plus a comma:
  // 27, then 55, and 1,835,007 after the seventeenth. The bound is therefore crossed well before
  // the list ends.
  for (int i = 0; i < 22; ++i) copies.push_back({{"op", "copy"}, {"from", "/tags"}, {"path", "/tags/-"}});
  auto r = patch(c, "/projects/p", copies);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413) << r->body;
  // The patch itself is only about 1 KB, so this 413 must come from the size of the result, not of
  // the request body.
  EXPECT_NE(Json::parse(r->body)["message"].get<std::string>().find("larger than 1048576 bytes"), std::string::npos);

  // Each add puts a 50-deep value at the bottom of the one before: depth grows, size hardly.
  const Json level = Json::parse(nested(50, ""));
  Json deeper = Json::array({{{"op", "replace"}, {"path", "/name"}, {"value", level}}});
  std::string bottom = "/name";
  // From the outermost array of a level, 49 steps of /0 reach the innermost, empty one. The add
  // appends there, and the final /0 enters the new value for the next round. /name goes from 50
  // levels to 100, 150 and so on, so the fifth add, at 300, passes 256. Each operation nests only
  // 52 levels in the request, so the body check lets the patch through.
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 49; ++k) bottom += "/0";
    deeper.push_back({{"op", "add"}, {"path", bottom + "/-"}, {"value", level}});
    bottom += "/0";
  }
  r = patch(c, "/projects/p", deeper);
  EXPECT_EQ(r->status, 400) << r->body;
  EXPECT_NE(Json::parse(r->body)["message"].get<std::string>().find("nest deeper than 256"), std::string::npos);

  // One snapshot covers both patches. The early operations of each fit the bounds, so their effect
  // must be dropped along with the one that failed.
  EXPECT_EQ(state(emu), before) << "a refused patch changes nothing";

  // Copies that stay small still apply.
  Json small = Json::array({{{"op", "copy"}, {"from", "/name"}, {"path", "/tags/-"}},
                            {{"op", "move"}, {"from", "/tags/0"}, {"path", "/tags/-"}}});
  r = patch(c, "/projects/p", small);
  ASSERT_EQ(r->status, 200) << r->body;
  // The copy turns a, b, c into a, b, c, P; the move then takes a from the front and appends it.
  EXPECT_EQ(body(r)["tags"], Json::array({"b", "c", "P", "a"}));
}

TEST(PatchBounds, MeasureCountsCompactTextAndNesting) {
  struct Case {
    Json value;
    size_t depth;
  };
  // A scalar has depth 0 and an empty container 1. The mixed value reaches 3 through the outer
  // array, the object and its empty list.
  const std::vector<Case> cases = {
      {Json("text"), 0},
      {Json::array(), 1},
      {Json::object(), 1},
      {Json::parse(R"(["a", ["b"], {"k": "v", "l": []}])"), 3},
      {Json::parse(nested(40, R"("x")")), 40},
  };
  for (const auto& tc : cases) {
    // The bound is far above these values, so the walk finishes and the byte count must equal the
    // dump exactly.
    Extent e = measure(tc.value, 1 << 20);
    EXPECT_EQ(e.bytes, tc.value.dump().size()) << tc.value.dump();
    EXPECT_EQ(e.depth, tc.depth) << tc.value.dump();
  }
  Json big = Json::array();
  for (int i = 0; i < 100000; ++i) big.push_back("0123456789");
  // The array takes 1,300,001 bytes: 12 for each quoted string, the commas and two brackets. Only
  // "more than 1000" is promised, because the walk may stop once past its bound.
  EXPECT_GT(measure(big, 1000).bytes, 1000u) << "past the bound, whatever the walk left out";
  // The document measures 1,300,007 bytes before the copy and about twice that after it, both over
  // this limit. The removal below stays under its limit of 2,000,000.
  EXPECT_THROW(applyPatch(Json::object({{"a", big}}), Json::array({{{"op", "copy"}, {"from", "/a"}, {"path", "/b"}}}),
                          PatchLimits{.maxBytes = 1000000}),
               ApiError);
  EXPECT_NO_THROW(applyPatch(Json::object({{"a", big}}), Json::array({{{"op", "remove"}, {"path", "/a/0"}}}),
                             PatchLimits{.maxBytes = 2000000}));
}

TEST(ChunkedBodies, AreHeldToTheBodyLimitAndTheConnectionStaysInStep) {
  Running emu;  // 64 KiB limit
  auto c = emu.client(true);
  // A content provider given without a length makes httplib send the body in chunks, so no
  // Content-Length announces the size beforehand.
  auto chunked = [&](size_t size, const std::string& json) {
    return c.Post(
        "/api/v2/projects",
        [json, size](size_t offset, httplib::DataSink& sink) {
          if (offset >= size) {
            sink.done();
            return true;
          }
          std::string piece = offset == 0 ? json : std::string();
          // The first piece is the JSON padded with spaces and later ones are spaces alone.
          // Whitespace after a JSON value is legal, so the body stays valid at any size: 2000
          // bytes go out as one piece, 1 MiB as 64 pieces of 16 KiB.
          piece.resize(std::min<size_t>(16 * 1024, size - offset), ' ');
          sink.write(piece.data(), piece.size());
          return true;
        },
        "application/json");
  };
  auto r = chunked(1 << 20, R"({"name":"Big","key":"big"})");
  ASSERT_TRUE(r) << "the emulator must reply, not drop the connection";
  EXPECT_EQ(r->status, 413) << r->body;
  EXPECT_EQ(Json::parse(r->body)["code"], "payload_too_large");

  r = chunked(2000, R"({"name":"Small","key":"small"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 201) << "a chunked body under the limit is served: " << r->body;
  EXPECT_EQ(get(c, "/projects/small")->status, 200);
  EXPECT_EQ(get(c, "/projects/big")->status, 404);
  // A count of 1 means the refused upload and the requests after it shared one connection.
  EXPECT_EQ(emu.emulator().connections(), 1u) << "the rest of the large body was not read as requests";
}

TEST(FailedWrites, LeaveTheWholeStateAsItWas) {
  Running emu;
  auto c = emu.client();
  ASSERT_EQ(post(c, "/projects", {{"name", "P"}, {"key", "p"}})->status, 201);
  ASSERT_EQ(post(c, "/flags/p", {{"name", "F"}, {"key", "f"}})->status, 201);
  Json env = {{"name", "S"}, {"key", "s"}, {"color", ""}};
  struct Case {
    const char* name;
    std::string path;
    Json body;
    int status;
  };
  // In the list cases the bad entry comes second, after a valid one, so a write that stored
  // entries as it went would leave the first behind.
  const std::vector<Case> cases = {
      {"project with a duplicate environment",
       "/projects",
       {{"name", "Q"}, {"key", "q"}, {"environments", {env, env}}},
       409},
      {"project with a bad second environment",
       "/projects",
       {{"name", "Q"}, {"key", "q"}, {"environments", {env, {{"name", "T"}, {"key", "t"}, {"defaultTtl", -1}}}}},
       400},
      {"invitations with a bad second one", "/members",
       Json::array({{{"email", "a@example.com"}}, {{"email", "nobody"}}}), 400},
      {"invitations naming one address twice", "/members",
       Json::array({{{"email", "b@example.com"}}, {{"email", "b@example.com"}}}), 409},
      {"flag with a bad default", "/flags/p", {{"name", "G"}, {"key", "g"}, {"defaults", {{"onVariation", 7}}}}, 400},
  };
  for (const auto& tc : cases) {
    // Taken anew for each case, so a stray change is reported under the case that made it.
    const Json before = state(emu);
    auto r = post(c, tc.path, tc.body);
    ASSERT_TRUE(r) << tc.name;
    EXPECT_EQ(r->status, tc.status) << tc.name << ": " << r->body;
    EXPECT_EQ(state(emu), before) << tc.name << " must change nothing, not even the identifier sequence";
  }
  // The same create, valid, then gets the identifiers the failed ones would have drawn.
  auto r = post(c, "/projects", {{"name", "Q"}, {"key", "q"}, {"environments", {env}}});
  // Key q was used by two of the refused creates; a leftover from either would turn this into a
  // 409.
  ASSERT_EQ(r->status, 201) << r->body;
  EXPECT_EQ(body(r)["environments"].size(), 1u);
}

TEST(AccountLimit, CountsEachTokensRequestsPerWallClockSecond) {
  AccountLimit limit(3);
  const auto at = [](int64_t ms) { return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)); };
  struct Case {
    const char* token;
    int64_t ms;
    bool allowed;
    int64_t remaining, resetMs, retryAfter;
  };
  // The rows share one limiter, so their order matters. Token a spends its three requests by 5300
  // and is refused at 5999, where the 1 ms left is reported as a whole second. At 6000 a new
  // window opens with 2 remaining. Token b has its own count, and the row at 9000 shows that
  // windows follow the clock, not the previous request.
  const std::vector<Case> cases = {
      {"a", 5100, true, 2, 6000, 0}, {"a", 5200, true, 1, 6000, 0},  {"b", 5300, true, 2, 6000, 0},
      {"a", 5300, true, 0, 6000, 0}, {"a", 5999, false, 0, 6000, 1}, {"a", 6000, true, 2, 7000, 0},
      {"b", 6500, true, 2, 7000, 0}, {"a", 9000, true, 2, 10000, 0},
  };
  for (const auto& c : cases) {
    const LimitVerdict v = limit.take(c.token, at(c.ms));
    EXPECT_EQ(v.allowed, c.allowed) << c.token << " at " << c.ms;
    EXPECT_EQ(v.remaining, c.remaining) << c.token << " at " << c.ms;
    EXPECT_EQ(v.resetMs, c.resetMs) << c.token << " at " << c.ms;
    EXPECT_EQ(v.retryAfter, c.retryAfter) << c.token << " at " << c.ms;
  }
}

TEST(AccountLimit, RefusedRequestsGet429WithTheBudgetHeadersAndChangeNothing) {
  Options options;
  options.token = kToken;
  options.rateLimit = 2;
  Emulator emu(options);
  const int port = emu.start();
  httplib::Client c("127.0.0.1", port);
  c.set_default_headers({{"Authorization", kToken}, {"QV-API-Version", "20160426"}});
  // Stay inside one window: start just after a second turns.
  const auto ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  while (ms() % 1000 > 100) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait ends within the first 100 ms or so of a second, leaving about 900 ms for three
  // requests. If the second turned between them, the budget would renew and the third would
  // succeed.
  auto first = c.Get("/api/v2/projects");
  auto second = c.Post("/api/v2/projects", R"({"key":"p","name":"P"})", "application/json");
  auto third = c.Post("/api/v2/projects", R"({"key":"q","name":"Q"})", "application/json");
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->get_header_value("X-Ratelimit-Remaining"), "1");
  EXPECT_EQ(second->status, 201);
  EXPECT_EQ(second->get_header_value("X-Ratelimit-Remaining"), "0");
  EXPECT_EQ(third->status, 429);
  EXPECT_EQ(third->get_header_value("Retry-After"), "1");
  EXPECT_EQ(third->get_header_value("X-Ratelimit-Remaining"), "0");
  const int64_t reset = std::stoll(third->get_header_value("X-Ratelimit-Reset"));
  EXPECT_EQ(reset % 1000, 0);
  // The clock is read after the replies, so the window may just have ended; one second of slack
  // allows for that.
  EXPECT_GT(reset, ms() - 1000);
  EXPECT_EQ(Json::parse(third->body)["code"], "rate_limited");
  EXPECT_EQ(c.Get("/__emulator/state")->status, 200) << "the test controls are not limited";
  // Read straight from the store, which must hold only the project made by the second request.
  EXPECT_EQ(emu.store().data()["projects"].size(), 1u) << "the refused create made nothing";
}

}  // namespace
}  // namespace emulator::testing
