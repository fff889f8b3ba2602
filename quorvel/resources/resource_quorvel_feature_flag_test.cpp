/*
 * Runs the feature flag resource's create, read, update, exists, delete and plan check against a
 * scripted transport instead of a network. A test queues replies in the order the resource will
 * ask for them, calls one function with state and plan values built by the fixture, and compares
 * the recorded requests, the error, the ID and the diagnostics. The queue lives as long as the
 * fixture, so a reply left over from one table case would answer the next one. ID splitting and
 * schema descriptions are checked without any service.
 */
#include "quorvel/resources/resource_quorvel_feature_flag.h"

#include <gtest/gtest.h>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/normalize.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/value.h"

#include <deque>
#include <map>
#include <mutex>

#include "api-client/client.h"
#include "api-client/logger.h"
#include "plugin/framework/resource_data.h"
#include "quorvel/config.h"
#include "quorvel/helper.h"

namespace quorvel {
namespace {

using plugin::Value;

// A transport answering from a queue of (status, body); status 0 is a connection failure.
class ScriptedService : public qvapi::HTTPClient {
 public:
  // Replies are handed out first in, first out, whatever the request is, so they must be queued in
  // the order of the calls.
  void reply(int status, std::string body = "{}") { script_.push_back({status, std::move(body)}); }
  // Records the request before choosing the answer, so a call that ends in a connection failure is
  // still seen. With nothing queued it answers 500 "unscripted", which turns an unexpected request
  // into an ordinary failure. The lock covers only this method; tests queue replies and look at
  // the record between calls.
  std::pair<std::shared_ptr<qvapi::Response>, qvapi::error> Do(const qvapi::Request& req) override {
    std::lock_guard<std::mutex> lock(mu_);
    // Keeps the method, the URL from "/api/v2" on and, when there is one, the body, each after a
    // space, as in "GET /api/v2/flags/p/f". A URL without that part would make substr throw.
    seen.push_back(req.Method + " " + req.URL.substr(req.URL.find("/api/v2")) + (req.Body ? " " + *req.Body : ""));
    auto [status, body] = script_.empty() ? std::pair<int, std::string>{500, "unscripted"} : script_.front();
    if (!script_.empty()) script_.pop_front();
    // A failed connection has no response at all, only an error, and that error's text reappears
    // in the messages the tests expect.
    if (status == 0) return {nullptr, qvapi::error::New("dial tcp 127.0.0.1:1: connect: connection refused")};
    auto resp = std::make_shared<qvapi::Response>();
    resp->StatusCode = status;
    static const std::map<int, std::string> reasons = {{200, "OK"},         {201, "Created"},
                                                       {204, "No Content"}, {404, "Not Found"},
                                                       {409, "Conflict"},   {500, "Internal Server Error"}};
    // A status outside the table is given the reason "Bad Request", which fits the 400 the tests
    // use.
    resp->Status = std::to_string(status) + " " + (reasons.count(status) ? reasons.at(status) : "Bad Request");
    resp->Header.Add("Content-Type", "application/json");
    resp->Body = body;
    return {resp, {}};
  }
  // Request lines in the order they were sent. Tests that loop over cases clear this before a case
  // to count only its own requests.
  std::vector<std::string> seen;

 private:
  std::mutex mu_;
  std::deque<std::pair<int, std::string>> script_;
};

// Gives each test a client wired to a ScriptedService, the schema, and a copy of the log lines.
// GoogleTest builds a new fixture per test, so replies and records do not pass from one test to
// another, only between the cases inside one.
class FlagLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is set outside the fixture but captures it, so TearDown must remove it before the
    // fixture is destroyed.
    qvapi::setLogSink([this](const std::string& l) { lines_.push_back(l); });
    auto cfg = qvapi::NewConfiguration();
    cfg->BasePath = "https://service.test/api/v2";
    cfg->HTTPClient = service_;
    auto c = std::make_shared<Client>();
    c->qv = qvapi::NewAPIClient(cfg);
    meta_ = std::shared_ptr<const Client>(c);
  }
  void TearDown() override { qvapi::setLogSink({}); }

