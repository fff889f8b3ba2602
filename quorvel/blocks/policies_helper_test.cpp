/*
 * Pins the legacy policy block from configuration to wire and back. Blocks are hashed over a
 * sorted text form, so two that differ merely in list order count as one set element, and the same
 * hash settles the order in which the set is listed and sent. Service policies also convert to
 * statements and back, and into the legacy block, where lists keep the order received.
 */
#include "quorvel/blocks/policies_helper.h"

#include <gtest/gtest.h>

#include "api-client/record.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/set_hash.h"
#include "tests/support/fake_service.h"

namespace quorvel {
namespace {

using plugin::Value;

Value block(std::vector<std::string> resources, std::vector<std::string> actions, std::string effect = "allow") {
  return Value::object({{"resources", Value::strings(resources)},
                        {"actions", Value::strings(actions)},
                        {"effect", Value::string(std::move(effect))}});
}

TEST(LegacyPolicy, HashIsTheStringHashOfTheSortedTextForm) {
  // The second and fourth slots stay [] because block() has no lists to put there, yet they are
  // part of the hashed text.
  EXPECT_EQ(policyHash(block({"proj/b", "proj/a"}, {"*"})), plugin::hashString("{[proj/a proj/b] [] [*] [] allow}"));
  EXPECT_EQ(policyHash(block({}, {}, "deny")), plugin::hashString("{[] [] [] [] deny}"));
  EXPECT_EQ(policyHash(block({"a", "b"}, {"y", "x"})), policyHash(block({"b", "a"}, {"x", "y"})));
  EXPECT_NE(policyHash(block({"a"}, {"x"})), policyHash(block({"a"}, {"x"}, "deny")));
  EXPECT_GE(policyHash(block({"proj/b", "proj/a"}, {"*"})), 0);
}

TEST(LegacyPolicy, BlocksDifferingInOrderAreOneElementAndSentSorted) {
  const plugin::SchemaMap schema = plugin::withImplicitId({{"policy", policySchema("old")}});
  Value config = Value::object({{"policy", Value::list({
                                               block({"proj/b", "proj/a"}, {"updateOn", "createFlag"}),
                                               block({"proj/a", "proj/b"}, {"createFlag", "updateOn"}),
                                               block({"proj/c"}, {"*"}, "deny"),
                                           })}});
  auto d = testing::dataFor(schema, config);
  auto policies = policiesFromResourceData(d);
  // Three blocks are configured, but the first two hash alike and merge, leaving one allow and one
  // deny.
  ASSERT_EQ(policies.size(), 2u);
  std::string json;
  ASSERT_FALSE(qvapi::encodeJson(policies, json));
  // Listing order follows the decimal texts of the hashes.
  bool allowFirst = std::to_string(policyHash(block({"proj/a", "proj/b"}, {"createFlag", "updateOn"}))) <
                    std::to_string(policyHash(block({"proj/c"}, {"*"}, "deny")));
  // The first configured block lists proj/b and updateOn first; both lists leave sorted.
  std::string allow = R"({"resources":["proj/a","proj/b"],"actions":["createFlag","updateOn"],"effect":"allow"})";
  std::string deny = R"({"resources":["proj/c"],"actions":["*"],"effect":"deny"})";
  // Hashes compare as text, where 10 comes before 9, so the expected order is computed here
  // instead of fixed.
  EXPECT_EQ(json, "[" + (allowFirst ? allow + "," + deny : deny + "," + allow) + "]\n");
}

TEST(LegacyPolicy, ServicePoliciesAndStatementsConvertMemberForMember) {
  qvapi::Policy p;
  p.Resources = {"proj/z", "proj/a"};
  p.NotActions = {"deleteFlag"};
  p.Effect = "deny";
  auto statements = policiesToStatements({p});
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(qvapi::toString(statements[0]), qvapi::toString(p));
  EXPECT_EQ(qvapi::toString(statementsToPolicies(statements)[0]), qvapi::toString(p));

  // The legacy form keeps the service's order and has no room for the not-lists.
  Value legacy = policiesToResourceData({p});
  ASSERT_EQ(legacy.asList().size(), 1u);
  // deleteFlag sat in NotActions, so actions come back empty, while proj/z stays ahead of proj/a.
  EXPECT_EQ(legacy.asList()[0], block({"proj/z", "proj/a"}, {}, "deny"));
}

}  // namespace
}  // namespace quorvel
