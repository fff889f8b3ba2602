/*
 * Drives the custom role resource through create, read, update, delete, exists and import against
 * a fake service, and checks the exact requests, the state left behind and the warnings logged. A
 * lifecycle test queues replies in the order the calls will use them, builds resource data from a
 * config and the schema, calls the resource function, then looks at what was sent. The config
 * validator is tested apart, on hand-built values and without a service. The functions return an
 * optional error, so ASSERT_FALSE on a call means that it succeeded.
 */
#include "quorvel/resources/resource_quorvel_custom_role.h"

#include <gtest/gtest.h>

#include "api-client/logger.h"
#include "plugin/framework/host_schema.h"
#include "tests/support/fake_service.h"

namespace quorvel {
namespace {

using plugin::Value;
using testing::FakeService;

// The actions stand out of alphabetical order on purpose: the create test expects updateOn,
// createFlag to leave as createFlag, updateOn.
Value legacy(std::vector<std::string> resources) {
  return Value::object({{"resources", Value::strings(resources)},
                        {"actions", Value::strings({"updateOn", "createFlag"})},
                        {"effect", Value::string("allow")}});
}
// `list` names the one resource list to fill, so the same helper builds a statement with resources
// or with not_resources, never with both.
Value statement(const char* list, std::vector<std::string> items) {
  return Value::object(
      {{list, Value::strings(items)}, {"actions", Value::strings({"*"})}, {"effect", Value::string("deny")}});
}

// The statement uses notResources, which the legacy policy cannot hold. That lets the read test
// tell which of the two fields received it.
constexpr const char* kReply =
    R"({"key":"r1","name":"Role","policy":[{"notResources":["proj/x"],"actions":["*"],"effect":"deny"}]})";

// Captures the log lines of the code under test, and holds the schema and a service for tests that
// need just one. The table tests make a new service per case instead, so that sent() starts empty
// and its counts belong to that case.
class CustomRoleLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    qvapi::setLogSink([this](const std::string& l) { lines_.push_back(l); });
  }
  // The sink set above captures `this`. Left in place, it would push later log lines into a
  // destroyed vector.
  void TearDown() override { qvapi::setLogSink({}); }
  // A null argument leaves its field out of the config altogether, so Value() in a case table
  // means that the user did not write that block.
  Value config(Value policy, Value statements) {
    Value::Fields f{{"key", Value::string("r1")}, {"name", Value::string("Role")}};
    if (!policy.isNull()) f.emplace("policy", policy);
    if (!statements.isNull()) f.emplace("policy_statements", statements);
    return Value::object(std::move(f));
  }
  const plugin::SchemaMap schema_ = plugin::withImplicitId(resourceCustomRole().schema);
  std::shared_ptr<FakeService> service_ = std::make_shared<FakeService>();
  std::vector<std::string> lines_;
};

// Checks which of the two policy forms goes into the POST: the statements when both are given, the
// legacy set when it stands alone, and an empty list when there is neither.
TEST_F(CustomRoleLifecycle, PolicySentOnCreate) {
  // Both lists come out sorted: proj/b, proj/a from the config becomes proj/a, proj/b here. A set
  // has no order of its own, so sorting keeps the request the same from run to run.
  const std::string sortedLegacy =
      R"([{"resources":["proj/a","proj/b"],"actions":["createFlag","updateOn"],"effect":"allow"}])";
  const std::string statements = R"([{"notResources":["proj/x"],"actions":["*"],"effect":"deny"}])";
  struct Case {
    const char* name;
    Value policy, statements;
    std::string sent;
  } cases[] = {
      {"legacy only, sorted", Value::list({legacy({"proj/b", "proj/a"})}), Value(), sortedLegacy},
      {"statements win", Value::list({legacy({"proj/b", "proj/a"})}),
       Value::list({statement("not_resources", {"proj/x"})}), statements},
      {"neither: an empty list", Value(), Value(), "[]"},
  };
  for (const auto& c : cases) {
    auto service = std::make_shared<FakeService>();
    // The first reply answers the POST, the second the GET with which create ends to fill the
    // state.
    service->reply(201, kReply);
    service->reply(200, kReply);
    auto d = testing::dataFor(schema_, config(c.policy, c.statements));
    ASSERT_FALSE(resourceCustomRole().create(d, testing::metaFor(service))) << c.name;
    auto sent = service->sent();
    ASSERT_EQ(sent.size(), 2u) << c.name;
    EXPECT_EQ(sent[0].method + " " + sent[0].path, "POST /roles");
    // The whole body is compared, field order and closing newline included. A description that is
    // not configured is left out, while a missing policy is still sent as [].
    EXPECT_EQ(sent[0].body, R"({"name":"Role","key":"r1","policy":)" + c.sent + "}\n") << c.name;
    EXPECT_EQ(sent[1].method + " " + sent[1].path, "GET /roles/r1");
    EXPECT_EQ(d.id(), "r1");
  }
}

