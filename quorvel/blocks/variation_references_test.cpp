/*
 * Checks the reference list and both kinds of diagnostics against small hand-written flags and
 * plans. The first two tests read the same three-environment record: one pins the exact references
 * it yields, the other feeds those references to variationChangeDiagnostics with different value
 * lists. The third test needs no record and checks planned targeting against a count of 3. Cases
 * sit in tables, and each failure message carries the case's name.
 */
#include "quorvel/blocks/variation_references.h"

#include <gtest/gtest.h>

#include "tests/support/targeting_blocks.h"

namespace quorvel {
namespace {

// Three environments: production (on) names index 1 by a rule and 2 as off variation and by a
// target; staging (on) serves a rollout over 0 and 1 (2 at weight 0) and has an empty target at 2;
// dev's targeting is off: it serves its off variation 1 alone, not its fallthrough 2.
const char* kFlag = R"({"key": "f", "environments": {
  "dev": {"on": false, "offVariation": 1, "fallthrough": {"variation": 2}},
  "staging": {"on": true, "offVariation": 0, "fallthrough": {"rollout": {"variations": [
      {"variation": 0, "weight": 50000}, {"variation": 1, "weight": 50000}, {"variation": 2, "weight": 0}]}},
    "targets": [{"variation": 2, "values": []}]},
  "production": {"on": true, "offVariation": 2, "fallthrough": {"variation": 0},
    "rules": [{"variation": 1, "clauses": []}, {"rollout": {"variations": [{"variation": 0, "weight": 100000}]}}],
    "targets": [{"variation": 2, "values": ["bob"]}]}}})";

// Folds all four fields of a reference into one line, with " idle" for one that serves nothing, so
// a single comparison covers content and order.
std::vector<std::string> texts(const std::vector<VariationReference>& refs) {
  std::vector<std::string> out;
  for (const auto& r : refs)
    out.push_back(r.environment + " " + r.attribute + " " + std::to_string(r.index) + (r.serves ? "" : " idle"));
  return out;
}

// The record lists staging before production, but the expected lines have production first:
// environments come in key order, not in the order of the text. Within one environment the order
// is off variation, fallthrough, rules, targets.
TEST(VariationReferences, EveryIndexAnEnvironmentNames) {
  auto refs = variationReferences(testing::fromWire<qvapi::FeatureFlag>(kFlag));
  EXPECT_EQ(texts(refs), (std::vector<std::string>{
                             "dev off_variation 1",
                             "dev flag_fallthrough.0.variation 2 idle",
                             "production off_variation 2 idle",
                             "production flag_fallthrough.0.variation 0",
                             "production rules.0.variation 1",
                             "production rules.1.rollout_weights.0 0",
                             "production user_targets.2 2",
                             "staging off_variation 0 idle",
                             "staging flag_fallthrough.0.rollout_weights.0 0",
                             "staging flag_fallthrough.0.rollout_weights.1 1",
                             "staging flag_fallthrough.0.rollout_weights.2 2 idle",
                             "staging user_targets.2 2 idle",
                         }));
}

// One row of the table below: the values before and after, and the diagnostics they must give
// against the references of kFlag.
struct Change {
  const char* name;
  std::vector<std::string> prior, planned;
  std::vector<plugin::Diagnostic::Severity> severities;
  std::vector<std::string> inDetail;     // each found in some diagnostic's detail
  std::vector<std::string> notInDetail;  // in none
};

