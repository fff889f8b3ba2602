/*
 * Converts percentage rollouts between the configured list of weights and the service's pairs of
 * variation index and weight. The position in the list is the index, so [60000, 40000] gives 60000
 * to variation 0 and 40000 to variation 1.
 */
#include "quorvel/rollout_helper.h"

#include <algorithm>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

Schema rolloutSchema() {
  return Schema{.type = ValueType::List,
                .optional = true,
                .description = "Percentage rollout: the weight of variation 0, 1, 2 ... in that order, in "
                               "thousandths of a percent (0 to 100000)",
                .elem = plugin::elemOf(Schema{.type = ValueType::Int, .validateFunc = intRangeRule(0, 100000)})};
}

qvapi::Rollout rolloutFromResourceData(const Value& weights) {
  qvapi::Rollout r;
  const auto& list = weights.asList();
  for (size_t i = 0; i < list.size(); ++i) {
    r.Variations.push_back({static_cast<int32_t>(i), static_cast<int32_t>(list[i].asInt())});
  }
  qvapi::logLine(qvapi::Sprintf("[DEBUG] %+v\n", r));
  return r;
}

Value rolloutsToResourceData(const qvapi::Rollout& rollout, size_t variations) {
  // Begins with as many zeros as there are entries, at most variations, and grows when an index
  // lies beyond: a lone entry for variation 2 of 3 starts as [0] and ends as [0, 0, weight].
  Value::List out(std::min(rollout.Variations.size(), variations), Value::integer(0));
  for (const auto& wv : rollout.Variations) {
    // Padding up to an index the flag does not have would let one reply allocate billions of entries.
    if (wv.Variation < 0 || static_cast<size_t>(wv.Variation) >= variations) continue;
    const size_t v = static_cast<size_t>(wv.Variation);
    if (v >= out.size()) out.resize(v + 1, Value::integer(0));
    out[v] = Value::integer(wv.Weight);
  }
  return Value::list(std::move(out));
}

}  // namespace quorvel