  // A stored flag: project p, key f, two string variations, the given extra attributes.
  Value stored(Value::Fields extra = {}) {
    Value::Fields attrs = {{"id", Value::string("p/f")},
                           {"project_key", Value::string("p")},
                           {"key", Value::string("f")},
                           {"name", Value::string("Flag")},
                           {"variation_type", Value::string("string")},
                           {"variations", Value::list({Value::object({{"value", Value::string("a")}}),
                                                       Value::object({{"value", Value::string("b")}})})}};
    // An extra attribute replaces a default of the same name, which lets a test make the ID
    // unknown or swap the variations.
    for (auto& [k, v] : extra) attrs[k] = v;
    Value out;
    // Conforming gives the object the shape of the schema, as the resource expects of state and
    // plan; a returned error fails the test.
    EXPECT_FALSE(plugin::conformObject(schema_, Value::object(attrs), out));
    return out;
  }

  const plugin::Resource resource_ = resourceFeatureFlag();
  // Built from resource_, which therefore has to be declared first, as members are initialised in
  // declaration order. ResourceData takes its address, so it stays a member for the whole test.
  const plugin::SchemaMap schema_ = plugin::withImplicitId(resource_.schema);
  std::shared_ptr<ScriptedService> service_ = std::make_shared<ScriptedService>();
  plugin::Meta meta_;
  std::vector<std::string> lines_;
};

// The maintainer ID is in no stored or planned value, so finding it in the state afterwards proves
// that the reply was read.
const char* kFlagReply =
    R"({"key":"f","name":"Flag","variations":[{"value":"a"},{"value":"b"}],"maintainerId":"0123456789abcdef01234567"})";

TEST_F(FlagLifecycle, UpdateSendsOnlyThePathsWhoseValuesChangeInTheListsOrder) {
  // Writes out an empty name where stored() has none. The cases expect no patch for {"a", ""}, so
  // an empty name and a missing one must compare as equal.
  auto variations = [](std::vector<std::pair<std::string, std::string>> vs) {
    Value::List out;
    for (auto& [value, name] : vs)
      out.push_back(Value::object({{"value", Value::string(value)}, {"name", Value::string(name)}}));
    return Value::list(out);
  };
  // The patch is the text between the list's brackets. In the shrink case a, b becomes z: index 1
  // is removed first, then the value at index 0 is replaced. In the grow case the added variation
  // carries only its value, since its name is empty.
  struct Case {
    const char* name;
    Value::Fields planned;
    std::string patch;
  };
  const std::vector<Case> cases = {
      {"one switch", {{"temporary", Value::boolean(true)}}, R"({"op":"replace","path":"/temporary","value":true})"},
      {"description and one variation's name",
       {{"description", Value::string("new")}, {"variations", variations({{"a", ""}, {"b", "Bee"}})}},
       R"({"op":"replace","path":"/description","value":"new"},)"
       R"({"op":"replace","path":"/variations/1/name","value":"Bee"})"},
      {"shrink: the removal still comes before the replacement",
       {{"variations", variations({{"z", ""}})}},
       R"({"op":"remove","path":"/variations/1","value":null},)"
       R"({"op":"replace","path":"/variations/0/value","value":"z"})"},
      {"grow: kept variations unchanged, the new one added",
       {{"variations", variations({{"a", ""}, {"b", ""}, {"c", ""}})}},
       R"({"op":"add","path":"/variations/2","value":{"value":"c"}})"},
  };
  for (const auto& c : cases) {
    service_->seen.clear();
    // The prior state comes first and the plan second; the patch is the difference between them.
    plugin::ResourceData d(&schema_, stored(), stored(c.planned));
    // One reply answers the PATCH and the other the read that follows it.
    service_->reply(200, kFlagReply);
    service_->reply(200, kFlagReply);
    EXPECT_FALSE(resourceFeatureFlag().update(d, meta_)) << c.name;
    ASSERT_EQ(service_->seen.size(), 2u) << c.name;
    // The whole request is compared, including the newline that ends the body, so an operation too
    // many or out of order fails.
    EXPECT_EQ(service_->seen[0], R"(PATCH /api/v2/flags/p/f {"comment":"Terraform","patch":[)" + c.patch + "]}\n")
        << c.name;
    EXPECT_EQ(service_->seen[1], "GET /api/v2/flags/p/f") << c.name;
    EXPECT_EQ(d.getString("maintainer_id"), "0123456789abcdef01234567") << c.name;
  }
  // Nothing the service holds changed: no patch, only the read.
  service_->seen.clear();
  // State and plan are equal, so a single reply is enough.
  plugin::ResourceData same(&schema_, stored(), stored());
  service_->reply(200, kFlagReply);
  EXPECT_FALSE(resourceFeatureFlag().update(same, meta_));
  EXPECT_EQ(service_->seen, std::vector<std::string>{"GET /api/v2/flags/p/f"});
}

