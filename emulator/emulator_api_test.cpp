// The service behaviour: objects, defaults, keys, conflicts, JSON Patch semantics and paging.
#include "emulator/test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

namespace emulator::testing {
namespace {

// The whole string must match, so 23 or 25 digits or an upper-case A to F fail. The is_string
// check comes first because get would throw on the null that a missing member reads as.
bool isHexId(const Json& v) {
  return v.is_string() && std::regex_match(v.get<std::string>(), std::regex("[0-9a-f]{24}"));
}

// Gives each test its own emulator that already holds the project demo, with the two default
// environments production and test that the paths below rely on. emu_ must stay declared before
// c_: members are initialised in declaration order, and c_ is built from emu_.
class Api : public ::testing::Test {
 protected:
  // ASSERT_TRUE(r) guards the dereference on the next line, since a request that got no reply
  // yields an empty result. A fatal failure here makes GoogleTest skip the test body, so no test
  // runs without its project.
  void SetUp() override {
    auto r = post(c_, "/projects", {{"name", "Demo"}, {"key", "demo"}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
  }
  Running emu_{3};
  httplib::Client c_ = emu_.client();
};

TEST_F(Api, NewProjectGetsTheTwoDefaultEnvironmentsWithGeneratedKeys) {
  auto r = get(c_, "/projects/demo");
  ASSERT_EQ(r->status, 200);
  EXPECT_NE(r->get_header_value("Content-Type").find("application/json"), std::string::npos);
  Json p = body(r);
  EXPECT_TRUE(isHexId(p["_id"]));
  ASSERT_EQ(p["environments"].size(), 2u);
  EXPECT_EQ(p["environments"][0]["key"], "production");
  EXPECT_EQ(p["environments"][1]["key"], "test");
  std::set<std::string> values;
  for (const auto& e : p["environments"]) {
    EXPECT_TRUE(isHexId(e["_id"]));
    EXPECT_EQ(e["apiKey"].get<std::string>().rfind("sdk-", 0), 0u);
    EXPECT_EQ(e["mobileKey"].get<std::string>().rfind("mob-", 0), 0u);
    values.insert({e["_id"].get<std::string>(), e["apiKey"].get<std::string>(), e["mobileKey"].get<std::string>()});
  }
  // Two environments with an _id, an apiKey and a mobileKey each make 2 * 3 = 6 values; a repeat,
  // even between two kinds, would leave the set smaller.
  EXPECT_EQ(values.size(), 6u) << "generated values must be distinct";
}

TEST_F(Api, ProjectWithEnvironmentsGetsOnlyThoseAndABadOneCreatesNothing) {
  Json envs = Json::array({{{"name", "Staging"}, {"key", "staging"}, {"color", ""}}});
  auto r = post(c_, "/projects", {{"name", "Two"}, {"key", "two"}, {"environments", envs}});
  ASSERT_EQ(r->status, 201) << r->body;
  ASSERT_EQ(body(r)["environments"].size(), 1u);
  EXPECT_EQ(body(r)["environments"][0]["key"], "staging");

  // envs now holds two environments with the key staging. The project key three is new, so the 409
  // can come only from that repeat, and the 404 after it shows that the project was not kept.
  envs.push_back({{"name", "Dup"}, {"key", "staging"}, {"color", ""}});
  r = post(c_, "/projects", {{"name", "Three"}, {"key", "three"}, {"environments", envs}});
  EXPECT_EQ(r->status, 409);
  EXPECT_EQ(get(c_, "/projects/three")->status, 404) << "a failed create must leave nothing behind";
}

TEST_F(Api, DuplicateKeysConflictAndMissingObjectsAreNotFound) {
  struct Case {
    std::string path;
    Json body;
    int status;
  };
  // These four objects, with the project and its test environment from SetUp, are what the first
  // six cases collide with. The last three cases name a project or an environment that does not
  // exist.
  post(c_, "/flags/demo", {{"name", "F"}, {"key", "f"}});
  post(c_, "/segments/demo/test", {{"name", "S"}, {"key", "s"}});
  post(c_, "/roles", {{"name", "R"}, {"key", "r"}, {"policy", nullptr}});
  post(c_, "/members", Json::array({{{"email", "a@example.com"}}}));
  const std::vector<Case> cases = {
      {"/projects", {{"name", "Demo"}, {"key", "demo"}}, 409},
      {"/projects/demo/environments", {{"name", "T"}, {"key", "test"}, {"color", ""}}, 409},
      {"/flags/demo", {{"name", "F"}, {"key", "f"}}, 409},
      {"/segments/demo/test", {{"name", "S"}, {"key", "s"}}, 409},
      {"/roles", {{"name", "R"}, {"key", "r"}, {"policy", Json::array()}}, 409},
      {"/members", Json::array({{{"email", "a@example.com"}}}), 409},
      {"/flags/nope", {{"name", "F"}, {"key", "g"}}, 404},
      {"/segments/demo/nope", {{"name", "S"}, {"key", "t"}}, 404},
      {"/destinations/demo/nope", {{"name", "D"}, {"kind", "segment"}, {"config", {{"writeKey", "k"}}}}, 404},
  };
  for (const auto& tc : cases) {
    auto r = post(c_, tc.path, tc.body);
    EXPECT_EQ(r->status, tc.status) << tc.path << " " << r->body;
    Json b = body(r);
    EXPECT_TRUE(b["code"].is_string() && b["message"].is_string()) << r->body;
  }
  // The parents in these paths exist, so the last part alone is what is missing. GET and DELETE
  // must agree on that: deleting an absent object is an error and not a silent success.
  for (const char* path : {"/projects/none", "/projects/demo/environments/none", "/flags/demo/none",
                           "/segments/demo/test/none", "/webhooks/0123456789abcdef01234567", "/roles/none",
                           "/members/0123456789abcdef01234567", "/destinations/demo/test/0123456789abcdef01234567"}) {
    EXPECT_EQ(get(c_, path)->status, 404) << path;
    EXPECT_EQ(c_.Delete(("/api/v2" + std::string(path)).c_str())->status, 404) << path;
  }
}

// Projects are looked up through an index by key: it must follow deletes in the middle of the
// list, a failed create's rollback and a reloaded state.
TEST_F(Api, ProjectsAreFoundByKeyAfterDeletesRollbacksAndAReload) {
  for (const char* key : {"p1", "p2", "p3", "p4"})
    ASSERT_EQ(post(c_, "/projects", {{"name", key}, {"key", key}})->status, 201);
  // p2 stands between p1 and p3, so removing it moves p3 and p4 up one place. A position
  // remembered from before would then find a neighbour with status 200, which is why the loop
  // below compares the key as well.
  ASSERT_EQ(c_.Delete("/api/v2/projects/p2")->status, 204);
  Json env = {{"name", "S"}, {"key", "s"}, {"color", ""}};
  ASSERT_EQ(post(c_, "/projects", {{"name", "Q"}, {"key", "q"}, {"environments", {env, env}}})->status, 409);
  for (const char* key : {"demo", "p1", "p3", "p4"}) {
    auto r = get(c_, std::string("/projects/") + key);
    ASSERT_EQ(r->status, 200) << key;
    EXPECT_EQ(body(r)["key"], key);
  }
  EXPECT_EQ(get(c_, "/projects/p2")->status, 404);
  EXPECT_EQ(get(c_, "/projects/q")->status, 404);
  ASSERT_EQ(post(c_, "/projects", {{"name", "again"}, {"key", "p2"}})->status, 201);
  EXPECT_EQ(post(c_, "/projects", {{"name", "twice"}, {"key", "p2"}})->status, 409);
  // The list is now demo, p1, p3, p4, p2, as the new p2 goes to the end. Offset 3 skips the first
  // three, so the page holds p4 and p2, and index 1 is p2.
  EXPECT_EQ(body(get(c_, "/projects?limit=3&offset=3"))["items"][1]["key"], "p2") << "creation order is kept";

  // The new state replaces the old one whole: p1 is gone, and p3 is now second where it was third.
  // Deleting x afterwards moves p3 to the front, so the lookup is tested after a reload and after
  // a delete on top of it.
  auto put = emu_.client().Put("/__emulator/state", Json{{"projects", {{{"key", "x"}}, {{"key", "p3"}}}}}.dump(),
                               "application/json");
  ASSERT_EQ(put->status, 200) << put->body;
  EXPECT_EQ(get(c_, "/projects/p1")->status, 404);
  EXPECT_EQ(body(get(c_, "/projects/p3"))["key"], "p3");
  ASSERT_EQ(c_.Delete("/api/v2/projects/x")->status, 204);
  EXPECT_EQ(body(get(c_, "/projects/p3"))["key"], "p3");
}

TEST_F(Api, FlagsHoldAConfigurationForEveryEnvironmentOfTheirProject) {
  // A null variations counts as not given: the flag becomes a boolean one with two variations, and
  // offVariation 1 is the index of the second.
  auto r = post(c_, "/flags/demo", {{"name", "F"}, {"key", "f"}, {"variations", nullptr}});
  ASSERT_EQ(r->status, 201) << r->body;
  Json flag = body(r);
  EXPECT_EQ(flag["kind"], "boolean");
  ASSERT_EQ(flag["variations"].size(), 2u);
  ASSERT_EQ(flag["environments"].size(), 2u);
  EXPECT_EQ(flag["environments"]["production"]["on"], false);
  EXPECT_EQ(flag["environments"]["production"]["offVariation"], 1);

  r = post(c_, "/projects/demo/environments", {{"name", "Staging"}, {"key", "staging"}, {"color", "00ff00"}});
  ASSERT_EQ(r->status, 201) << r->body;
  flag = body(get(c_, "/flags/demo/f"));
  EXPECT_TRUE(flag["environments"].contains("staging")) << "a new environment extends every flag";

  Json only = body(get(c_, "/flags/demo/f?env=staging"));
  EXPECT_EQ(only["environments"].size(), 1u);

  ASSERT_EQ(c_.Delete("/api/v2/projects/demo/environments/staging")->status, 204);
  EXPECT_FALSE(body(get(c_, "/flags/demo/f"))["environments"].contains("staging"));
}

// A flag still named as a prerequisite (archived flags' targeting too) is not deleted; once no
// flag names it, it is.
TEST_F(Api, AFlagNamedAsAPrerequisiteIsNotDeleted) {
  ASSERT_EQ(post(c_, "/flags/demo", {{"name", "P"}, {"key", "p"}})->status, 201);
  ASSERT_EQ(post(c_, "/flags/demo", {{"name", "F"}, {"key", "f"}})->status, 201);
  const Json path = "/environments/test/prerequisites";
  auto prerequisites = [&](Json value, bool archived) {
    Json ops = Json::array({{{"op", "replace"}, {"path", path}, {"value", value}},
                            {{"op", "replace"}, {"path", "/archived"}, {"value", archived}}});
    return patch(c_, "/flags/demo/f", {{"comment", "Terraform"}, {"patch", ops}})->status;
  };
  ASSERT_EQ(prerequisites(Json::array({{{"key", "p"}, {"variation", 0}}}), true), 200);
  auto r = c_.Delete("/api/v2/flags/demo/p");
  ASSERT_EQ(r->status, 409) << r->body;
  // The reply body is JSON text, so the quotes inside the message arrive escaped; the raw string
  // literal keeps the backslashes needed to match them.
  EXPECT_NE(r->body.find(R"(prerequisite of flag \"f\" in environment \"test\")"), std::string::npos) << r->body;
  EXPECT_EQ(get(c_, "/flags/demo/p")->status, 200) << "the refused flag is kept";
  // f is first restored with its prerequisite still in place and then cleared by a second patch,
  // so p is deleted only after a live f has stopped naming it.
  ASSERT_EQ(prerequisites(Json::array({{{"key", "p"}, {"variation", 0}}}), false), 200);
  ASSERT_EQ(prerequisites(Json::array(), false), 200);
  EXPECT_EQ(c_.Delete("/api/v2/flags/demo/p")->status, 204);
}

TEST_F(Api, TargetingPatchUnderAnEnvironmentChangesOnlyThatConfiguration) {
  post(c_, "/flags/demo",
       {{"name", "F"},
        {"key", "f"},
        {"variations", Json::array({{{"value", "a"}}, {{"value", "b"}}, {{"value", "c"}}})}});
  // variation is an index from 0, so 2 names the third value, c; a flag with the two default
  // variations would have no such index.
  Json rule = {{"variation", 2}, {"clauses", Json::array({{{"attribute", "email"}, {"op", "in"}, {"values", {"x"}}}})}};
  Json ops = Json::array({
      {{"op", "replace"}, {"path", "/environments/production/on"}, {"value", true}},
      {{"op", "replace"}, {"path", "/environments/production/rules"}, {"value", Json::array({rule})}},
      {{"op", "replace"}, {"path", "/environments/production/trackEvents"}, {"value", false}},
      {{"op", "replace"}, {"path", "/environments/production/prerequisites"}, {"value", Json::array()}},
      {{"op", "replace"}, {"path", "/environments/production/offVariation"}, {"value", 0}},
      {{"op", "replace"}, {"path", "/environments/production/targets"}, {"value", Json::array({{{"values", {"u1"}}}})}},
      {{"op", "replace"}, {"path", "/environments/production/fallthrough"}, {"value", {{"variation", 1}}}},
  });
  auto r = patch(c_, "/flags/demo/f", {{"comment", "Terraform"}, {"patch", ops}});
  ASSERT_EQ(r->status, 200) << r->body;
  Json flag = body(r);
  Json prod = flag["environments"]["production"];
  EXPECT_EQ(prod["on"], true);
  EXPECT_EQ(prod["fallthrough"]["variation"], 1);
  ASSERT_EQ(prod["rules"].size(), 1u);
  // The rule was sent without an _id. value() gives the empty string when the member is absent, so
  // a missing one fails this check instead of throwing.
  EXPECT_FALSE(prod["rules"][0].value("_id", "").empty()) << "the service names each rule";
  // Seven operations raise the version by one, from 1 to 2: the count goes up per patch and not
  // per operation. The test environment keeps 1, as nothing under its path was sent.
  EXPECT_EQ(prod["version"], 2);
  EXPECT_EQ(flag["environments"]["test"]["version"], 1);
  EXPECT_EQ(flag["_version"], 2);
  EXPECT_EQ(body(get(c_, "/flags/demo/f"))["environments"]["production"], prod) << "the change is stored";
}

// Archiving keeps a flag (and its key) with its targeting frozen; the archived filter of the list
// tells archived flags from live ones; restoring lets the targeting change again.
TEST_F(Api, AnArchivedFlagKeepsItsKeyAndItsTargetingUntilRestored) {
  post(c_, "/flags/demo", {{"name", "F"}, {"key", "f"}});
  post(c_, "/flags/demo", {{"name", "G"}, {"key", "g"}});
  auto op = [](const char* path, Json value) { return Json{{"op", "replace"}, {"path", path}, {"value", value}}; };
  auto r = patch(c_, "/flags/demo/f", {{"patch", {op("/archived", true)}}});
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(body(r)["archived"], true);
  EXPECT_TRUE(body(r)["archivedDate"].is_number());
  EXPECT_FALSE(body(get(c_, "/flags/demo/g")).contains("archivedDate")) << "a live flag has no archivedDate";

  auto keys = [&](const std::string& query) {
    std::vector<std::string> out;
    // The reply needs a name: before C++23, a range-for over body(...)["items"] would walk into a
    // temporary that is already destroyed.
    const Json list = body(get(c_, "/flags/demo" + query));
    for (const auto& item : list["items"]) out.push_back(item["key"]);
    return out;
  };
  EXPECT_EQ(keys(""), std::vector<std::string>{"g"});
  EXPECT_EQ(keys("?archived=true"), std::vector<std::string>{"f"});
  EXPECT_EQ(post(c_, "/flags/demo", {{"name", "F"}, {"key", "f"}})->status, 409) << "the archived flag holds its key";

  struct Case {
    const char* name;
    Json ops;
    int status;
  };
  // The cases run in order on the same flag. f stays archived through the first three, and the
  // last one restores it and changes targeting in one patch, restore first. The description set in
  // the third case and the on set in the last are checked after the loop.
  const std::vector<Case> cases = {
      {"targeting of an archived flag", {op("/environments/test/on", true)}, 400},
      {"archiving again changes nothing", {op("/archived", true)}, 200},
      {"the flag's own fields", {op("/description", "kept for audit")}, 200},
      {"restore with a targeting change", {op("/archived", false), op("/environments/test/on", true)}, 200},
  };
  for (const auto& tc : cases) {
    Json before = body(get(c_, "/flags/demo/f"));
    r = patch(c_, "/flags/demo/f", {{"patch", tc.ops}});
    EXPECT_EQ(r->status, tc.status) << tc.name << ": " << r->body;
    if (tc.status == 400) {
      EXPECT_EQ(body(get(c_, "/flags/demo/f")), before) << tc.name << " must change nothing";
    }
  }
  Json restored = body(get(c_, "/flags/demo/f"));
  EXPECT_EQ(restored["archived"], false);
  EXPECT_FALSE(restored.contains("archivedDate"));
  EXPECT_EQ(restored["environments"]["test"]["on"], true);
  EXPECT_EQ(restored["description"], "kept for audit");
}

TEST_F(Api, PatchesThatCannotApplyAreRejectedWholeAndChangeNothing) {
  post(c_, "/flags/demo", {{"name", "F"}, {"key", "f"}});
  struct Case {
    const char* name;
    Json body;
    int status;
  };
  auto op = [](const char* o, const char* path, Json value) {
    return Json{{"op", o}, {"path", path}, {"value", std::move(value)}};
  };
  const std::vector<Case> cases = {
      {"replace a declared member", {{"patch", {op("replace", "/name", "G")}}}, 200},
      {"bare operation list", Json::array({op("replace", "/description", "d")}), 200},
      {"empty comment object", Json::object(), 200},
      {"replace a missing member", {{"patch", {op("replace", "/nothing", 1)}}}, 400},
      {"remove a missing variation", {{"patch", {op("remove", "/variations/5", nullptr)}}}, 400},
      {"add an unknown member", {{"patch", {op("add", "/colour", "red")}}}, 400},
      {"wrong type", {{"patch", {op("replace", "/temporary", "yes")}}}, 400},
      {"read-only member", {{"patch", {op("replace", "/_version", 9)}}}, 400},
      {"variation index out of range", {{"patch", {op("replace", "/environments/test/offVariation", 2)}}}, 400},
      {"environment the project lacks", {{"patch", {op("add", "/environments/staging", Json::object())}}}, 400},
      {"unknown operation", {{"patch", {op("frobnicate", "/name", "x")}}}, 400},
      {"operation without path", {{"patch", Json::array({{{"op", "replace"}, {"value", 1}}})}}, 400},
      {"patch is not a list", {{"patch", "replace everything"}}, 400},
      {"failed test", {{"patch", {op("test", "/name", "other"), op("replace", "/name", "H")}}}, 400},
      {"second operation fails", {{"patch", {op("replace", "/name", "I"), op("replace", "/nothing", 1)}}}, 400},
      {"maintainer names no member", {{"patch", {op("replace", "/maintainerId", "0123456789abcdef01234567")}}}, 400},
  };
  for (const auto& tc : cases) {
    // Taken anew for each case, since the cases with status 200 may change the flag; the
    // comparison then covers the one patch just sent.
    Json before = body(get(c_, "/flags/demo/f"));
    auto r = patch(c_, "/flags/demo/f", tc.body);
    ASSERT_TRUE(r) << tc.name;
    EXPECT_EQ(r->status, tc.status) << tc.name << ": " << r->body;
    if (tc.status == 400) {
      EXPECT_TRUE(body(r)["message"].is_string()) << tc.name;
      EXPECT_EQ(body(get(c_, "/flags/demo/f")), before) << tc.name << " must change nothing";
    }
  }
  EXPECT_EQ(body(get(c_, "/flags/demo/f"))["name"], "G");
}

TEST_F(Api, EveryFamilyAcceptsTheProvidersUpdateAndRejectsAMissingPath) {
  post(c_, "/segments/demo/test", {{"name", "S"}, {"key", "s"}});
  auto webhook = body(
      post(c_, "/webhooks", {{"url", "https://example.com/h"}, {"sign", true}, {"on", true}, {"secret", "s3cret"}}));
  post(c_, "/roles", {{"name", "R"}, {"key", "r"}, {"policy", nullptr}});
  // An invitation is a list and so is its reply, hence items[0]. The role r was created just
  // before, and the member's case below puts it in customRoles.
  auto member = body(post(c_, "/members", Json::array({{{"email", "m@example.com"}, {"role", ""}}})))["items"][0];
  auto dest = body(post(c_, "/destinations/demo/test",
                        {{"name", "D"}, {"kind", "segment"}, {"config", {{"writeKey", "wk-1234567890"}}}}));
  // v is a Json parameter, so a braced {"u1"} becomes the one-element list ["u1"], while
  // {{"writeKey", "..."}}, a list of string-first pairs, becomes an object.
  auto rep = [](const char* path, Json v) { return Json{{"op", "replace"}, {"path", path}, {"value", v}}; };
  struct Case {
    std::string path;
    Json ops;
  };
  // Webhooks, members and destinations are addressed by the _id the service generated, so their
  // paths come from the create replies; the other families use the key chosen above.
  const std::vector<Case> cases = {
      {"/projects/demo", {rep("/name", "D2"), rep("/tags", Json::array({"t"}))}},
      {"/projects/demo/environments/test",
       {rep("/name", "T"), rep("/color", "ffffff"), rep("/defaultTtl", 5), rep("/secureMode", true),
        rep("/defaultTrackEvents", false), rep("/tags", Json::array()), rep("/requireComments", true),
        rep("/confirmChanges", false)}},
      {"/segments/demo/test/s",
       {rep("/name", "S"), rep("/description", ""), rep("/tags", Json::array()), rep("/included", {"u1"}),
        rep("/excluded", Json::array()), rep("/rules", Json::array({{{"clauses", Json::array()}, {"weight", 50}}}))}},
      {"/webhooks/" + webhook["_id"].get<std::string>(),
       {rep("/url", "https://example.com/h2"), rep("/secret", "s3cret"), rep("/on", false), rep("/name", "W"),
        rep("/tags", {"x"})}},
      {"/roles/r",
       {rep("/name", "R"), rep("/description", ""),
        rep("/policy", Json::array({{{"resources", {"proj/*"}}, {"actions", {"*"}}, {"effect", "allow"}}}))}},
      {"/members/" + member["_id"].get<std::string>(), {rep("/role", "writer"), rep("/customRoles", {"r"})}},
      {"/destinations/demo/test/" + dest["_id"].get<std::string>(),
       {rep("/name", "D"), rep("/kind", "segment"), rep("/on", true), rep("/config", {{"writeKey", "wk-0987654321"}})}},
  };
  // Each path gets three patches: one that is accepted, one naming an unknown member, and one
  // whose single operation is not inside a list. The last two must give 400 whatever the family.
  for (const auto& tc : cases) {
    auto r = patch(c_, tc.path, tc.ops);
    EXPECT_EQ(r->status, 200) << tc.path << ": " << r->body;
    r = patch(c_, tc.path, Json::array({rep("/noSuchMember", 1)}));
    EXPECT_EQ(r->status, 400) << tc.path;
    r = patch(c_, tc.path, {{"op", "replace"}, {"path", "/name"}, {"value", "x"}});
    EXPECT_EQ(r->status, 400) << tc.path << ": a single object is not a patch";
  }
  Json w = body(get(c_, "/webhooks/" + webhook["_id"].get<std::string>()));
  EXPECT_EQ(w["secret"], "s3cret") << "the webhook secret is stored and returned";
  Json m = body(get(c_, "/members/" + member["_id"].get<std::string>()));
  EXPECT_EQ(m["_pendingInvite"], true);
  EXPECT_EQ(m["role"], "writer");
}

TEST_F(Api, DestinationCredentialsComeBackObscuredAndAreKeptWhenSentBackSo) {
  auto r = post(c_, "/destinations/demo/test",
                {{"name", "M"},
                 {"kind", "mparticle"},
                 {"config",
                  {{"apiKey", "key-abcdefgh1234"},
                   {"secret", "sec-abcdefgh5678"},
                   {"userIdentity", "customer_id"},
                   {"environment", "production"}}}});
  ASSERT_EQ(r->status, 201) << r->body;
  Json d = body(r);
  // The key has 16 characters: the first 12 come back as asterisks and the last 4 as they are.
  // userIdentity is not a credential and comes back in full.
  EXPECT_EQ(d["config"]["apiKey"], "************1234");
  EXPECT_EQ(d["config"]["userIdentity"], "customer_id");
  const std::string path = "/destinations/demo/test/" + d["_id"].get<std::string>();
  // Sending the obscured config back must not store the asterisks. The create reply shows the
  // obscured form, so the value really stored is read from the emulator's state instead.
  Json sentBack = d["config"];
  r = patch(c_, path, Json::array({{{"op", "replace"}, {"path", "/config"}, {"value", sentBack}}}));
  ASSERT_EQ(r->status, 200) << r->body;
  Json state = body(emu_.client().Get("/__emulator/state"));
  EXPECT_EQ(state["destinations"]["demo/test"][0]["config"]["apiKey"], "key-abcdefgh1234");

  // A null streamName counts as missing, so the create is refused although the member is present.
  r = post(
      c_, "/destinations/demo/test",
      {{"name", "K"}, {"kind", "kinesis"}, {"config", {{"region", "eu"}, {"roleArn", "a"}, {"streamName", nullptr}}}});
  EXPECT_EQ(r->status, 400) << "a kinesis destination needs its stream name";
}

TEST_F(Api, ListsPageWithNextLinksUntilTheLastPage) {
  Json invitations = Json::array();
  for (int i = 0; i < 7; ++i) invitations.push_back({{"email", "m" + std::to_string(i) + "@example.com"}});
  ASSERT_EQ(post(c_, "/members", invitations)->status, 201);
  std::vector<std::string> seen;
  std::string next = "/api/v2/members";
  int pages = 0;
  // Follows the next links as a client would. Seven members on pages of three come as 3, 3 and 1;
  // the bound of 10 ends the loop if a next link keeps coming back.
  while (!next.empty() && pages < 10) {
    auto r = c_.Get(next.c_str());
    ASSERT_EQ(r->status, 200) << r->body;
    Json b = body(r);
    EXPECT_LE(b["items"].size(), 3u);
    for (const auto& m : b["items"]) seen.push_back(m["email"]);
    next = b["_links"].contains("next") ? b["_links"]["next"]["href"].get<std::string>() : "";
    ++pages;
  }
  EXPECT_EQ(pages, 3);
  ASSERT_EQ(seen.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(seen[i], "m" + std::to_string(i) + "@example.com");

  Json exact = body(get(c_, "/projects"));
  EXPECT_FALSE(exact["_links"].contains("next")) << "one project fits one page";
  EXPECT_EQ(get(c_, "/members?offset=x")->status, 400);
  EXPECT_EQ(body(get(c_, "/members?limit=2&offset=6"))["items"].size(), 1u);
}

TEST_F(Api, ParallelCreatesAllLandWithDistinctIdentifiers) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop variable changes while the thread starts. Each
    // thread uses its own client, and nothing is asserted here: the results are judged after the
    // join, from the stored state.
    threads.emplace_back([this, t] {
      auto client = emu_.client(true);
      for (int i = 0; i < 10; ++i) {
        const std::string key = "f" + std::to_string(t) + "-" + std::to_string(i);
        post(client, "/flags/demo", {{"name", key}, {"key", key}});
        post(client, "/members", Json::array({{{"email", key + "@example.com"}}}));
      }
    });
  }
  for (auto& th : threads) th.join();
  Json state = body(emu_.client().Get("/__emulator/state"));
  // 8 threads times 10 creates make 80; a lost write would leave fewer. The set below drops
  // repeats, so 80 there means that no two members share an _id.
  EXPECT_EQ(state["flags"]["demo"].size(), 80u);
  std::set<std::string> ids;
  for (const auto& m : state["members"]) ids.insert(m["_id"].get<std::string>());
  EXPECT_EQ(ids.size(), 80u);
}

}  // namespace
}  // namespace emulator::testing
