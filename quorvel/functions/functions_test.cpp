/*
 * Checks the percentage functions at two levels. The first tests call rolloutWeights and
 * largestRemainder directly, so a wrong number or message points at the arithmetic itself. The
 * later ones look functions up by name in providerFunctions and run them on plugin values, which
 * adds argument conversion, key checks and the position reported with an error. A failure in the
 * second group alone therefore points at the declarations and not at the arithmetic.
 */
#include "quorvel/functions/functions.h"

#include <numeric>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using plugin::Value;

// Weights count thousandths of a percent, so 33.333 becomes 33333 and a full list adds up to
// 100000. A failing row expects an empty weight list along with its message, so no partial result
// leaks out.
TEST(RolloutWeights, Table) {
  struct Case {
    const char* name;
    std::vector<std::optional<double>> in;
    std::vector<int64_t> want;
    std::string error;
  } cases[] = {
      {"two", {60, 40}, {60000, 40000}, ""},
      {"thousandths in binary", {33.333, 33.333, 33.334}, {33333, 33333, 33334}, ""},
      {"one variation", {100}, {100000}, ""},
      {"zeros kept", {0, 100, 0}, {0, 100000, 0}, ""},
      {"a thousandth", {99.999, 0.001}, {99999, 1}, ""},
      {"bad sum", {60, 39}, {}, "the percentages add up to 99, not 100"},
      {"bad sum by a thousandth", {50, 50.001}, {}, "the percentages add up to 100.001, not 100"},
      {"more than 3 decimals", {33.3333, 66.6667}, {}, "element 0 is 33.3333, which has more than 3 decimals"},
      {"negative", {120, -20}, {}, "element 0 is 120; a percentage must be between 0 and 100"},
      {"negative later", {100, -0.5}, {}, "element 1 is -0.5; a percentage must be between 0 and 100"},
      {"empty", {}, {}, "the list is empty; give one percentage per variation, adding up to 100"},
      {"null element", {50, std::nullopt}, {}, "element 1 is null; every percentage must be a number"},
  };
  for (const auto& c : cases) {
    RolloutWeights r = rolloutWeights(c.in);
    EXPECT_EQ(r.error.value_or(""), c.error) << c.name;
    EXPECT_EQ(r.weights, c.want) << c.name;
  }
}

// Each share is scaled to the total and rounded down, then the units left over are handed out one
// by one. For {1, 2, 4} over 10 the floors are 1, 2 and 5, which leaves two units; they go to the
// remainders .86 and .71, giving 1, 3, 6.
TEST(RolloutWeights, LargestRemainderGivesLeftoversToTheLargestRemaindersTiesToTheEarlier) {
  struct Case {
    const char* name;
    std::vector<double> shares;
    int64_t total;
    std::vector<int64_t> want;
  } cases[] = {
      {"three-way tie", {1, 1, 1}, 100000, {33334, 33333, 33333}},
      {"largest remainder first", {1, 2, 4}, 10, {1, 3, 6}},   // 1.43, 2.86, 5.71
      {"tie for the one leftover", {2, 1, 1}, 10, {5, 3, 2}},  // 5, 2.5, 2.5
      {"exact", {25, 75}, 100000, {25000, 75000}},
      {"all zero", {0, 0}, 100, {0, 0}},
  };
  for (const auto& c : cases) {
    auto got = largestRemainder(c.shares, c.total);
    EXPECT_EQ(got, c.want) << c.name;
    // With all shares zero there is nothing to scale, so the result stays zero and does not reach
    // the total. Testing the first share is enough, because it is positive in every other row.
    if (c.shares[0] > 0) {
      EXPECT_EQ(std::accumulate(got.begin(), got.end(), int64_t{0}), c.total) << c.name;
    }
  }
}

TEST(ProviderFunctions, ImportIdsCheckTheirKeys) {
  auto functions = providerFunctions();
  auto call = [&](const std::string& name, std::vector<std::string> args) {
    std::vector<Value> values;
    for (auto& a : args) values.push_back(Value::string(a));
    return functions.at(name).impl(values);
  };
  auto ok = call("flag_id", {"proj", "my-flag"});
  ASSERT_FALSE(ok.error);
  EXPECT_EQ(ok.value.asString(), "proj/my-flag");
  auto env = call("flag_environment_id", {"proj", "production", "my.flag_2"});
  ASSERT_FALSE(env.error);
  EXPECT_EQ(env.value.asString(), "proj/production/my.flag_2");

  struct Case {
    const char* name;
    const char* function;
    std::vector<std::string> args;
    // Zero-based position of the argument the error must be pinned to.
    int64_t argument;
    const char* text;
  } bad[] = {
      {"slash in the flag key", "flag_id", {"proj", "a/b"}, 1, "invalid value for flag_key"},
      {"empty project key", "flag_id", {"", "f"}, 0, "invalid value for project_key"},
      {"environment key", "flag_environment_id", {"proj", "-prod", "f"}, 1, "invalid value for env_key"},
      {"first at fault wins", "flag_environment_id", {"p q", "-prod", "f"}, 0, "invalid value for project_key"},
  };
  for (const auto& c : bad) {
    auto r = call(c.function, c.args);
    ASSERT_TRUE(r.error) << c.name;
    EXPECT_EQ(r.error->argument, c.argument) << c.name;
    EXPECT_NE(r.error->text.find(c.text), std::string::npos) << c.name << ": " << r.error->text;
  }
}

TEST(ProviderFunctions, RolloutWeightsThroughTheDeclaration) {
  auto f = providerFunctions().at("rollout_weights");
  ASSERT_EQ(f.parameters.size(), 1u);
  EXPECT_EQ(f.parameters[0].name, "percentages");
  EXPECT_EQ(f.returnType.json(), R"(["list","number"])");
  // The list is a single argument, hence the outer braces around it.
  auto r = f.impl({Value::list({Value::integer(60), Value::integer(40)})});
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.value, Value::list({Value::integer(60000), Value::integer(40000)}));
  // The null sits at element 1 of the list, yet the error names argument 0, the position of the
  // whole list in the call.
  auto bad = f.impl({Value::list({Value::integer(60), Value::null()})});
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->argument, 0);
}

}  // namespace
}  // namespace quorvel