TEST_F(FlagLifecycle, CreatesFollowUpPatchRestatesEveryFieldWithoutAStoredStateToCompare) {
  // Before a create there is no prior state, and the plan's ID is unknown until the service has
  // made the flag.
  plugin::ResourceData d(&schema_, Value(), stored({{"id", Value::unknown()}}));
  // The replies serve the project lookup, the creating request, the follow-up patch and the final
  // read, which puts the patch at index 2 of the record.
  service_->reply(200, R"({"key":"p","name":"P"})");
  service_->reply(201, kFlagReply);
  service_->reply(200, kFlagReply);
  service_->reply(200, kFlagReply);
  EXPECT_FALSE(resourceFeatureFlag().create(d, meta_));
  // Stops the test here when requests are lacking, since the next check indexes the third one.
  ASSERT_GE(service_->seen.size(), 3u);
  EXPECT_EQ(
      service_->seen[2],
      R"(PATCH /api/v2/flags/p/f {"comment":"Terraform","patch":[)"
      R"({"op":"replace","path":"/name","value":"Flag"},{"op":"replace","path":"/description","value":""},)"
      R"({"op":"replace","path":"/tags","value":[]},{"op":"replace","path":"/includeInSnippet","value":false},)"
      R"({"op":"replace","path":"/temporary","value":false},{"op":"replace","path":"/customProperties","value":{}}]})"
      "\n");
}

// The variation type is worked out from the values in the reply, so even a 200 fails when the
// values are arrays or null or there are none. A refused request reports the status and body, a
// lost connection just the transport's error.
TEST_F(FlagLifecycle, ReadFailures) {
  struct Case {
    int status;
    std::string body, error;
  } cases[] = {
      {200, R"({"key":"f","variations":[{"value":[1]},{"value":[2]}]})",
       R"(failed to determine variation type on flag with key "f": unknown variation type: "array")"},
      {200, R"({"key":"f","variations":[{"value":null}]})",
       R"(failed to determine variation type on flag with key "f": nil variation value: <nil>)"},
      {200, R"({"key":"f"})", R"(failed to determine variation type on flag with key "f": the flag has no variations)"},
      {400, R"({"message":"no"})", R"(failed to get flag "f" of project "p": 400 Bad Request: {"message":"no"})"},
      {0, "", R"(failed to get flag "f" of project "p": dial tcp 127.0.0.1:1: connect: connection refused)"},
  };
  for (const auto& c : cases) {
    plugin::ResourceData d(&schema_, stored(), stored());
    service_->reply(c.status, c.body);
    EXPECT_EQ(resourceFeatureFlag().read(d, meta_).value_or("<none>"), c.error);
    // A failed read must keep the ID. Only a flag known to be gone may lose it, or a passing
    // failure would drop the flag from the state.
    EXPECT_EQ(d.id(), "p/f");
  }
}

