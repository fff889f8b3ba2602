/*
 * Exercises the policy_statements block at three points: schema validation of the effect, the rule
 * on which lists a statement may combine, and conversion to the wire records and back. Conversion
 * applies the rule itself, so a configuration that breaks it yields an error even when nothing
 * validated it earlier. Statements and their lists are ordered data here, unlike the legacy
 * policies: nothing is sorted or merged on the way.
 */
#include "quorvel/blocks/policy_statements_helper.h"

#include <gtest/gtest.h>

#include "api-client/record.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/validate.h"
#include "tests/support/fake_service.h"

namespace quorvel {
namespace {

using plugin::Value;

// Writes a key just for the lists that are passed, so a test can tell a missing list from one
// given as empty. The effect is set first and defaults to allow.
Value statement(std::vector<std::pair<std::string, std::vector<std::string>>> lists, std::string effect = "allow") {
  Value::Fields f{{"effect", Value::string(std::move(effect))}};
  for (auto& [name, items] : lists) f.emplace(name, Value::strings(items));
  return Value::object(std::move(f));
}

// Built on first use and then shared by the tests below, which is why it is handed out as a const
// reference.
const plugin::SchemaMap& schema() {
  static const plugin::SchemaMap s = plugin::withImplicitId({{"policy_statements", policyStatementsSchema()}});
  return s;
}

// A statement may break several rules but gets one message, so the order of the tests is part of
// the contract: resources before actions, and within the pair both before neither.
TEST(PolicyStatements, ConsistencyRuleFirstBrokenTestWins) {
  const std::string bothR = "policy_statements cannot contain both 'resources' and 'not_resources'";
  const std::string noR = "policy_statements must contain either 'resources' or 'not_resources'";
  const std::string bothA = "policy_statements cannot contain both 'actions' and 'not_actions'";
  const std::string noA = "policy_statements must contain either 'actions' or 'not_actions'";
  struct Case {
    Value statement;
    std::optional<std::string> error;
  } cases[] = {
      {statement({{"resources", {"proj/*"}}, {"actions", {"*"}}}), std::nullopt},
      {statement({{"not_resources", {"proj/x"}}, {"actions", {"*"}}}), std::nullopt},
      {statement({{"resources", {"proj/*"}}, {"not_actions", {"deleteFlag"}}}), std::nullopt},
      // The resource test comes first, even when the actions are broken too.
      {statement({{"resources", {"a"}}, {"not_resources", {"b"}}, {"actions", {"x"}}, {"not_actions", {"y"}}}), bothR},
      {statement({{"actions", {"*"}}}), noR},
      {statement({}), noR},
      {statement({{"resources", {"a"}}, {"actions", {"x"}}, {"not_actions", {"y"}}}), bothA},
      {statement({{"resources", {"a"}}}), noA},
      // Empty lists count as absent.
      {statement({{"resources", {}}, {"not_resources", {"b"}}, {"not_actions", {"y"}}}), std::nullopt},
  };
  // The comparison is between optionals: nullopt stands for a consistent statement, and a text
  // must match exactly.
  for (const auto& c : cases) EXPECT_EQ(validatePolicyStatement(c.statement), c.error) << c.statement.debugString();
}

TEST(PolicyStatements, FirstInconsistentStatementStopsConversion) {
  // The second statement lacks an action list and the third a resource list. The two faults have
  // different messages, so the text that comes back shows which statement ended the walk.
  Value config = Value::object({{"policy_statements", Value::list({
                                                          statement({{"resources", {"a"}}, {"actions", {"x"}}}),
                                                          statement({{"resources", {"b"}}}),
                                                          statement({{"actions", {"y"}}}),
                                                      })}});
  auto d = testing::dataFor(schema(), config);
  auto [statements, err] = policyStatementsFromResourceData(d);
  ASSERT_TRUE(err);
  // Had conversion gone on to the third statement and reported that, the text would name resources
  // instead.
  EXPECT_EQ(*err, "policy_statements must contain either 'actions' or 'not_actions'");
}

TEST(PolicyStatements, RoundTripKeepsOrderAndOmitsEmptyLists) {
  Value config = Value::object(
      {{"policy_statements", Value::list({
                                 statement({{"resources", {"proj/z", "proj/a"}}, {"actions", {"b", "a"}}}),
                                 statement({{"not_resources", {"proj/x"}}, {"not_actions", {"deleteFlag"}}}, "deny"),
                             })}});
  auto d = testing::dataFor(schema(), config);
  auto [statements, err] = policyStatementsFromResourceData(d);
  ASSERT_FALSE(err);
  ASSERT_EQ(statements.size(), 2u);
  std::string json;
  ASSERT_FALSE(qvapi::encodeJson(statements, json));
  // proj/z stays before proj/a and b before a, since order is kept. The lists a statement does not
  // use leave no key, and the encoder ends its output with a newline.
  EXPECT_EQ(json, R"([{"resources":["proj/z","proj/a"],"actions":["b","a"],"effect":"allow"},)"
                  R"({"notResources":["proj/x"],"notActions":["deleteFlag"],"effect":"deny"}])"
                  "\n");

  Value back = policyStatementsToResourceData(statements);
  ASSERT_EQ(back.asList().size(), 2u);
  const auto& first = back.asList()[0].asMap();
  // An unused list must be missing from the element, not present as an empty one, or the state
  // read back would differ from the configuration.
  EXPECT_EQ(first.count("not_resources"), 0u);
  EXPECT_EQ(first.count("not_actions"), 0u);
  EXPECT_EQ(first.at("resources"), Value::strings({"proj/z", "proj/a"}));
  const auto& second = back.asList()[1].asMap();
  EXPECT_EQ(second.count("resources"), 0u);
  EXPECT_EQ(second.at("not_actions"), Value::strings({"deleteFlag"}));
  EXPECT_EQ(second.at("effect"), Value::string("deny"));
  // No statements become an empty list, not null.
  EXPECT_EQ(policyStatementsToResourceData({}), Value::list({}));
}

TEST(PolicyStatements, EffectIsCaseSensitive) {
  // Runs the whole schema validation on a configuration of one statement and keeps the summaries,
  // so a case also fails on an unexpected extra diagnostic.
  auto errorsFor = [](Value st) {
    std::vector<std::string> out;
    for (const auto& diag : plugin::validateConfig(schema(), Value::object({{"policy_statements", Value::list({st})}})))
      out.push_back(diag.summary);
    return out;
  };
  // Allow with a capital is refused, and the message locates it by the statement's position in the
  // list, here 0.
  EXPECT_EQ(errorsFor(statement({{"resources", {"a"}}, {"actions", {"x"}}}, "Allow")),
            std::vector<std::string>{"expected policy_statements.0.effect to be one of [allow deny], got Allow"});
  EXPECT_TRUE(errorsFor(statement({{"resources", {"a"}}, {"actions", {"x"}}}, "deny")).empty());
}

}  // namespace
}  // namespace quorvel