// The service gives the same reply in all four cases, so the field that receives the policy
// depends on the config alone. Writing it to the other field would show a difference on the next
// plan that the user never made.
TEST_F(CustomRoleLifecycle, ReadWritesThePolicyWhereItCameFrom) {
  const Value fromService = Value::list({statement("not_resources", {"proj/x"})});
  struct Case {
    const char* name;
    Value policy, statements;
    bool intoLegacy;
  } cases[] = {
      {"legacy only", Value::list({legacy({"proj/a"})}), Value(), true},
      {"statements only", Value(), Value::list({statement("resources", {"proj/y"})}), false},
      {"both: the statements were sent", Value::list({legacy({"proj/a"})}),
       Value::list({statement("resources", {"proj/y"})}), false},
      {"after an import", Value(), Value(), false},
  };
  for (const auto& c : cases) {
    auto service = std::make_shared<FakeService>();
    service->reply(200, kReply);
    Value cfg = config(c.policy, c.statements);
    auto d = testing::dataFor(schema_, cfg);
    // Nothing was created in this test, so the ID that read asks for has to be set by hand.
    d.setId("r1");
    ASSERT_FALSE(resourceCustomRole().read(d, testing::metaFor(service))) << c.name;
    if (c.intoLegacy) {
      ASSERT_EQ(d.getList("policy").size(), 1u) << c.name;
      // The legacy form has no room for notResources.
      EXPECT_EQ(d.getList("policy")[0].get("resources").asList().size(), 0u) << c.name;
      // The statements must stay empty, since this config has no such block.
      EXPECT_EQ(d.getList("policy_statements").size(), 0u) << c.name;
    } else {
      EXPECT_EQ(d.getList("policy_statements").size(), 1u) << c.name;
      EXPECT_EQ(d.getList("policy_statements")[0].get("not_resources"), Value::strings({"proj/x"})) << c.name;
      // Two of these cases were configured with resources proj/y. The read replaces the whole
      // statement, so that list must end empty and not linger beside not_resources.
      EXPECT_TRUE(d.state().get("policy_statements").asList()[0].get("resources").asList().empty()) << c.name;
      EXPECT_EQ(d.get("policy"), d.getOk("policy").first) << c.name;
      // The legacy set keeps its configured size: one entry when both forms were given, none in
      // the other two cases.
      EXPECT_EQ(d.getList("policy").size(), c.policy.asList().size()) << c.name;
    }
  }
}

// No prior state is given here, so all three fields count as changed. The unset description goes
// out as an empty string and the missing policy as [], which clears what the service held.
TEST_F(CustomRoleLifecycle, UpdateReplacesNameDescriptionAndPolicy) {
  service_->reply(200, kReply);
  auto d = testing::dataFor(schema_, config(Value(), Value()));
  d.setId("r1");
  ASSERT_FALSE(resourceCustomRole().update(d, testing::metaFor(service_)));
  auto sent = service_->sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method + " " + sent[0].path, "PATCH /roles/r1");
  EXPECT_EQ(sent[0].body, R"([{"op":"replace","path":"/name","value":"Role"},)"
                          R"({"op":"replace","path":"/description","value":""},)"
                          R"({"op":"replace","path":"/policy","value":[]}])"
                          "\n");
}