// The flag exists once the second reply has arrived, so when the follow-up patch is refused the
// create tries to delete it again. With 204 or 404 no flag is left: the ID is empty and the
// patch's error is returned. With 500 or a lost connection the flag may remain, so the ID stays
// "p/f" and the delete's error is returned.
TEST_F(FlagLifecycle, AHalfMadeFlagThatCannotBeDeletedStaysInTheState) {
  struct Case {
    int deleteStatus;
    std::string id, error;
  } cases[] = {
      {204, "", R"(failed to update flag with name "Flag" key "f" for projectKey "p": )"},
      {404, "", R"(failed to update flag with name "Flag" key "f" for projectKey "p": )"},
      {500, "p/f", R"(failed to delete flag "f" from project "p": 500 Internal Server Error: {})"},
      {0, "p/f", R"(failed to delete flag "f" from project "p": dial tcp 127.0.0.1:1: connect: connection refused)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deleteStatus);
    plugin::ResourceData d(&schema_, Value(), stored({{"id", Value::unknown()}}));
    service_->reply(200, R"({"key":"p","name":"P"})");
    service_->reply(201, kFlagReply);
    // This refusal of the follow-up patch is what starts the cleanup.
    service_->reply(400, R"({"message":"no"})");
    service_->reply(c.deleteStatus, c.deleteStatus == 0 || c.deleteStatus == 204 ? "" : "{}");
    const std::string err = resourceFeatureFlag().create(d, meta_).value_or("<none>");
    // Just the beginning is compared, because the patch's own error text follows the prefix.
    EXPECT_EQ(err.substr(0, c.error.size()), c.error);
    EXPECT_EQ(d.id(), c.id);
  }
}

TEST_F(FlagLifecycle, GoneOnReadExistsAndDelete) {
  plugin::ResourceData d(&schema_, stored(), stored());
  service_->reply(404, R"({"code":"not_found"})");
  // A 404 is an answer, not a failure: the flag does not exist and there is no error.
  EXPECT_EQ(resourceFeatureFlag().exists(d, meta_), std::make_pair(false, plugin::Error()));
  service_->reply(0);
  // Without an answer the result is false as well, so the caller has to look at the error to tell
  // an unreachable service from a missing flag.
  auto [exists, existsErr] = resourceFeatureFlag().exists(d, meta_);
  EXPECT_FALSE(exists);
  EXPECT_EQ(existsErr.value_or(""),
            R"(failed to check if flag "f" exists in project "p": dial tcp 127.0.0.1:1: connect: connection refused)");
  service_->reply(404, R"({"code":"not_found"})");
  // Deleting a flag that is already gone counts as success, because the wanted end is reached.
  EXPECT_FALSE(resourceFeatureFlag().del(d, meta_));
  service_->reply(404, R"({"code":"not_found"})");
  EXPECT_FALSE(resourceFeatureFlag().read(d, meta_));
  // Clearing the ID is how a read tells the host that the resource no longer exists.
  EXPECT_EQ(d.id(), "");
  // Four calls leave three lines, in call order: the exists check, the delete and the read that
  // got a 404. The connection failure is returned as an error and is not logged.
  EXPECT_EQ(
      lines_,
      (std::vector<std::string>{
          R"([WARN] feature flag "f" in project "p" not found, removing from state)",
          R"([WARN] feature flag "f" in project "p" was already gone when deleting it (404), removing from state)",
          R"([WARN] feature flag "f" in project "p" not found, removing from state)"}));
}

// Only the slash count matters here, so "/" is accepted and gives two empty keys. When the split
// is refused, both keys come back empty beside the error.
TEST(FeatureFlagId, SplitsOnExactlyOneSlash) {
  struct Case {
    std::string id, project, flag;
    bool ok;
  } cases[] = {
      {"proj/flag", "proj", "flag", true},
      {"proj/", "proj", "", true},
      {"/flag", "", "flag", true},
      {"/", "", "", true},
      {"proj/env/flag", "", "", false},
      {"flag", "", "", false},
      {"", "", "", false},
      {"a\"b", "", "", false},
  };
  for (const auto& c : cases) {
    auto [project, flag, err] = flagIdToKeys(c.id);
    EXPECT_EQ(project, c.project) << c.id;
    EXPECT_EQ(flag, c.flag) << c.id;
    if (c.ok) {
      EXPECT_FALSE(err) << c.id;
    } else {
      // The message quotes the ID with inner quotes escaped, so a"b appears with a backslash
      // before its quote.
      std::string quoted = c.id == "a\"b" ? R"("a\"b")" : "\"" + c.id + "\"";
      EXPECT_EQ(err.value_or(""),
                "found unexpected flag id format: " + quoted + " expected format: 'project_key/flag_key'");
    }
  }
}

// Every attribute says what it is: the host shows these in its documentation and hovers.
TEST(FeatureFlagSchema, EveryAttributeHasADescription) {
  plugin::Resource r = resourceFeatureFlag();
  // A worklist of schemas still to visit, each with the dotted prefix of its attributes. It holds
  // pointers into r, which must therefore outlive the loop.
  std::vector<std::pair<std::string, const plugin::SchemaMap*>> todo = {{"", &r.schema}};
  while (!todo.empty()) {
    // The bindings refer to a copy of the last entry, so they stay valid after pop_back and while
    // nested schemas are pushed.
    auto [prefix, schema] = todo.back();
    todo.pop_back();
    for (const auto& [name, s] : *schema) {
      EXPECT_FALSE(s.description.empty()) << prefix + name;
      if (s.elemResource) todo.push_back({prefix + name + ".", &s.elemResource->schema});
    }
  }
  EXPECT_EQ(r.schema.at("variation_type").description,
            "The uniform type for all variations. Can be either \"boolean\", \"string\", \"number\", or \"json\".");
}

