/*
 * Checks how targeting rules are translated between the configured blocks, the service's JSON and
 * the data a read stores, along with the operator check for clauses. The tables run one direction
 * at a time: configured rules are turned into rule structs and compared as exact JSON, and JSON is
 * parsed and compared as stored values. The two directions are not mirror images, since zeros left
 * out on the wire come back as explicit zeros.
 */
#include "quorvel/rule_helper.h"

#include <gtest/gtest.h>

#include "quorvel/clause_helper.h"
#include "quorvel/rollout_helper.h"
#include "quorvel/targeting_test_support.h"

namespace quorvel {
namespace {

using plugin::Value;
using testing::cfg;
using testing::wire;

// The match is on the exact name and case, so "In" fails where "in" passes. The empty string is
// reported like other unknown names, which is why its message starts with a space.
TEST(ValidateOp, OperatorNamesExactly) {
  struct Case {
    Value value;
    std::vector<std::string> errors;
  } cases[] = {
      {Value::string("in"), {}},
      {Value::string("semVerGreaterThan"), {}},
      {Value::string("greaterThanOrEqual"), {}},
      {Value::string("segmentMatch"), {}},
      {Value::string("greaterThan"), {"greaterThan is an invalid value for Clause argument Op"}},
      {Value::string("In"), {"In is an invalid value for Clause argument Op"}},
      {Value::string(""), {" is an invalid value for Clause argument Op"}},
      {Value::integer(3), {"Expected op to be string"}},
  };
  for (const auto& c : cases) {
    auto r = validateOp()(c.value, "rules.0.clauses.0.op");
    EXPECT_EQ(r.errors, c.errors) << c.value.debugString();
    EXPECT_TRUE(r.warnings.empty());
  }
}

// A rule's own variation is sent even when it is 0, but inside a rollout a zero index or weight is
// left out: weights [0, 100000] become an empty object for variation 0 and then variation 1 with
// 100000.
TEST(Rules, FromResourceDataToWire) {
  struct Case {
    const char* name;
    const char* rules;  // the configured `rules` list
    const char* json;   // what is sent
  } cases[] = {
      {"rollout bucketed by email", R"([{"rollout_weights": [60000, 40000], "bucket_by": "email"}])",
       R"([{"rollout":{"bucketBy":"email","variations":[{"weight":60000},{"variation":1,"weight":40000}]}}])"},
      {"variation 0 is sent", R"([{"variation": 0}])", R"([{"variation":0}])"},
      {"clauses without a variation serve 0",
       R"([{"clauses": [{"attribute": "age", "op": "greaterThanOrEqual", "values": ["21"], "negate": true}]}])",
       R"([{"variation":0,"clauses":[{"attribute":"age","op":"greaterThanOrEqual","values":["21"],"negate":true}]}])"},
      {"empty weights serve the variation", R"([{"rollout_weights": [], "variation": 2}])", R"([{"variation":2}])"},
      {"weights win over a variation", R"([{"rollout_weights": [0, 100000], "variation": 1}])",
       R"([{"rollout":{"variations":[{},{"variation":1,"weight":100000}]}}])"},
      {"order of rules and values kept",
       R"([{"variation": 1, "clauses": [{"attribute": "c", "op": "in", "values": ["z", "a", "m"], "negate": false}]},
           {"variation": 2}])",
       R"([{"variation":1,"clauses":[{"attribute":"c","op":"in","values":["z","a","m"]}]},{"variation":2}])"},
      {"no rules", "[]", "[]"},
  };
  for (const auto& c : cases) {
    testing::BlockData data({{"rules", rulesSchema()}}, {{"rules", cfg(c.rules)}});
    auto [rules, err] = rulesFromResourceData(data.d());
    EXPECT_FALSE(err) << c.name;
    EXPECT_EQ(wire(rules), c.json) << c.name;
  }
}

TEST(Rules, BucketByNeedsWeights) {
  testing::BlockData data({{"rules", rulesSchema()}},
                          {{"rules", cfg(R"([{"variation": 1}, {"variation": 1, "bucket_by": "email"}])")}});
  // The first rule is valid on its own, but one bad rule fails the whole list, so a caller doesn't
  // get a partial set.
  auto [rules, err] = rulesFromResourceData(data.d());
  EXPECT_EQ(err, "rules: cannot use bucket_by argument with variation, only with rollout_weights");
  EXPECT_TRUE(rules.empty());
}

TEST(Rules, FromWireToResourceData) {
  struct Case {
    const char* name;
    const char* json;   // rules from the service
    const char* rules;  // what read stores
  } cases[] = {
      {"variation with clauses; clause values as text",
       R"([{"_id":"r1","variation":2,"clauses":[{"attribute":"n","op":"lessThan","values":["5",7],"negate":true}]}])",
       R"([{"variation": 2, "clauses": [{"attribute": "n", "op": "lessThan", "values": ["5", "7"], "negate": true}]}])"},
      {"variation 0 left out on the wire", R"([{"_id":"r2"}])", R"([{"variation": 0}])"},
      {"rollout", R"([{"rollout":{"bucketBy":"email","variations":[{"weight":60000},{"variation":1,"weight":40000}]}}])",
       R"([{"rollout_weights": [60000, 40000], "bucket_by": "email"}])"},
      {"rollout index past the entries pads with 0",
       R"([{"rollout":{"variations":[{"variation":2,"weight":100000}]}}])",
       R"([{"rollout_weights": [0, 0, 100000], "bucket_by": ""}])"},
      {"rollout index past the flag's variations is skipped",
       R"([{"rollout":{"variations":[{"weight":100000},{"variation":2147483647,"weight":1}]}}])",
       R"([{"rollout_weights": [100000, 0], "bucket_by": ""}])"},
      {"rollout in any order", R"([{"rollout":{"variations":[{"variation":1,"weight":30000},{"weight":70000}]}}])",
       R"([{"rollout_weights": [70000, 30000], "bucket_by": ""}])"},
  };
  for (const auto& c : cases) {
    auto rules = testing::fromWire<std::vector<qvapi::Rule>>(c.json);
    // The 3 is the flag's number of variations and bounds the indexes. With two entries at 0 and
    // 2147483647 the list starts as two zeros, the first gets 100000 and the other entry is
    // skipped, leaving [100000, 0].
    EXPECT_EQ(rulesToResourceData(rules, 3), cfg(c.rules)) << c.name;
  }
}

TEST(Rollout, NegativeIndexIsSkipped) {
  qvapi::Rollout r;
  r.Variations = {{-1, 5}, {1, 7}};
  // Two entries give two zeros at the start; index -1 is passed over before it is cast to an
  // unsigned size, and index 1 gets 7.
  EXPECT_EQ(rolloutsToResourceData(r, 3), cfg("[0, 7]"));
}

}  // namespace
}  // namespace quorvel