TEST_F(CustomRoleLifecycle, UpdateSendsOnlyWhatChanged) {
  // Builds both the prior and the planned state from the same base config, so they differ just by
  // `changes`. Both are conformed to the schema and carry the ID, as a stored state would.
  auto stored = [&](Value::Fields changes) {
    Value v = config(Value(), Value::list({statement("not_resources", {"proj/x"})}));
    for (auto& [k, x] : changes) v.setField(k, x);
    Value out;
    EXPECT_FALSE(plugin::conformObject(schema_, v, out));
    out.setField("id", Value::string("r1"));
    return out;
  };
  const Value prior = stored({});
  // The operations keep the order name, description, policy whatever the change was. Inside a
  // patch the statement's keys are alphabetical (actions, effect, resources), whereas the create
  // body starts with resources.
  struct Case {
    const char* name;
    Value::Fields changes;
    std::string body;  // empty: no patch, only the read
  } cases[] = {
      {"description only",
       {{"description", Value::string("ops")}},
       R"([{"op":"replace","path":"/description","value":"ops"}])"},
      {"statements only",
       {{"policy_statements", Value::list({statement("resources", {"proj/y"})})}},
       R"([{"op":"replace","path":"/policy","value":[{"actions":["*"],"effect":"deny","resources":["proj/y"]}]}])"},
      {"name and description, in the list's order",
       {{"description", Value::string("ops")}, {"name", Value::string("Ops")}},
       R"([{"op":"replace","path":"/name","value":"Ops"},{"op":"replace","path":"/description","value":"ops"}])"},
      {"nothing changed", {}, ""},
  };
  for (const auto& c : cases) {
    auto service = std::make_shared<FakeService>();
    // One reply for the PATCH and one for the GET after it; the case without a change uses just
    // the first.
    service->reply(200, kReply);
    service->reply(200, kReply);
    auto d = testing::dataFor(schema_, stored(c.changes), prior);
    ASSERT_FALSE(resourceCustomRole().update(d, testing::metaFor(service))) << c.name;
    auto sent = service->sent();
    ASSERT_EQ(sent.size(), c.body.empty() ? 1u : 2u) << c.name;
    if (c.body.empty()) {
      EXPECT_EQ(sent[0].method + " " + sent[0].path, "GET /roles/r1") << c.name;
      continue;
    }
    EXPECT_EQ(sent[0].method + " " + sent[0].path, "PATCH /roles/r1") << c.name;
    EXPECT_EQ(sent[0].body, c.body + "\n") << c.name;
  }
}

// The statement has resources but neither actions nor not_actions. Create and update must both
// refuse it with the same text before a request leaves, or the service would be asked to store
// half a statement.
TEST_F(CustomRoleLifecycle, InconsistentStatementSendsNothing) {
  auto d = testing::dataFor(
      schema_,
      config(Value(),
             Value::list({Value::object({{"resources", Value::strings({"a"})}, {"effect", Value::string("allow")}})})));
  auto meta = testing::metaFor(service_);
  auto err = resourceCustomRole().create(d, meta);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "policy_statements must contain either 'actions' or 'not_actions'");
  d.setId("r1");
  EXPECT_EQ(resourceCustomRole().update(d, meta), err);
  EXPECT_TRUE(service_->sent().empty());
}

// Calls the validator directly, so the values must already have the shape of a raw config, with
// absent lists present as null.
TEST(CustomRoleValidation, StatementsAreCheckedWithTheirPathsAndARoleNeedsOne) {
  // Null stands for a list that was not given and unknown for one whose value comes later; the
  // validator must treat the two differently.
  auto statement = [](Value resources, Value actions) {
    return Value::object({{"resources", std::move(resources)},
                          {"not_resources", Value::null()},
                          {"actions", std::move(actions)},
                          {"not_actions", Value::null()},
                          {"effect", Value::string("allow")}});
  };
  const Value good = statement(Value::strings({"proj/*"}), Value::strings({"*"}));
  // Indexes in the messages count from zero, so the second statement is policy_statements.1.
  // Unknown values give no error, because they may still turn out to be valid. A legacy policy
  // satisfies the need for a statement even as an empty object.
  const struct {
    const char* name;
    Value statements;
    Value legacy;
    std::vector<std::string> errors;
  } cases[] = {
      {"one good statement", Value::list({good}), Value::list({}), {}},
      {"the second statement names no actions",
       Value::list({good, statement(Value::strings({"proj/*"}), Value::null())}),
       Value::list({}),
       {"policy_statements.1: policy_statements must contain either 'actions' or 'not_actions'"}},
      {"no statement at all",
       Value::list({}),
       Value::list({}),
       {"policy_statements: a custom role needs at least one statement: add a policy_statements block"}},
      {"legacy policy only", Value::list({}), Value::list({Value::object({})}), {}},
      {"statements not known yet", Value::unknown(), Value::list({}), {}},
      {"a statement holding an unknown",
       Value::list({statement(Value::unknown(), Value::null())}),
       Value::list({}),
       {}},
  };
  for (const auto& c : cases) {
    auto diags = validateCustomRoleConfig(Value::object({{"policy_statements", c.statements}, {"policy", c.legacy}}));
    std::vector<std::string> errors;
    for (const auto& d : diags) errors.push_back(d.summary);
    EXPECT_EQ(errors, c.errors) << c.name;
  }
  // This time the resources pair is the empty one. The diagnostic must also carry the path as
  // steps, with index 1 for the second statement, so that the host can point at the right block.
  auto diags = validateCustomRoleConfig(
      Value::object({{"policy_statements", Value::list({good, statement(Value::null(), Value::strings({"*"}))})},
                     {"policy", Value::list({})}}));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].attribute,
            (plugin::AttributePath{plugin::PathStep::attr("policy_statements"), plugin::PathStep::at(1)}));
}

