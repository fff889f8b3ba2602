/*
 * Checks the `flag_fallthrough` block in three directions: configuration to the JSON sent, service
 * JSON to a block, and a read into existing state. The blocks and records are written as JSON text
 * in the tables and parsed by the support helpers, so a case can be read without knowing the value
 * types. The last test pins the choice between rollout and variation that the conversions rely on.
 */
#include "quorvel/blocks/fallthrough_helper.h"

#include <gtest/gtest.h>

#include "tests/support/targeting_blocks.h"

namespace quorvel {
namespace {

using testing::cfg;
using testing::wire;

// Variation 0 is written at the top level but omitted inside a rollout: weights [50000, 50000]
// give a first entry with only a weight and a second with `"variation":1`. A case has either
// `json` or `error` to check; when `error` is set the returned model is not looked at.
TEST(Fallthrough, FromResourceDataToWire) {
  struct Case {
    const char* name;
    const char* fallthrough;  // the configured block list
    const char* json;         // what is sent
    const char* error;
  } cases[] = {
      {"left out serves variation 0", "[]", R"({"variation":0})", nullptr},
      {"variation", R"([{"variation": 2}])", R"({"variation":2})", nullptr},
      {"variation 0 is sent", R"([{"variation": 0}])", R"({"variation":0})", nullptr},
      {"rollout bucketed", R"([{"rollout_weights": [50000, 50000], "bucket_by": "country"}])",
       R"({"rollout":{"bucketBy":"country","variations":[{"weight":50000},{"variation":1,"weight":50000}]}})", nullptr},
      {"rollout without bucket_by", R"([{"rollout_weights": [100000]}])",
       R"({"rollout":{"variations":[{"weight":100000}]}})", nullptr},
      {"empty weights serve the variation", R"([{"rollout_weights": [], "variation": 1}])", R"({"variation":1})",
       nullptr},
      {"bucket_by without weights", R"([{"variation": 1, "bucket_by": "email"}])", "",
       "flag_fallthrough: cannot use bucket_by argument with variation, only with rollout_weights"},
  };
  for (const auto& c : cases) {
    testing::BlockData data({{"flag_fallthrough", fallthroughSchema()}}, {{"flag_fallthrough", cfg(c.fallthrough)}});
    auto [model, err] = fallthroughFromResourceData(data.d());
    if (c.error) {
      EXPECT_EQ(err, c.error) << c.name;
    } else {
      EXPECT_FALSE(err) << c.name;
      EXPECT_EQ(wire(model), c.json) << c.name;
    }
  }
}

// Weights are placed by variation index, so a reply holding only variation 1 at 100000 reads as
// [0, 100000], with the gap filled by zero. An empty reply object reads as variation 0, and
// `bucket_by` appears only when the reply has one.
TEST(Fallthrough, FromWireToResourceData) {
  struct Case {
    const char* json;
    const char* fallthrough;
  } cases[] = {
      {R"({})", R"([{"variation": 0}])"},
      {R"({"variation":2})", R"([{"variation": 2}])"},
      {R"({"rollout":{"variations":[{"weight":60000},{"variation":1,"weight":40000}]}})",
       R"([{"rollout_weights": [60000, 40000]}])"},
      {R"({"rollout":{"bucketBy":"email","variations":[{"variation":1,"weight":100000}]}})",
       R"([{"rollout_weights": [0, 100000], "bucket_by": "email"}])"},
  };
  for (const auto& c : cases) {
    auto model = testing::fromWire<qvapi::ModelFallthrough>(c.json);
    EXPECT_EQ(fallthroughToResourceData(model, 3), cfg(c.fallthrough)) << c.json;
  }
}

// A block left out is sent as variation 0, and compared with that on read: it stays empty while
// the service serves variation 0 and holds whatever else the service serves.
TEST(Fallthrough, ReadBackAgainstWhatALeftOutBlockSends) {
  struct Case {
    const char* name;
    const char* state;  // the block in the state before the read
    const char* json;   // the service's fallthrough; nullptr: none in the reply
    const char* want;
  } cases[] = {
      {"left out, the service serves variation 0", "[]", R"({"variation":0})", "[]"},
      {"left out, changed on the service", "[]", R"({"variation":1})", R"([{"variation": 1}])"},
      {"left out, a rollout on the service", "[]", R"({"rollout":{"variations":[{"weight":100000}]}})",
       R"([{"rollout_weights": [100000]}])"},
      {"configured variation 0 is read back", R"([{"variation": 0}])", R"({"variation":0})", R"([{"variation": 0}])"},
      {"no fallthrough in the reply", R"([{"variation": 2}])", nullptr, R"([{"variation": 2}])"},
  };
  for (const auto& c : cases) {
    testing::BlockData data({{"flag_fallthrough", fallthroughSchema()}}, {{"flag_fallthrough", cfg(c.state)}});
    // Stays empty for a null `json`, which stands for a reply without a fallthrough; the state
    // before the read must then survive unchanged.
    std::optional<qvapi::ModelFallthrough> served;
    if (c.json) served = testing::fromWire<qvapi::ModelFallthrough>(c.json);
    fallthroughIntoResourceData(data.d(), served, 2);
    // The expected block goes through the same schema and the same `get` as the actual one, so
    // whatever the framework fills in for attributes left out affects both sides equally.
    testing::BlockData want({{"flag_fallthrough", fallthroughSchema()}}, {{"flag_fallthrough", cfg(c.want)}});
    EXPECT_EQ(data.d().get("flag_fallthrough"), want.d().get("flag_fallthrough")) << c.name;
  }
}

// An element without weights is passed over, so the last case is a rollout although its first
// element has only a variation. Present but empty weights are not a rollout. The schema allows one
// element, so only a direct call like this one can pass two.
TEST(Fallthrough, PercentRolloutDecidedByFirstElementWithWeights) {
  EXPECT_FALSE(isPercentRollout(cfg("[]")));
  EXPECT_FALSE(isPercentRollout(cfg(R"([{"variation": 1}])")));
  EXPECT_FALSE(isPercentRollout(cfg(R"([{"rollout_weights": []}])")));
  EXPECT_TRUE(isPercentRollout(cfg(R"([{"variation": 1}, {"rollout_weights": [1]}])")));
}

}  // namespace
}  // namespace quorvel