// The plan check reads the flag's targeting only when the variation values change, and what it
// finds decides warning or error; a failed read fails the plan, a flag gone passes.
TEST_F(FlagLifecycle, PlanCheckReadsTargetingOnlyWhenValuesChange) {
  auto values = [](std::vector<std::string> texts) {
    Value::List l;
    for (const auto& t : texts) l.push_back(Value::object({{"value", Value::string(t)}}));
    return Value::list(std::move(l));
  };
  // In production the off variation is index 1, value b, and the fallthrough is index 0, value a.
  // The cases below are judged against these two indexes.
  const std::string targeting = R"({"key":"f","variations":[{"value":"a"},{"value":"b"}],)"
                                R"("environments":{"production":{"offVariation":1,"fallthrough":{"variation":0}}}})";
  struct Case {
    const char* name;
    Value planned;
    int status;  // the GET's reply; 0: no GET expected
    std::vector<plugin::Diagnostic::Severity> severities;
  };
  using S = plugin::Diagnostic::Severity;
  const Value prior = stored();
  // Inserting x gives a, x, b, so index 1 now means x while b has moved to index 2, and the plan
  // warns. Changing b to c in place keeps the index and passes, as does appending c. Unknown
  // values cannot be compared yet, and a replaced flag starts afresh, so neither reads the
  // targeting.
  const Case cases[] = {
      {"names and descriptions only",
       stored({{"variations", Value::list({Value::object({{"value", Value::string("a")}, {"name", Value::string("A")}}),
                                           Value::object({{"value", Value::string("b")}})})}}),
       0,
       {}},
      {"unknown values", stored({{"variations", Value::unknown()}}), 0, {}},
      {"replaced: another type",
       stored({{"variation_type", Value::string("json")}, {"variations", values({"{}", "{\"a\":1}"})}}),
       0,
       {}},
      {"appended", stored({{"variations", values({"a", "b", "c"})}}), 200, {}},
      {"inserted before the off variation", stored({{"variations", values({"a", "x", "b"})}}), 200, {S::Warning}},
      {"the off variation's value edited in place", stored({{"variations", values({"a", "c"})}}), 200, {}},
      {"read fails", stored({{"variations", values({"a", "x", "b"})}}), 400, {S::Error}},
      {"flag gone", stored({{"variations", values({"a", "x", "b"})}}), 404, {}},
  };
  for (const auto& c : cases) {
    service_->seen.clear();
    // Nothing is queued when no GET is expected; one sent anyway would get the default 500 and
    // also appear in the record.
    if (c.status) service_->reply(c.status, c.status == 200 ? targeting : R"({"message":"no"})");
    Value planned;
    ASSERT_FALSE(plugin::conformObject(schema_, c.planned, planned)) << c.name;
    auto diags = resource_.planCheck(prior, planned, meta_);
    std::vector<S> severities;
    for (const auto& d : diags) severities.push_back(d.severity);
    EXPECT_EQ(severities, c.severities) << c.name;
    EXPECT_EQ(service_->seen, c.status ? std::vector<std::string>{"GET /api/v2/flags/p/f"} : std::vector<std::string>{})
        << c.name;
  }
  // Two values, the second removed while production's off variation names it.
  service_->reply(200, targeting);
  // Holds the prior list a, b, c; the plan is stored() with a, b, so index 2 is the one being
  // removed. The first reply names only indexes 0 and 1, which remain, and nothing is reported.
  Value shorter;
  ASSERT_FALSE(plugin::conformObject(schema_, stored({{"variations", values({"a", "b", "c"})}}), shorter));
  auto removed = resource_.planCheck(shorter, stored(), meta_);
  ASSERT_EQ(removed.size(), 0u);  // index 2 is named by nobody
  // Now the off variation is index 2, which the plan removes, so the environment would point at no
  // variation and the check gives an error instead of a warning.
  service_->reply(200, R"({"key":"f","environments":{"production":{"offVariation":2}}})");
  removed = resource_.planCheck(shorter, stored(), meta_);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].severity, S::Error);
  EXPECT_NE(removed[0].detail.find("environment \"production\": off_variation is 2"), std::string::npos);
  // A boolean spelled TRUE is refused without a request.
  service_->seen.clear();
  Value shouting;
  ASSERT_FALSE(plugin::conformObject(
      schema_, stored({{"variation_type", Value::string("boolean")}, {"variations", values({"true", "TRUE"})}}),
      shouting));
  // A null prior state makes this the plan of a create. The position in the message counts from 0,
  // so "variations.1.value" is the second value.
  auto refused = resource_.planCheck(Value::null(), shouting, meta_);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].summary, "\"variations.1.value\" must be true or false for a boolean flag, got \"TRUE\"");
  EXPECT_TRUE(service_->seen.empty());
}

