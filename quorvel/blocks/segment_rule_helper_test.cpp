/*
 * Checks segment rules in both directions with one table: the configured list must encode to the
 * JSON, and the same JSON must decode to the same list. That symmetry keeps a read after a create
 * from showing a difference. The limits on a rule's weight are tested directly on the schema.
 */
#include "quorvel/blocks/segment_rule_helper.h"

#include <gtest/gtest.h>

#include "tests/support/targeting_blocks.h"

namespace quorvel {
namespace {

using testing::cfg;
using testing::wire;

// Unset and zero-like values leave no key: negate false is omitted and reads back as false, while
// a missing weight or bucket_by reads back as null, not as 0 or an empty text.
TEST(SegmentRules, RoundTrip) {
  struct Case {
    const char* name;
    const char* rules;  // configured, and what read stores for the json
    const char* json;   // sent, and as the service returns it
  } cases[] = {
      {"no rules", "[]", "[]"},
      {"weighted and bucketed",
       R"([{"clauses": [{"attribute": "email", "op": "endsWith", "values": ["@a.io", "@b.io"], "negate": false}],
            "weight": 50000, "bucket_by": "email"}])",
       R"([{"clauses":[{"attribute":"email","op":"endsWith","values":["@a.io","@b.io"]}],"weight":50000,"bucketBy":"email"}])"},
      // Null as a create that left them out keeps them, so an import reads the same state.
      {"unset weight and bucket_by are left out and read back as null; order kept",
       R"([{"clauses": [{"attribute": "c", "op": "in", "values": ["se"], "negate": true}], "weight": null, "bucket_by": null},
           {"clauses": [], "weight": 1, "bucket_by": null}])",
       R"([{"clauses":[{"attribute":"c","op":"in","values":["se"],"negate":true}]},{"weight":1}])"},
  };
  for (const auto& c : cases) {
    testing::BlockData data({{"rules", segmentRulesSchema()}}, {{"rules", cfg(c.rules)}});
    EXPECT_EQ(wire(segmentRulesFromResourceData(data.d(), "rules")), c.json) << c.name;
    // The second half starts from the literal JSON instead of the output above, so a fault in one
    // direction cannot hide one in the other.
    auto rules = testing::fromWire<std::vector<qvapi::UserSegmentRule>>(c.json);
    EXPECT_EQ(segmentRulesToResourceData(rules), cfg(c.rules)) << c.name;
  }
}

TEST(SegmentRules, WeightValidation) {
  const plugin::Schema rules = segmentRulesSchema();
  // This refers into the schema held by the local above, which therefore has to outlive it.
  const auto& weight = rules.elemResource->schema.at("weight");
  // Both ends of the range are accepted, and the values just outside, 0 and 100001, are refused.
  struct Case {
    int64_t value;
    std::vector<std::string> errors;
  } cases[] = {
      {1, {}},
      {100000, {}},
      {0, {"expected rules.0.weight to be in the range (1 - 100000), got 0"}},
      {100001, {"expected rules.0.weight to be in the range (1 - 100000), got 100001"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(weight.validateFunc(plugin::Value::integer(c.value), "rules.0.weight").errors, c.errors) << c.value;
}

}  // namespace
}  // namespace quorvel
