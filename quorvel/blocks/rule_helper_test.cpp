/*
 * Covers targeting rules from several sides: operator names, conversion to the wire, conversion
 * back, and the checks on what a rule may serve. The conversion tests feed configured lists
 * through the block's schema and compare the encoded JSON, or decode JSON and compare the stored
 * value. Diagnostics are tested apart from conversion, because the two treat a rule with both
 * variation and weights differently: conversion prefers the weights, the diagnostics refuse it.
 * Rollout weights are positional throughout, so several cases concern gaps and indexes that fit no
 * position.
 */
#include "quorvel/blocks/rule_helper.h"

#include <gtest/gtest.h>

#include "quorvel/blocks/clause_helper.h"
#include "quorvel/blocks/fallthrough_helper.h"
#include "quorvel/blocks/rollout_helper.h"
#include "tests/support/targeting_blocks.h"

namespace quorvel {
namespace {

using plugin::Value;
using testing::cfg;
using testing::wire;

// Matching is exact: In fails where in passes, and greaterThan is refused although
// greaterThanOrEqual exists. A value that is not a string gets its own message without the
// operator list.
TEST(ValidateOp, OperatorNamesExactly) {
  const std::string valid =
      "; valid operators: in, endsWith, startsWith, matches, contains, lessThan, lessThanOrEqual, "
      "greaterThanOrEqual, before, after, segmentMatch, semVerEqual, semVerLessThan, semVerGreaterThan";
  struct Case {
    Value value;
    std::vector<std::string> errors;
  } cases[] = {
      {Value::string("in"), {}},
      {Value::string("semVerGreaterThan"), {}},
      {Value::string("greaterThanOrEqual"), {}},
      {Value::string("segmentMatch"), {}},
      {Value::string("greaterThan"), {"greaterThan is an invalid value for Clause argument Op" + valid}},
      {Value::string("In"), {"In is an invalid value for Clause argument Op" + valid}},
      {Value::string(""), {" is an invalid value for Clause argument Op" + valid}},
      {Value::integer(3), {"Expected op to be string"}},
  };
  for (const auto& c : cases) {
    // validateOp() returns the check, which is then called with the value and its path; the
    // expected messages do not mention that path.
    auto r = validateOp()(c.value, "rules.0.clauses.0.op");
    EXPECT_EQ(r.errors, c.errors) << c.value.debugString();
    EXPECT_TRUE(r.warnings.empty());
  }
}

// Zero values vanish inside a rollout but not on the rule. Weights [0, 100000] send {} for
// position 0, since both its index and its weight are 0, while a rule serving variation 0 still
// writes "variation":0.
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
    // Passing the list through the block's schema first means the conversion sees values as a
    // resource would hold them, including keys the case leaves out.
    testing::BlockData data({{"rules", rulesSchema()}}, {{"rules", cfg(c.rules)}});
    auto [rules, err] = rulesFromResourceData(data.d());
    EXPECT_FALSE(err) << c.name;
    EXPECT_EQ(wire(rules), c.json) << c.name;
  }
}

// The first rule is valid and the second is not, which shows that one bad rule costs the whole
// result.
TEST(Rules, BucketByNeedsWeights) {
  testing::BlockData data({{"rules", rulesSchema()}},
                          {{"rules", cfg(R"([{"variation": 1}, {"variation": 1, "bucket_by": "email"}])")}});
  auto [rules, err] = rulesFromResourceData(data.d());
  EXPECT_EQ(err, "rules: cannot use bucket_by argument with variation, only with rollout_weights");
  // The rule for variation 1 had already been converted, yet it is not returned beside the error.
  EXPECT_TRUE(rules.empty());
}

// Position i must hold variation i's weight whatever order the service uses. A single entry for
// variation 2 becomes [0, 0, 100000], and entries for 1 and then 0 are put back in order. With a
// huge index the entry is dropped, but the list still has two positions because two entries
// arrived: [100000, 0].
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
      {"rollout",
       R"([{"rollout":{"bucketBy":"email","variations":[{"weight":60000},{"variation":1,"weight":40000}]}}])",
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
    // The flag is taken to have 3 variations, so indexes 0 to 2 are valid. The count is a limit
    // and not a length: two weights stay two.
    EXPECT_EQ(rulesToResourceData(rules, 3), cfg(c.rules)) << c.name;
  }
}