TEST_F(CustomRoleLifecycle, ServiceErrors) {
  auto meta = testing::metaFor(service_);
  service_->reply(409, R"({"message":"a custom role with key \"r1\" already exists"})");
  service_->reply(200, R"({"key":"r1","name":"Role"})");  // a read confirms it is there: then import
  service_->reply(200, R"({"key":"r1","name":"Role"})");
  auto d = testing::dataFor(schema_, config(Value(), Value()));
  auto err = resourceCustomRole().create(d, meta);
  ASSERT_TRUE(err);
  // rfind with position 0 matches just at the start, so this checks the prefix and leaves the rest
  // of the message free.
  EXPECT_EQ(err->rfind("failed to create custom role with name \"Role\": 409 Error: ", 0), 0u) << *err;
  EXPECT_NE(err->find("terraform import quorvel_custom_role.<name> 'r1'"), std::string::npos) << *err;
  // The role was there before and this create did not make it, so it must not enter the state; the
  // user is told to import it.
  EXPECT_EQ(d.id(), "");

  service_->reply(404, R"({"message":"not found"})");
  d.setId("r1");
  EXPECT_FALSE(resourceCustomRole().read(d, meta));
  EXPECT_EQ(d.id(), "");
  ASSERT_FALSE(lines_.empty());
  EXPECT_NE(lines_.back().find("[WARN] failed to find custom role with id \"r1\", removing from state"),
            std::string::npos);
  // The read above cleared the ID, so it is set again before the delete. A role that is already
  // gone counts as deleted and leaves a warning.
  d.setId("r1");
  EXPECT_FALSE(resourceCustomRole().del(d, meta));
  EXPECT_NE(lines_.back().find("[WARN] custom role \"r1\" was already gone"), std::string::npos) << lines_.back();

  service_->reply(500, R"({"message":"boom"})");
  auto [exists, existsErr] = resourceCustomRole().exists(d, meta);
  EXPECT_FALSE(exists);
  // The error is what keeps a failed lookup apart from a missing role: false alone would read as
  // gone, and the role would be made again.
  ASSERT_TRUE(existsErr);
  EXPECT_EQ(*existsErr, "failed to get custom role with key \"r1\": 500 Error: {\"message\":\"boom\"}");
}

TEST_F(CustomRoleLifecycle, ImportChecksTheKeyFormAndTakesTheIdAsKey) {
  auto d = testing::dataFor(schema_, Value::object({}));
  d.setId("ops.readers-2");
  ASSERT_FALSE(resourceCustomRole().importer(d, testing::metaFor(service_)));
  EXPECT_EQ(d.getString("key"), "ops.readers-2");
  EXPECT_EQ(d.id(), "ops.readers-2");
  // These fail on a slash and spaces, a leading hyphen, an empty text and a space between words.
  for (const char* bad : {"any text/even with slashes", "-leading", "", "two words"}) {
    auto b = testing::dataFor(schema_, Value::object({}));
    b.setId(bad);
    auto err = resourceCustomRole().importer(b, testing::metaFor(service_));
    ASSERT_TRUE(err) << bad;
    EXPECT_EQ(*err, "found unexpected custom role id format: \"" + std::string(bad) +
                        "\" expected format: 'custom_role_key' (letters, digits, '.', '-' or '_', starting with a "
                        "letter or digit)");
  }
  EXPECT_TRUE(service_->sent().empty());

  // The imported text stays one path segment of the read that follows.
  service_->reply(404, R"({"message":"not found"})");
  // Sets the ID past the importer's check to test the read by itself. The slash becomes %2F and
  // the question mark %3F; unescaped, the request would reach another endpoint with a query of its
  // own.
  d.setId("../webhooks?x=1");
  EXPECT_FALSE(resourceCustomRole().read(d, testing::metaFor(service_)));
  ASSERT_EQ(service_->sent().size(), 1u);
  EXPECT_EQ(service_->sent()[0].path, "/roles/..%2Fwebhooks%3Fx=1");
}

}  // namespace
}  // namespace quorvel
