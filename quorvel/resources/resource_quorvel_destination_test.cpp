/*
 * Drives the destination resource's create, read, update, delete, exists and import functions
 * against a local recording HTTP server, then checks the requests sent, the state left behind and
 * the captured log. Replies are queued in the order the code will ask for them, so the enqueue
 * calls of a test show its expected request sequence. The fixture holds the server, the schema, a
 * client aimed at the server and the log text. Prior and planned values go into a ResourceData: a
 * null prior stands for a create, and equal ones for a plan without changes. Secrets in the
 * replies are masked, which lets the tests tell configured values from values read back.
 */
#include "quorvel/resources/resource_quorvel_destination.h"

#include <gtest/gtest.h>

#include "api-client/logger.h"
#include "plugin/framework/host_schema.h"
#include "quorvel/config.h"
#include "tests/support/recording_server.h"

namespace quorvel {
namespace {

using plugin::Value;

// Serves both as planned input and as expected result, so a comparison with the state's `config`
// is between values built the same way.
Value configOf(const std::map<std::string, std::string>& m) {
  Value::Fields f;
  for (const auto& [k, v] : m) f[k] = Value::string(v);
  return Value::map(f);
}

// Keys are spelled as in the state; requests and replies use the service's form, so `api_key` here
// is `apiKey` there. Both credentials end in "6789", the tail that the masked replies keep.
const std::map<std::string, std::string> kMparticle = {{"api_key", "mp-key-0123456789"},
                                                       {"secret", "mp-secret-0123456789"},
                                                       {"user_identity", "customer_id"},
                                                       {"environment", "production"}};
// The reply says `"on":true` whatever a request asked for, so a test that plans `enabled` false
// can see that the state follows the reply.
const char* kMparticleReply =
    R"({"_id":"d1","name":"mp","kind":"mparticle","on":true,"config":{"apiKey":"*************6789",)"
    R"("secret":"****************6789","userIdentity":"customer_id","environment":"production"}})";

class DestinationLifecycle : public ::testing::Test {
 protected:
  // The implicit `id` is added to the schema because the tests set it in prior values and read it
  // back from the state.
  DestinationLifecycle() : schema_(plugin::withImplicitId(resourceDestination().schema)) {
    meta_ = std::shared_ptr<const Client>(newClient("tok", server_.baseURL(), false).first);
    // The sink captures `this`, so it must not stay installed longer than the fixture lives.
    qvapi::setLogSink([this](const std::string& l) { log_ += l + "\n"; });
  }
  // Runs before the members are destroyed, so no later log line can be appended to a `log_` that
  // is gone.
  ~DestinationLifecycle() override { qvapi::setLogSink({}); }
  // The schema is passed by address, so it is a member of the fixture and not a local of this
  // helper.
  plugin::ResourceData data(Value prior, Value planned) { return plugin::ResourceData(&schema_, prior, planned); }
  // A full planned value without an ID: creates use it as it is, while the other tests add an ID
  // or derive changes from it.
  Value mparticle(bool enabled) {
    return Value::object({{"project_key", Value::string("shop")},
                          {"env_key", Value::string("prod")},
                          {"name", Value::string("mp")},
                          {"kind", Value::string("mparticle")},
                          {"enabled", Value::boolean(enabled)},
                          {"config", configOf(kMparticle)}});
  }