TEST(Rollout, NegativeIndexIsSkipped) {
  qvapi::Rollout r;
  // The entries are index and weight. The weight 5 at -1 is dropped and 7 lands at position 1, so
  // position 0 is filled with 0.
  r.Variations = {{-1, 5}, {1, 7}};
  EXPECT_EQ(rolloutsToResourceData(r, 3), cfg("[0, 7]"));
}

// What a rule or the fallthrough cannot send is refused at its path; the weights must add up.
TEST(ServedVariation, BothVariationAndWeightsAreRefusedAtTheirPath) {
  // Each case pins both the message and the attribute path, since the path is what ties a
  // diagnostic to the setting at fault.
  struct Case {
    const char* name;
    Value rules;
    std::vector<std::string> errors;
    std::vector<plugin::AttributePath> paths;
  };
  using plugin::PathStep;
  // Variation 0 beside weights must be refused like any other index, so the check has to look at
  // whether it is set, not whether it is nonzero. Unknown values pass because they may still
  // resolve to something valid.
  const Case cases[] = {
      {"variation only", cfg(R"([{"variation": 1}])"), {}, {}},
      {"weights only", cfg(R"([{"rollout_weights": [60000, 40000]}])"), {}, {}},
      {"variation 0 with weights",
       cfg(R"([{"variation": 1}, {"variation": 0, "rollout_weights": [60000, 40000]}])"),
       {"\"rules.1.variation\": variation and rollout_weights cannot both be set; give variation to serve one "
        "variation, or rollout_weights for a percentage rollout"},
       {{PathStep::attr("rules"), PathStep::at(1), PathStep::attr("variation")}}},
      {"empty weights are no rollout", cfg(R"([{"variation": 2, "rollout_weights": []}])"), {}, {}},
      {"unknown weights pass",
       Value::list({Value::object({{"variation", Value::integer(1)}, {"rollout_weights", Value::unknown()}})}),
       {},
       {}},
      {"unknown variation passes",
       Value::list({Value::object({{"variation", Value::unknown()}, {"rollout_weights", cfg("[100000]")}})}),
       {},
       {}},
      {"unknown rules pass", Value::unknown(), {}, {}},
  };
  for (const auto& c : cases) {
    auto diags = rulesDiagnostics(c.rules);
    std::vector<std::string> errors;
    std::vector<plugin::AttributePath> paths;
    for (const auto& d : diags) {
      errors.push_back(d.summary);
      // A diagnostic without an attribute is recorded as an empty path, so it shows up as a
      // mismatch instead of being skipped.
      paths.push_back(d.attribute.value_or(plugin::AttributePath{}));
    }
    EXPECT_EQ(errors, c.errors) << c.name;
    EXPECT_EQ(paths, c.paths) << c.name;
  }
  // The fallthrough follows the same rule as a targeting rule. It is a list block too, so its path
  // includes position 0 before the attribute.
  auto fallthrough = fallthroughDiagnostics(cfg(R"([{"variation": 1, "rollout_weights": [100000]}])"));
  ASSERT_EQ(fallthrough.size(), 1u);
  EXPECT_EQ(fallthrough[0].attribute,
            (plugin::AttributePath{PathStep::attr("flag_fallthrough"), PathStep::at(0), PathStep::attr("variation")}));
  EXPECT_TRUE(fallthroughDiagnostics(cfg(R"([{"rollout_weights": [100000]}])")).empty());
}

TEST(Rollout, WeightsMustAddUpTo100000) {
  // The check is taken from the schema itself, which also proves that it is attached there.
  const auto check = rolloutSchema().validateFunc;
  // Ends the test if no check is attached, because the loop below calls it.
  ASSERT_TRUE(check);
  struct Case {
    const char* weights;
    std::vector<std::string> errors;
  } cases[] = {
      {"[60000, 40000]", {}},
      {"[100000]", {}},
      {"[0, 0, 100000]", {}},
      {"[]", {}},
      {"[60000, 30000]",
       {"\"rules.0.rollout_weights\": the weights add up to 90000; they must add up to 100000 (100 percent)"}},
      {"[60000, 50000]",
       {"\"rules.0.rollout_weights\": the weights add up to 110000; they must add up to 100000 (100 percent)"}},
  };
  // The sum must match exactly in both directions: 60000 + 30000 is refused as 90000, and 60000 +
  // 50000 as 110000. An empty list has a sum of 0 but passes, as it means no rollout.
  for (const auto& c : cases) EXPECT_EQ(check(cfg(c.weights), "rules.0.rollout_weights").errors, c.errors) << c.weights;
}

}  // namespace
}  // namespace quorvel
