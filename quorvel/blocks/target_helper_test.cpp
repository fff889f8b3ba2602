/*
 * Checks user targets and prerequisites against their wire forms. A target's variation is its
 * position in the configured list, so positions have to survive gaps, reordering and stray indexes
 * from the service. Prerequisites are tested on the way out, where their order is kept.
 */
#include "quorvel/blocks/target_helper.h"

#include <gtest/gtest.h>

#include "quorvel/blocks/prerequisite_helper.h"
#include "tests/support/targeting_blocks.h"

namespace quorvel {
namespace {

using testing::cfg;
using testing::wire;

// Empty elements must still be sent, since they hold their place: without the {} in the middle,
// the users c and b would move from variation 2 to variation 1.
TEST(Targets, FromResourceDataToWire) {
  struct Case {
    const char* targets;
    const char* json;
  } cases[] = {
      {"[]", "[]"},
      // Variation 0 and empty user lists travel without their keys.
      {R"([{"values": ["a"]}, {}, {"values": ["c", "b"]}])",
       R"([{"values":["a"]},{"variation":1},{"values":["c","b"],"variation":2}])"},
      {R"([{}, {"values": []}])", R"([{},{"variation":1}])"},
  };
  for (const auto& c : cases) {
    testing::BlockData data({{"user_targets", targetsSchema()}}, {{"user_targets", cfg(c.targets)}});
    EXPECT_EQ(wire(targetsFromResourceData(data.d())), c.json) << c.targets;
  }
}

// A skipped index still counts towards the length: two targets with one at -1 give two positions,
// the second one empty.
TEST(Targets, FromWireKeepsPositionEqualToVariation) {
  struct Case {
    const char* json;
    const char* targets;
  } cases[] = {
      {"[]", "[]"},
      {R"([{"values":["a"]},{"variation":1},{"values":["c"],"variation":2}])",
       R"([{"values": ["a"]}, {"values": []}, {"values": ["c"]}])"},
      // Only variation 1 has users: position 0 is padded with an empty entry.
      {R"([{"values":["b"],"variation":1}])", R"([{"values": []}, {"values": ["b"]}])"},
      {R"([{"values":["c"],"variation":2},{"values":["a"]}])",
       R"([{"values": ["a"]}, {"values": []}, {"values": ["c"]}])"},
      // A negative index names no position.
      {R"([{"values":["x"],"variation":-1},{"values":["a"]}])", R"([{"values": ["a"]}, {"values": []}])"},
      // An index the flag's 3 variations do not have names no position (no padding up to it).
      {R"([{"values":["a"]},{"values":["z"],"variation":2147483647}])", R"([{"values": ["a"]}, {"values": []}])"},
  };
  for (const auto& c : cases) {
    auto targets = testing::fromWire<std::vector<qvapi::Target>>(c.json);
    // The 3 is the flag's variation count, which makes 2 the highest index that can lengthen the
    // list.
    EXPECT_EQ(targetsToResourceData(targets, 3), cfg(c.targets)) << c.json;
  }
}

// Variation 0 is dropped from the JSON, so gate travels with its key alone, while beta carries its
// 2.
TEST(Prerequisites, FromResourceDataToWire) {
  struct Case {
    const char* prerequisites;
    const char* json;
  } cases[] = {
      {"[]", "[]"},
      {R"([{"flag_key": "gate", "variation": 0}, {"flag_key": "beta", "variation": 2}])",
       R"([{"key":"gate"},{"key":"beta","variation":2}])"},
  };
  for (const auto& c : cases) {
    testing::BlockData data({{"prerequisites", prerequisitesSchema()}}, {{"prerequisites", cfg(c.prerequisites)}});
    EXPECT_EQ(wire(prerequisitesFromResourceData(data.d())), c.json) << c.prerequisites;
  }
}

}  // namespace
}  // namespace quorvel