  // Declared first and so destroyed last: the client in `meta_`, which points at this server's
  // URL, goes before it.
  qvtest::RecordingServer server_;
  plugin::SchemaMap schema_;
  plugin::Meta meta_;
  std::string log_;
};

TEST_F(DestinationLifecycle, CreateLeavesOutAFalseOnAndKeepsConfiguredCredentials) {
  // The first reply answers the POST, the second the read that follows a successful create.
  server_.enqueue({201, kMparticleReply});
  server_.enqueue({200, kMparticleReply});
  auto d = data(Value::null(), mparticle(false));
  ASSERT_FALSE(resourceDestination().create(d, meta_));
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 2u);  // no list request: an ordinary create does not look for duplicates
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/api/v2/destinations/shop/prod");
  // `enabled` is planned as false, yet the body has no `on` field. The settings come out in
  // alphabetical order of their keys, and the closing newline is part of the body.
  EXPECT_EQ(reqs[0].body,
            R"({"name":"mp","kind":"mparticle","config":{"apiKey":"mp-key-0123456789","environment":"production",)"
            R"("secret":"mp-secret-0123456789","userIdentity":"customer_id"}})"
            "\n");
  EXPECT_EQ(reqs[1].target, "/api/v2/destinations/shop/prod/d1");
  EXPECT_EQ(d.id(), "shop/prod/d1");
  // The read-back reply held masked credentials; the state must still equal the configured map, or
  // the next plan would show a change nobody made.
  EXPECT_EQ(d.get("config"), configOf(kMparticle));
  // The plan said false and the reply said true: the state takes what the service reports.
  EXPECT_TRUE(d.getBool("enabled"));
  EXPECT_EQ(log_.find("mp-key-0123456789"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("mp-secret-0123456789"), std::string::npos) << log_;
}

TEST_F(DestinationLifecycle, UpdateSendsOnlyWhatChangedInTheListsOrder) {
  Value prior = mparticle(true);
  prior.setField("id", Value::string("shop/prod/d1"));
  auto staging = kMparticle;
  staging["environment"] = "development";
  // An empty `body` changes the test in three places: one reply is queued instead of two, one
  // request is expected, and that request must be a GET.
  struct Case {
    const char* name;
    Value::Fields changes;
    std::string body;  // empty: no patch, only the read
  } cases[] = {
      {"enabled only (tags are not sent)",
       {{"enabled", Value::boolean(false)}, {"tags", Value::strings({"x"})}},
       R"([{"op":"replace","path":"/on","value":false}])"},
      {"name and the settings",
       {{"config", configOf(staging)}, {"name", Value::string("mp2")}},
       R"([{"op":"replace","path":"/name","value":"mp2"},{"op":"replace","path":"/config","value":{"apiKey":)"
       R"("mp-key-0123456789","environment":"development","secret":"mp-secret-0123456789","userIdentity":)"
       R"("customer_id"}}])"},
      {"nothing changed", {}, ""},
  };
  for (const auto& c : cases) {
    // The checks below index requests from zero for each case, so those of the case before must be
    // dropped.
    server_.clear();
    if (!c.body.empty()) server_.enqueue({200, kMparticleReply});
    server_.enqueue({200, kMparticleReply});
    // Starting from a copy of `prior` makes the listed changes the sole differences between the
    // two values.
    Value planned = prior;
    for (const auto& [k, v] : c.changes) planned.setField(k, v);
    auto d = data(prior, planned);
    ASSERT_FALSE(resourceDestination().update(d, meta_)) << c.name;
    auto reqs = server_.requests();
    ASSERT_EQ(reqs.size(), c.body.empty() ? 1u : 2u) << c.name;
    if (c.body.empty()) {
      EXPECT_EQ(reqs[0].method, "GET") << c.name;
    } else {
      EXPECT_EQ(reqs[0].method, "PATCH") << c.name;
      EXPECT_EQ(reqs[0].target, "/api/v2/destinations/shop/prod/d1") << c.name;
      // The second case shows where the order comes from: its changes are applied with `config`
      // before `name`, as a sorted map yields them, but the patch has `/name` before `/config`,
      // the order of the resource's own list.
      EXPECT_EQ(reqs[0].body, c.body + "\n") << c.name;
    }
    // The read keeps the configured credentials, not the obscured ones of the reply.
    EXPECT_EQ(d.get("config").get("api_key"), Value::string("mp-key-0123456789")) << c.name;
  }
  EXPECT_EQ(log_.find("mp-secret-0123456789"), std::string::npos) << log_;
}

// A destination whose create was not confirmed has a state that is no record of the service:
// once adopted, its update sends every field, unchanged ones too.
TEST_F(DestinationLifecycle, AnUnconfirmedDestinationsUpdateSendsEveryField) {
  // The last part of the ID is the marker `unconfirmed-create` in place of a destination's `_id`.
  Value stored = mparticle(true);
  stored.setField("id", Value::string("shop/prod/unconfirmed-create"));
  // The first reply is the account's list. Its one item has the self link of shop/prod and the
  // same kind and name, so it is adopted as d1 before the patch is sent.
  server_.enqueue({200, R"({"items":[{"_links":{"self":{"href":"/api/v2/destinations/shop/prod/d1"}},)"
                        R"("_id":"d1","kind":"mparticle","name":"mp","config":{"apiKey":"****6789"}}]})"});
  server_.enqueue({200, kMparticleReply});
  server_.enqueue({200, kMparticleReply});
  // Prior and planned are the same value, for which an ordinary update sends no patch at all; the
  // operations checked below come from the unconfirmed ID alone.
  auto d = data(stored, stored);
  auto err = resourceDestination().update(d, meta_);
  ASSERT_FALSE(err) << *err;
  auto reqs = server_.requests();
  // The list, the patch and the closing read.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].method + " " + reqs[1].target, "PATCH /api/v2/destinations/shop/prod/d1");
  EXPECT_EQ(reqs[1].body,
            R"([{"op":"replace","path":"/name","value":"mp"},{"op":"replace","path":"/kind","value":"mparticle"},)"
            R"({"op":"replace","path":"/on","value":true},{"op":"replace","path":"/config","value":{"apiKey":)"
            R"("mp-key-0123456789","environment":"production","secret":"mp-secret-0123456789","userIdentity":)"
            R"("customer_id"}}])"
            "\n");
  // The marker has given way to the real ID, so later calls address d1 directly.
  EXPECT_EQ(d.id(), "shop/prod/d1");
  EXPECT_EQ(log_.find("mp-secret-0123456789"), std::string::npos) << log_;
}

TEST_F(DestinationLifecycle, ImportSetsTheKeysAndTheReadKeepsTheObscuredCredentials) {
  server_.enqueue({200, kMparticleReply});
  // An import starts with the ID and nothing else; the project and environment keys have to be cut
  // out of it.
  auto d = data(Value::null(), Value::object({{"id", Value::string("shop/prod/d1")}}));
  ASSERT_FALSE(resourceDestination().importer(d, meta_));
  EXPECT_EQ(d.getString("project_key"), "shop");
  EXPECT_EQ(d.getString("env_key"), "prod");
  ASSERT_FALSE(resourceDestination().read(d, meta_));
  EXPECT_EQ(server_.requests().at(0).target, "/api/v2/destinations/shop/prod/d1");
  // With no configured credentials to keep, the masked text is what reaches the state. The setting
  // that is not secret arrives whole, under its state spelling.
  EXPECT_EQ(d.get("config").get("api_key").asString(), "*************6789");
  EXPECT_EQ(d.get("config").get("user_identity").asString(), "customer_id");
  EXPECT_EQ(d.getString("kind"), "mparticle");
}

TEST_F(DestinationLifecycle, AMalformedIdStopsEveryFunctionBeforeAnyRequest) {
  Value prior = mparticle(true);
  // Two parts where three are needed.
  prior.setField("id", Value::string("shop/d1"));
  const std::string want =
      "found unexpected destination import id format: \"shop/d1\" expected format: "
      "'project_key/env_key/destination_id'";
  // One ResourceData serves all five calls, so each of them must also leave the malformed ID in
  // place for the next one to refuse.
  auto d = data(prior, prior);
  EXPECT_EQ(resourceDestination().read(d, meta_).value_or(""), want);
  EXPECT_EQ(resourceDestination().update(d, meta_).value_or(""), want);
  EXPECT_EQ(resourceDestination().del(d, meta_).value_or(""), want);
  EXPECT_EQ(resourceDestination().exists(d, meta_).second.value_or(""), want);
  EXPECT_EQ(resourceDestination().importer(d, meta_).value_or(""), want);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DestinationLifecycle, GoneDestinationLeavesTheStateAndDeletingItSucceeds) {
  // Set as the default, so however many requests the three calls make, each gets the 404.
  server_.setDefault({404, R"({"code":"not_found","message":"destination not found"})"});
  Value prior = mparticle(true);
  prior.setField("id", Value::string("shop/prod/d1"));
  auto d = data(prior, prior);
  ASSERT_FALSE(resourceDestination().read(d, meta_));
  // An empty ID tells the host that the resource is no longer there.
  EXPECT_EQ(d.id(), "");
  EXPECT_NE(log_.find("[WARN] failed to find destination with id: \"d1\" in project \"shop\", environment: \"prod\", "
                      "removing from state"),
            std::string::npos)
      << log_;
  // The read has emptied the ID of `d`, so the delete needs fresh data that still names d1.
  auto gone = data(prior, prior);
  EXPECT_FALSE(resourceDestination().del(gone, meta_));
  EXPECT_NE(log_.find("[WARN] destination with id \"d1\""), std::string::npos) << log_;
  // A 404 is an answer to this question and not a failure: false comes back without an error.
  auto [exists, err] = resourceDestination().exists(gone, meta_);
  EXPECT_FALSE(exists);
  EXPECT_FALSE(err);
}

// A destination has no key, so a create whose reply was lost would make a second one on the next
// try: such a create stays in the state as unconfirmed, and the next refresh looks through the
// account's destinations (all pages) once for one of the same kind and name in the environment.
TEST_F(DestinationLifecycle, ALostCreateStaysUnconfirmedUntilTheNextRefreshResolvesIt) {
  // The status says created, but the JSON breaks off before the `_id`, so the caller cannot learn
  // what was made.
  server_.enqueue({201, R"({"_id": )"});
  auto created = data(Value::null(), mparticle(true));
  // The create reports success with a warning, not an error, and the marker ID holds the place of
  // the unknown one.
  EXPECT_FALSE(resourceDestination().create(created, meta_));
  EXPECT_EQ(created.id(), "shop/prod/unconfirmed-create");
  ASSERT_EQ(created.diagnostics().size(), 1u);
  EXPECT_EQ(created.diagnostics()[0].summary, "The destination may or may not have been created");
  // Just the POST: without an `_id` there is nothing to read back.
  EXPECT_EQ(server_.requests().size(), 1u);

  // Builds one list entry. `scope` is "project/environment" and ends up in the self link, which is
  // how an entry shows where it belongs; an empty scope leaves the link out.
  auto item = [](const std::string& id, const std::string& scope, const std::string& kind, const std::string& name) {
    std::string links =
        scope.empty() ? "" : R"("_links":{"self":{"href":"/api/v2/destinations/)" + scope + "/" + id + R"("}},)";
    return "{" + links + R"("_id":")" + id + R"(","kind":")" + kind + R"(","name":")" + name +
           R"(","config":{"apiKey":"****6789"}})";
  };
  // `next` is the offset in the link to the following page, and an empty one makes this the last
  // page.
  auto page = [](const std::string& items, const std::string& next) {
    return R"({"items":[)" + items + "]" +
           (next.empty() ? ""
                         : R"(,"_links":{"next":{"href":"/api/v2/destinations?limit=2&offset=)" + next + R"("}})") +
           "}";
  };
  // Each of these three differs from the stored destination in a single respect, so a search that
  // skipped one of the comparisons would adopt the wrong entry.
  const std::string otherEnv = item("x1", "shop/test", "mparticle", "mp");
  const std::string otherKind = item("x2", "shop/prod", "segment", "mp");
  const std::string otherName = item("x3", "shop/prod", "mparticle", "mp2");
  const std::string same1 = item("d1", "shop/prod", "mparticle", "mp");
  const std::string same2 = item("d2", "shop/prod", "mparticle", "mp");
  // An empty `wantId` means that the resource leaves the state. In the last case neither entry has
  // a self link, so both are asked for under shop/prod: n1 gives 404, n2 is found and adopted, and
  // the second GET of n2 is the read after adoption.
  struct Case {
    const char* name;
    std::vector<qvtest::CannedReply> replies;
    std::vector<std::string> wantGets;
    std::string wantId;
    std::string wantInText;  // of the error, else of the warning
  } cases[] = {
      {"nothing alike: it leaves the state",
       {{200, page(otherEnv + "," + otherKind, "2")}, {200, page(otherName, "")}},
       {"/api/v2/destinations", "/api/v2/destinations?limit=2&offset=2"},
       "",
       "is not on the service"},
      {"one alike is adopted",
       {{200, page(otherEnv + "," + same1, "")}},
       {"/api/v2/destinations", "/api/v2/destinations/shop/prod/d1"},
       "shop/prod/d1",
       "Adopted the mparticle destination with this name in this environment \"shop/prod/d1\""},
      {"several alike are named, none adopted",
       {{200, page(same1, "1")}, {200, page(same2, "")}},
       {"/api/v2/destinations", "/api/v2/destinations?limit=2&offset=1"},
       "shop/prod/unconfirmed-create",
       "cannot tell which of 2 mparticle destinations with this name in this environment (IDs \"shop/prod/d1\", "
       "\"shop/prod/d2\")"},
      {"without a self link the environment is asked",
       {{200, page(item("n1", "", "mparticle", "mp") + "," + item("n2", "", "mparticle", "mp"), "")},
        {404, R"({"message":"not here"})"},
        {200, item("n2", "", "mparticle", "mp")},
        {200, item("n2", "", "mparticle", "mp")}},
       {"/api/v2/destinations", "/api/v2/destinations/shop/prod/n1", "/api/v2/destinations/shop/prod/n2",
        "/api/v2/destinations/shop/prod/n2"},
       "shop/prod/n2",
       "\"shop/prod/n2\""},
  };
  for (const auto& c : cases) {
    // A server per case keeps the queued replies and the recorded requests of one case out of the
    // next.
    qvtest::RecordingServer server;
    for (const auto& r : c.replies) server.enqueue(r);
    // Answers what the queue does not cover: the second case queues just the list and gets its
    // read after adoption from here.
    server.setDefault({200, kMparticleReply});
    plugin::Meta meta = std::shared_ptr<const Client>(newClient("tok", server.baseURL(), false).first);
    Value stored = mparticle(true);
    stored.setField("id", Value::string("shop/prod/unconfirmed-create"));
    auto d = data(stored, stored);
    auto [exists, err] = resourceDestination().exists(d, meta);
    std::vector<std::string> gets;
    for (const auto& r : server.requests()) {
      EXPECT_EQ(r.method, "GET") << c.name;
      gets.push_back(r.target);
    }
    EXPECT_EQ(gets, c.wantGets) << c.name;
    EXPECT_EQ(d.id(), c.wantId) << c.name;
    // With several matches the ID stays but an error is returned, so `exists` is false there too;
    // it is true just for the two adopted cases.
    EXPECT_EQ(exists, !err && !c.wantId.empty()) << c.name;
    const std::string text = err ? *err : d.diagnostics().empty() ? "" : d.diagnostics()[0].summary;
    EXPECT_NE(text.find(c.wantInText), std::string::npos) << c.name << ": " << text;
    // "6789" ends the configured credentials as well as the masked ones, so this one search covers
    // both.
    EXPECT_EQ(text.find("6789"), std::string::npos) << c.name;
  }
}

