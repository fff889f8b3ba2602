/*
 * Converts percentage rollouts between a positional list of weights and wire entries that each
 * name their variation, and checks the configured form. The schema checks each weight's range and
 * the list's sum, while servedVariationDiagnostics looks at a whole element because it compares
 * two attributes. Going out, the position becomes the variation index; coming back, the index
 * decides the position, so reply entries may come in any order.
 */
#include "quorvel/blocks/rollout_helper.h"

#include <algorithm>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

namespace {

// An empty list passes although its sum is 0, because it means no rollout. Otherwise the sum must
// match exactly: 60000 and 30000 give 90000 and one error.
plugin::ValidateResult validateWeightsTotal(const Value& weights, const std::string& path) {
  plugin::ValidateResult r;
  int64_t total = 0;
  for (const auto& w : weights.asList()) total += w.asInt();
  if (!weights.asList().empty() && total != 100000)
    r.errors.push_back(
        qvapi::Sprintf("%q: the weights add up to %d; they must add up to 100000 (100 percent)", path, total));
  return r;
}

}  // namespace

Schema rolloutSchema() {
  return Schema{
      .type = ValueType::List,
      .optional = true,
      .description =
          "Percentage rollout: the weight of variation 0, 1, 2 ... in that order, in "
          "thousandths of a percent (0 to 100000); they add up to 100000",
      .validateFunc = validateWeightsTotal,
      .elem = plugin::elemOf(Schema{.type = ValueType::Int, .validateFunc = plugin::intRangeRule(0, 100000)})};
}

plugin::Diagnostics servedVariationDiagnostics(const Value& element, const std::string& path,
                                               const plugin::AttributePath& steps) {
  plugin::Diagnostics out;
  if (element.isUnknown() || element.isNull()) return out;
  const Value& variation = element.get("variation");
  const Value& weights = element.get("rollout_weights");
  // Weights not known yet may still turn out empty, so no conflict can be reported.
  if (weights.isUnknown()) return out;
  const bool rollout = !weights.isNull() && !weights.asList().empty();
  auto at = [&](const char* name) {
    plugin::AttributePath p = steps;
    p.push_back(plugin::PathStep::attr(name));
    return p;
  };
  // An explicit variation 0 conflicts too, since the test is for null and not for zero.
  if (rollout && !variation.isNull() && !variation.isUnknown()) {
    out.push_back(plugin::errorDiag(
        qvapi::Sprintf("%q: variation and rollout_weights cannot both be set; give variation to serve one "
                       "variation, or rollout_weights for a percentage rollout",
                       path + ".variation"),
        at("variation")));
  }
  return out;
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
  // The list starts with one zero per reply entry, capped at the flag's variation count. A single
  // entry of 100000 for variation 2 of 3 starts at length 1, grows to 3 and yields 0, 0, 100000.
  Value::List out(std::min(rollout.Variations.size(), variations), Value::integer(0));
  for (const auto& wv : rollout.Variations) {
    // Padding up to an index the flag does not have would let one reply allocate billions of entries.
    if (wv.Variation < 0 || static_cast<size_t>(wv.Variation) >= variations) continue;
    const size_t v = static_cast<size_t>(wv.Variation);
    if (v >= out.size()) out.resize(v + 1, Value::integer(0));
    // If two entries name the same variation, the later one wins.
    out[v] = Value::integer(wv.Weight);
  }
  return Value::list(std::move(out));
}

}  // namespace quorvel