// `archived` is patched only when the plan changes it; the rest of the update stays as it was.
TEST_F(FlagLifecycle, UpdateSendsArchivedOnlyWhenItChanges) {
  // A null tail means that no patch is expected; otherwise it is the text closing the request
  // body, so the archived operation has to come last in the list.
  struct Case {
    const char* name;
    Value prior;
    bool planned;
    const char* tail;  // the end of the patch list
  } cases[] = {
      {"archive", Value::boolean(false), true, R"({"op":"replace","path":"/archived","value":true}]})"},
      {"restore", Value::boolean(true), false, R"({"op":"replace","path":"/archived","value":false}]})"},
      {"kept archived", Value::boolean(true), true, nullptr},  // nothing changed: no patch, only the read
      {"kept live", Value::boolean(false), false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_->seen.clear();
    plugin::ResourceData d(&schema_, stored({{"archived", c.prior}}),
                           stored({{"archived", Value::boolean(c.planned)}}));
    // The patch needs its own reply ahead of the one for the read.
    if (c.tail) service_->reply(200, kFlagReply);
    // The reply for a live flag has no archived member, which must read back as false.
    service_->reply(
        200, c.planned ? R"({"key":"f","variations":[{"value":"a"},{"value":"b"}],"archived":true})" : kFlagReply);
    EXPECT_FALSE(resourceFeatureFlag().update(d, meta_));
    ASSERT_EQ(service_->seen.size(), c.tail ? 2u : 1u);
    if (c.tail) {
      const std::string patch = service_->seen[0];
      // The record ends in a newline that the tail does not have, hence the one extra character in
      // the offset.
      EXPECT_EQ(patch.substr(patch.size() - std::string(c.tail).size() - 1), std::string(c.tail) + "\n");
    } else {
      EXPECT_EQ(service_->seen[0], "GET /api/v2/flags/p/f");
    }
    EXPECT_EQ(d.getBool("archived"), c.planned) << "read back";
  }
}

TEST_F(FlagLifecycle, DestroyArchivesInsteadOfDeletingWhenAsked) {
  // The request is compared as a prefix, so a bare "PATCH" checks only the method while the first
  // case pins the whole body. A 404 on the archiving patch is a success with a warning, a 500 is
  // an error without one, and a plain delete gives neither.
  struct Case {
    bool archiveOnDestroy;
    int status;
    std::string request, error, warning;
  } cases[] = {
      {true, 200,
       R"(PATCH /api/v2/flags/p/f {"comment":"Terraform","patch":[{"op":"replace","path":"/archived","value":true}]})"
       "\n",
       "<none>", R"(feature flag "f" in project "p" was archived, not deleted)"},
      {true, 404, "PATCH", "<none>", R"(feature flag "f" in project "p" was already gone when deleting it)"},
      {true, 500, "PATCH", R"(failed to archive flag "f" in project "p": 500 Internal Server Error: {})", ""},
      {false, 204, "DELETE /api/v2/flags/p/f", "<none>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request + std::to_string(c.status));
    service_->seen.clear();
    // State and plan carry the same setting.
    Value state = stored({{"archive_on_destroy", Value::boolean(c.archiveOnDestroy)}});
    plugin::ResourceData d(&schema_, state, state);
    service_->reply(c.status, c.status == 204 ? "" : "{}");
    EXPECT_EQ(resourceFeatureFlag().del(d, meta_).value_or("<none>"), c.error);
    ASSERT_EQ(service_->seen.size(), 1u) << "one write and no list, never a DELETE after an archive";
    EXPECT_EQ(service_->seen.back().substr(0, c.request.size()), c.request);
    if (c.warning.empty()) {
      EXPECT_TRUE(d.diagnostics().empty());
    } else {
      // Checks the count before the first entry is used. A flag archived instead of deleted is
      // reported as a warning because it still exists on the service.
      ASSERT_EQ(d.diagnostics().size(), 1u);
      EXPECT_EQ(d.diagnostics()[0].severity, plugin::Diagnostic::Severity::Warning);
      EXPECT_EQ(d.diagnostics()[0].summary, c.warning);
    }
  }
}

// A delete the service refuses (409) while other flags name the flag as a prerequisite waits for
// this apply to drop those names, then deletes; still named after the waits, it names them.
TEST_F(FlagLifecycle, ADeleteRefusedWhileAPrerequisiteWaitsThenNamesTheFlagsThatNameIt) {
  const std::string refused = R"({"code":"conflict","message":"flag \"f\" is a prerequisite"})";
  // Flag a names f in prod only; its dev environment names another flag and must not be listed.
  // The list also holds f itself, which has no environments.
  const std::string namedInProd =
      R"({"items":[{"key":"a","environments":{"prod":{"prerequisites":[{"key":"f","variation":0}]},)"
      R"("dev":{"prerequisites":[{"key":"other","variation":0}]}}},{"key":"f","environments":{}}]})";
  const std::string nobody = R"({"items":[{"key":"a","environments":{"prod":{"prerequisites":[]}}}]})";
  const std::string stillNamed =
      "flag \"f\" in project \"p\" is still a prerequisite of:\n  flag \"a\" in environment \"prod\"\n"
      "so the service refuses to delete it";
  // In the first case the delete is refused and f is still named, so it pauses; the next delete is
  // refused but nobody names f any more, so it pauses again; the third delete works. That makes 3
  // deletes, 2 lists and 2 pauses. A failing list ends the attempt at once with both errors, and a
  // 400 is returned without asking for any list.
  struct Case {
    std::string name;
    std::vector<std::pair<int, std::string>> replies;
    std::string error;  // a prefix; "<none>": deleted
    size_t deletes, lists, pauses;
  } cases[] = {
      {"names dropped in parallel",
       {{409, refused}, {200, namedInProd}, {409, refused}, {200, nobody}, {204, ""}},
       "<none>",
       3,
       2,
       2},
      {"gone while waiting", {{409, refused}, {200, namedInProd}, {404, R"({"code":"not_found"})"}}, "<none>", 2, 1, 1},
      {"still named after the waits", {}, stillNamed, 11, 11, 10},
      {"the list fails",
       {{409, refused}, {500, "{}"}},
       "failed to delete flag \"f\" from project \"p\": 409 Conflict: " + refused +
           "; cannot tell which flags name it as a prerequisite: 500 Internal Server Error",
       1,
       1,
       0},
      {"another refusal is not looked into",
       {{400, R"({"message":"no"})"}},
       R"(failed to delete flag "f" from project "p": 400 Bad Request)",
       1,
       0,
       0},
  };
  // Fills the third case, found by its position in the table, with 11 rounds of a refusal and a
  // list that still names f. They use 11 deletes and 11 lists but only 10 pauses, since nothing is
  // tried after the last round.
  for (int i = 0; i <= 10; ++i) cases[2].replies.insert(cases[2].replies.end(), {{409, refused}, {200, namedInProd}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_->seen.clear();
    size_t pauses = 0;
    // Replaces the wait between attempts with a counter, so the test does not really sleep. The
    // earlier sleeper is kept and put back right after the delete, as the setting outlives this
    // test.
    auto previous = setRetrySleeper([&](std::chrono::milliseconds) { ++pauses; });
    for (const auto& [status, body] : c.replies) service_->reply(status, body);
    Value state = stored();
    plugin::ResourceData d(&schema_, state, state);
    const std::string err = resourceFeatureFlag().del(d, meta_).value_or("<none>");
    setRetrySleeper(previous);
    EXPECT_EQ(err.substr(0, c.error.size()), c.error) << err;
    size_t deletes = 0, lists = 0;
    for (const auto& seen : service_->seen) {
      if (seen.rfind("DELETE /api/v2/flags/p/f", 0) == 0) ++deletes;
      // The list request must ask for summary=false; one without it is not counted here and makes
      // the total below disagree.
      if (seen.rfind("GET /api/v2/flags/p?", 0) == 0 && seen.find("summary=false") != std::string::npos) ++lists;
    }
    EXPECT_EQ(deletes, c.deletes);
    EXPECT_EQ(lists, c.lists);
    EXPECT_EQ(service_->seen.size(), c.deletes + c.lists) << "nothing but deletes and the lists a refusal asks for";
    EXPECT_EQ(pauses, c.pauses);
  }
}

// A replacement that keeps the key cannot follow an archive: the archived flag keeps the key.
TEST_F(FlagLifecycle, PlanRefusesAReplacementThatWouldArchiveTheKeyItNeeds) {
  const Value numbers =
      Value::list({Value::object({{"value", Value::string("1")}}), Value::object({{"value", Value::string("2")}})});
  // The plan is refused only when three things meet: the type changes, the key stays and the flag
  // is archived on destroy. With key g the archived f is not in the way, and with the flag really
  // deleted its key is free again.
  struct Case {
    const char* name;
    bool archiveOnDestroy;
    const char* newKey;
    const char* newType;
    bool refused;
  } cases[] = {
      {"same key, new type", true, "f", "number", true},
      {"archive_on_destroy false", false, "f", "number", false},
      {"new key", true, "g", "number", false},
      {"no replacement", true, "f", "string", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting is given in the prior state alone, not in the plan, so it is the stored value
    // that decides how the old flag is destroyed.
    const Value prior = stored({{"archive_on_destroy", Value::boolean(c.archiveOnDestroy)}});
    const bool sameType = std::string(c.newType) == "string";
    Value::Fields changed = {{"key", Value::string(c.newKey)}, {"variation_type", Value::string(c.newType)}};
    // The stored values a and b are not numbers, so a plan of type number gets values that fit.
    if (!sameType) changed["variations"] = numbers;
    auto diags = resource_.planCheck(prior, stored(changed), meta_);
    ASSERT_EQ(diags.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(diags[0].severity, plugin::Diagnostic::Severity::Error);
      EXPECT_EQ(diags[0].summary.rfind(R"(changing variation_type replaces flag "f" in project "p", but)", 0), 0u);
      // The error is attached to variation_type, so the host can point at the attribute that
      // forces the replacement.
      EXPECT_EQ(diags[0].attribute, (plugin::AttributePath{plugin::PathStep::attr("variation_type")}));
    }
  }
  EXPECT_TRUE(service_->seen.empty()) << "a replacement reads no targeting";
}

// A 409 on create names the archived flag that holds the key and how to restore it; a live flag
// keeps the usual import hint, and a read that fails advises no import.
TEST_F(FlagLifecycle, CreatingAnArchivedKeySaysHowToRestoreIt) {
  // The archived and live cases differ in one member of the reply, and only the archived one may
  // add the advice to restore the flag.
  struct Case {
    const char* name;
    int getStatus;
    const char* getBody;
    bool archivedMessage;
  } cases[] = {
      {"archived", 200, R"({"key":"f","archived":true,"variations":[{"value":"a"}]})", true},
      {"live", 200, R"({"key":"f","variations":[{"value":"a"}]})", false},
      {"lookup fails", 500, "{}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_->seen.clear();
    plugin::ResourceData d(&schema_, Value(), stored({{"id", Value::unknown()}}));
    service_->reply(200, R"({"key":"p","name":"P"})");
    service_->reply(409, R"({"message":"taken"})");
    // The create's own looks after the 409 (six while the flag stays there, one when the read
    // fails), then the archived check's read.
    for (int i = 0; i < (c.getStatus == 200 ? 7 : 1); ++i) service_->reply(c.getStatus, c.getBody);
    const std::string err = resourceFeatureFlag().create(d, meta_).value_or("<none>");
    // The refusal itself comes first in each case, with any advice after it.
    EXPECT_EQ(err.rfind(R"(failed to create flag "f" in project "p": 409 Conflict: {"message":"taken"})", 0), 0u)
        << err;
    EXPECT_EQ(err.find(R"(An archived flag holds the key "f")") != std::string::npos, c.archivedMessage) << err;
    EXPECT_EQ(err.find("apply with archived = false") != std::string::npos, c.archivedMessage) << err;
    // The import hint is given whenever the flag was found, archived or not; after a failed lookup
    // nothing shows that it could be imported.
    EXPECT_EQ(err.find("terraform import quorvel_feature_flag.<name> 'p/f'") != std::string::npos, c.getStatus == 200)
        << err;
    EXPECT_EQ(service_->seen.back(), "GET /api/v2/flags/p/f");
    // The flag holding the key was not made by this create, so no ID may be stored for it.
    EXPECT_EQ(d.id(), "");
  }
}

}  // namespace
}  // namespace quorvel