TEST_F(DestinationLifecycle, ServiceErrorsNameTheDestinationNotItsCredentials) {
  server_.setDefault({400, R"({"code":"invalid_request","message":"config.environment is required"})"});
  auto d = data(Value::null(), mparticle(true));
  auto err = resourceDestination().create(d, meta_);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err,
            "failed to create destination with project key \"shop\" and env key \"prod\": 400 Bad Request: "
            "{\"code\":\"invalid_request\",\"message\":\"config.environment is required\"}");
  // A 400 is a clear refusal, unlike the lost reply above, so no unconfirmed ID is left behind.
  EXPECT_EQ(d.id(), "");
  Value prior = mparticle(true);
  prior.setField("id", Value::string("shop/prod/d1"));
  Value planned = prior;
  planned.setField("enabled", Value::boolean(false));  // a change, so that the update sends its patch
  auto u = data(prior, planned);
  EXPECT_EQ(resourceDestination().update(u, meta_).value_or(""),
            "failed to update destination with id \"d1\": 400 Bad Request: "
            "{\"code\":\"invalid_request\",\"message\":\"config.environment is required\"}");
}

// Write-only settings: sent on create and with a new version, never read into the state.
TEST_F(DestinationLifecycle, WriteOnlySettingsAreSentOnCreateAndOnANewVersionOnly) {
  // Plans the version number in place of `config`. The settings themselves reach the resource
  // through `setConfig`, apart from the planned value.
  auto planned = [&](int64_t version) {
    Value v = mparticle(true);
    v.mutableFields().erase("config");
    v.setField("config_wo_version", Value::integer(version));
    v.setField("id", Value::string("shop/prod/d1"));
    return v;
  };
  const Value wo = Value::object({{"config_wo", configOf(kMparticle)}});
  server_.enqueue({201, kMparticleReply});
  server_.enqueue({200, kMparticleReply});
  Value created = planned(1);
  created.setField("id", Value::null());
  auto d = data(Value::null(), created);
  d.setConfig(wo);
  ASSERT_FALSE(resourceDestination().create(d, meta_));
  EXPECT_NE(server_.requests().at(0).body.find(R"("apiKey":"mp-key-0123456789")"), std::string::npos);
  EXPECT_TRUE(d.get("config").asMap().empty());
  // The state that the create produced becomes the prior value of the updates, so version 1 below
  // is unchanged and version 2 is a change.
  Value state = d.state();
  EXPECT_TRUE(state.get("config").asMap().empty());

  struct Case {
    const char* name;
    int64_t version;
    bool sent;
  } cases[] = {{"same version", 1, false}, {"new version", 2, true}};
  for (const auto& c : cases) {
    server_.clear();
    server_.enqueue({200, kMparticleReply});
    server_.enqueue({200, kMparticleReply});
    auto u = data(state, planned(c.version));
    u.setConfig(wo);
    ASSERT_FALSE(resourceDestination().update(u, meta_)) << c.name;
    // This is the patch if there is one, else the read; either way its body may name `/config`
    // just when the version is new.
    const std::string body = server_.requests().at(0).body;
    EXPECT_EQ(body.find("\"/config\"") != std::string::npos, c.sent) << c.name << ": " << body;
    EXPECT_TRUE(u.get("config").asMap().empty()) << c.name;
  }

  // The kind's key check covers the write-only settings, and names the attribute.
  server_.clear();
  // The planned value is the one that worked above, so the refusal can come from the write-only
  // settings alone.
  auto bad = data(Value::null(), created);
  bad.setConfig(Value::object({{"config_wo", configOf({{"api_key", "k"}, {"writeKey", "w"}})}}));
  auto err = resourceDestination().create(bad, meta_);
  ASSERT_TRUE(err);
  EXPECT_EQ(
      *err,
      R"(config_wo key "writeKey" is not used by mparticle destinations; their keys are api_key, secret, user_identity, environment)");
  // The key check ran before the POST, so nothing was created that would need tidying up.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(log_.find("mp-key-0123456789"), std::string::npos) << log_;
}

}  // namespace
}  // namespace quorvel
