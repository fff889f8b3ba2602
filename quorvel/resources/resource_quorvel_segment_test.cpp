/*
 * Checks, with no server involved, two configuration rules of the segment resource: a user both
 * included and excluded is reported at its position in the excluded list, and a missing project
 * key is reported by the schema check. One test calls validateSegmentConfig on plain Values, the
 * other runs the resource's schema through plugin::validateConfig.
 */
#include "quorvel/resources/resource_quorvel_segment.h"

#include <gtest/gtest.h>

#include "plugin/framework/host_schema.h"
#include "plugin/framework/validate.h"

namespace quorvel {
namespace {

using plugin::Value;

TEST(SegmentValidation, AUserInBothListsIsRefusedAtItsPlaceInExcluded) {
  const struct {
    const char* name;
    Value included;
    Value excluded;
    std::vector<std::string> errors;
  } cases[] = {
      {"apart", Value::strings({"alice"}), Value::strings({"bob"}), {}},
      {"bob twice",
       Value::strings({"alice", "bob"}),
       Value::strings({"carol", "bob"}),
       {"excluded.1: user \"bob\" is in both included and excluded; a user can be in only one"}},
      {"included not known yet", Value::unknown(), Value::strings({"bob"}), {}},
      {"one excluded user not known yet", Value::strings({"bob"}), Value::list({Value::unknown()}), {}},
      {"left out", Value::null(), Value::strings({"bob"}), {}},
  };
  for (const auto& c : cases) {
    auto diags = validateSegmentConfig(Value::object({{"included", c.included}, {"excluded", c.excluded}}));
    std::vector<std::string> errors;
    for (const auto& d : diags) errors.push_back(d.summary);
    EXPECT_EQ(errors, c.errors) << c.name;
    // Bob is the second excluded user, so the path ends in index 1, the place the summary spells
    // as excluded.1. Cases that expect no diagnostic have no path to compare.
    if (!diags.empty()) {
      EXPECT_EQ(diags[0].attribute,
                (plugin::AttributePath{plugin::PathStep::attr("excluded"), plugin::PathStep::at(1)}));
    }
  }
}

// Without a project key every request would go to an empty path segment.
TEST(SegmentValidation, ProjectKeyIsRequired) {
  auto schema = plugin::withImplicitId(resourceSegment().schema);
  EXPECT_TRUE(schema.at("project_key").required);
  // Every required field but project_key is given, so exactly one diagnostic is due.
  auto diags = plugin::validateConfig(
      schema,
      Value::object({{"env_key", Value::string("prod")}, {"key", Value::string("s")}, {"name", Value::string("S")}}));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].summary, "\"project_key\": required field is not set");
}

}  // namespace
}  // namespace quorvel