TEST(VariationReferences, ChangesThatMoveOrRemoveNamedIndexes) {
  using S = plugin::Diagnostic::Severity;
  auto refs = variationReferences(testing::fromWire<qvapi::FeatureFlag>(kFlag));
  // The references stay the same in all rows and only the value lists change. In the insertion row
  // index 1 turns from b into x and index 2 from c into b, so the references serving 1 or 2 are
  // warned about and the idle ones are not. In the row that removes the last value, idle
  // references to index 2 must appear too, because a removal counts every name.
  const Change cases[] = {
      {"no change", {"a", "b", "c"}, {"a", "b", "c"}, {}, {}, {}},
      {"in-place edit moves nothing", {"a", "b", "c"}, {"a", "B", "c"}, {}, {}, {}},
      {"appended at the end", {"a", "b", "c"}, {"a", "b", "c", "d"}, {}, {}, {}},
      {"inserted in the middle",
       {"a", "b", "c"},
       {"a", "x", "b", "c"},
       {S::Warning},
       {"environment \"production\": rules.0.variation is 1 on the service, serving \"b\" now; after this change "
        "index 1 is \"x\" (\"b\" is variation 2 then)",
        "environment \"dev\": off_variation is 1 on the service, serving \"b\" now",
        "environment \"production\": user_targets.2 is 2",
        "environment \"staging\": flag_fallthrough.0.rollout_weights.1 is 1",
        "unless this plan also changes the index they name"},
       // A zero weight, a target without users, the off variation of targeting that is on and the
       // fallthrough of targeting that is off serve nothing.
       {"rollout_weights.2", "staging\": user_targets", "off_variation is 2", "dev\": flag_fallthrough"}},
      {"last removed while named",
       {"a", "b", "c"},
       {"a", "b"},
       {S::Error},
       {"environment \"production\": off_variation is 2\n", "environment \"production\": user_targets.2 is 2",
        "environment \"staging\": flag_fallthrough.0.rollout_weights.2 is 2",
        "environment \"staging\": user_targets.2 is 2", "First point each of them at a variation that stays"},
       {"rules.0"}},
      {"middle removed: the last index goes, the next value moves down",
       {"a", "b", "c"},
       {"a", "c"},
       {S::Error, S::Warning},
       {"off_variation is 2",
        "rules.0.variation is 1 on the service, serving \"b\" now; after this change index 1 is \"c\" (\"b\" is gone)"},
       {}},
  };
  for (const auto& c : cases) {
    auto diags = variationChangeDiagnostics("p/f", c.prior, c.planned, refs);
    std::vector<S> severities;
    std::string details;
    for (const auto& d : diags) {
      severities.push_back(d.severity);
      // Summary and detail of all diagnostics go into one text, so a wanted fragment may come from
      // any of them and an unwanted one must be in none.
      details += d.summary + "\n" + d.detail + "\n";
      // Errors and warnings alike must point at the whole variations attribute, not at a single
      // element.
      EXPECT_EQ(d.attribute, (plugin::AttributePath{plugin::PathStep::attr("variations")})) << c.name;
    }
    // Order matters in this comparison: the error for removed indexes comes before the warning for
    // moved ones.
    EXPECT_EQ(severities, c.severities) << c.name;
    for (const auto& t : c.inDetail)
      EXPECT_NE(details.find(t), std::string::npos) << c.name << ": " << t << "\n" << details;
    for (const auto& t : c.notInDetail) EXPECT_EQ(details.find(t), std::string::npos) << c.name << ": " << t;
  }
  auto removed = variationChangeDiagnostics("p/f", {"a", "b", "c"}, {"a", "b"}, refs);
  // Stops the test here on an empty result, as the next line reads the first element.
  ASSERT_FALSE(removed.empty());
  // One removed index takes the singular wording, although several environments name it.
  EXPECT_EQ(removed[0].summary, "Variation 2 (\"c\") of flag \"p/f\" cannot be removed while environments name it");
  // Nothing named, nothing to say.
  EXPECT_TRUE(variationChangeDiagnostics("p/f", {"a", "b", "c"}, {"c", "b"}, {}).empty());
}

// Planned targeting against a flag of 3 variations: what names no variation is refused at its
// path; unknowns and what fits pass.
TEST(VariationReferences, PlannedIndexesTheFlagLacks) {
  using plugin::Value;
  // Builds a list with a single block, the shape that flag_fallthrough and rules share.
  auto served = [](Value variation, Value weights) {
    return Value::list({Value::object({{"variation", variation}, {"rollout_weights", weights}})});
  };
  auto ints = [](std::vector<int64_t> v) {
    Value::List l;
    for (auto i : v) l.push_back(Value::integer(i));
    return Value::list(l);
  };
  // wantPaths holds the paths in the order of the checks, so user_targets comes before rules in
  // the row that breaks both. That row's first rule is an empty object, which must pass without
  // shifting the second one from rules.1.
  struct Case {
    const char* name;
    Value::Fields planned;
    std::vector<std::string> wantPaths;
  } cases[] = {
      {"all fit", {{"off_variation", Value::integer(2)}, {"rules", served(Value::integer(1), Value::null())}}, {}},
      {"off_variation past the end", {{"off_variation", Value::integer(7)}}, {"off_variation"}},
      {"a negative index", {{"off_variation", Value::integer(-1)}}, {"off_variation"}},
      {"four weights in the fallthrough",
       {{"flag_fallthrough", served(Value::null(), ints({25000, 25000, 25000, 25000}))}},
       {"flag_fallthrough.0.rollout_weights"}},
      {"a rule variation and four targets",
       {{"rules", Value::list({Value::object({}), served(Value::integer(3), Value::null()).asList()[0]})},
        {"user_targets", Value::list({Value::object({}), Value::object({}), Value::object({}), Value::object({})})}},
       {"user_targets", "rules.1.variation"}},
      {"unknowns pass",
       {{"off_variation", Value::unknown()},
        {"rules", Value::unknown()},
        {"flag_fallthrough", served(Value::unknown(), Value::unknown())}},
       {}},
  };
  // With 3 variations, index 2 is the last that fits; 3, 7 and -1 are refused, and so are four
  // weights or four targets.
  for (const auto& c : cases) {
    auto diags = variationIndexDiagnostics(Value::object(c.planned), 3, "shop/tri");
    std::vector<std::string> paths;
    for (const auto& d : diags) {
      EXPECT_EQ(d.severity, plugin::Diagnostic::Severity::Error) << c.name;
      EXPECT_NE(d.summary.find("flag \"shop/tri\" has 3 variations (indexes 0 to 2)"), std::string::npos)
          << c.name << ": " << d.summary;
      // Each summary starts with the path and a colon, and the paths themselves contain no colon,
      // so the text before the first one is the path.
      paths.push_back(d.summary.substr(0, d.summary.find(':')));
      // Only the presence of an attribute is checked here; the place itself is compared through
      // the summary's path.
      EXPECT_TRUE(d.attribute) << c.name;
    }
    EXPECT_EQ(paths, c.wantPaths) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
