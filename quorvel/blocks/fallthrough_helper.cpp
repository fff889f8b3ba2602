/*
 * Converts the `flag_fallthrough` block to the record that is sent and back from the one the
 * service returns. Outgoing data is validated first, then becomes either a rollout or a single
 * variation, never both; `isPercentRollout` makes that choice for the validation and the
 * conversion alike, so the two agree. On a read, the service's fallthrough is written back unless
 * the block was left out and the service still serves the default.
 */
#include "quorvel/blocks/fallthrough_helper.h"

#include "api-client/gofmt.h"
#include "plugin/framework/resource.h"
#include "quorvel/blocks/rollout_helper.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

QV_RECORD_INFO(fallthroughModel);

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

// The rule that `bucket_by` needs weights spans two attributes, so it is enforced in
// `validateFallThroughResourceData` and not here. `variation` has only a lower bound, as the
// schema does not know how many variations the flag has.
Schema fallthroughSchema() {
  plugin::SchemaMap element = {
      {"rollout_weights", rolloutSchema()},
      {"bucket_by", Schema{.type = ValueType::String,
                           .optional = true,
                           .description = "The user attribute that places users into rollout buckets; only "
                                          "with rollout_weights"}},
      {"variation", Schema{.type = ValueType::Int,
                           .optional = true,
                           .description = "The index of the variation served when no rollout is given "
                                          "(0 is the first)",
                           .validateFunc = plugin::intAtLeastRule(0),
                           .nullWhenLeftOut = true}},
  };
  return Schema{.type = ValueType::List,
                .optional = true,
                .description = "What is served when no user target or rule matches; without it variation 0",
                .maxItems = 1,
                .elemResource = plugin::blockOf(std::move(element))};
}

bool isPercentRollout(const Value& fallthrough) {
  for (const auto& element : fallthrough.asList()) {
    const Value& weights = element.get("rollout_weights");
    // Null weights move on to the next element, but an empty list ends the search with false.
    if (!weights.isNull()) return !weights.asList().empty();
  }
  return false;
}

plugin::Error validateFallThroughResourceData(const Value& fallthrough) {
  const auto& list = fallthrough.asList();
  // Empty weights count as no rollout, so `bucket_by` beside them is refused too. An empty
  // `bucket_by` passes like one left out.
  if (!list.empty() && !isPercentRollout(fallthrough) && !list[0].get("bucket_by").asString().empty())
    return "flag_fallthrough: cannot use bucket_by argument with variation, only with rollout_weights";
  return std::nullopt;
}

std::pair<fallthroughModel, plugin::Error> fallthroughFromResourceData(const plugin::ResourceData& d) {
  const Value fallthrough = d.get("flag_fallthrough");
  if (auto err = validateFallThroughResourceData(fallthrough)) return {{}, err};
  fallthroughModel m;
  const auto& list = fallthrough.asList();
  if (list.empty()) {
    m.Variation = 0;
  } else if (isPercentRollout(fallthrough)) {
    // The rollout has to be assigned before `BucketBy` is set through it, since `Rollout` starts
    // out empty.
    m.Rollout = rolloutFromResourceData(list[0].get("rollout_weights"));
    m.Rollout->BucketBy = list[0].get("bucket_by").asString();
  } else {
    // Also reached when weights are present but empty: weights [] with variation 1 send variation
    // 1.
    m.Variation = static_cast<int32_t>(list[0].get("variation").asInt());
  }
  return {std::move(m), std::nullopt};
}

Value fallthroughToResourceData(const qvapi::ModelFallthrough& fallthrough, size_t variations) {
  Value::Fields element;
  // A rollout takes precedence and the record's variation is then ignored. An empty `BucketBy` is
  // left out of the element, so a block configured without it shows no difference.
  if (fallthrough.Rollout) {
    element["rollout_weights"] = rolloutsToResourceData(*fallthrough.Rollout, variations);
    if (!fallthrough.Rollout->BucketBy.empty()) element["bucket_by"] = Value::string(fallthrough.Rollout->BucketBy);
  } else {
    element["variation"] = Value::integer(fallthrough.Variation);
  }
  return Value::list({Value::object(std::move(element))});
}

void fallthroughIntoResourceData(plugin::ResourceData& d, const std::optional<qvapi::ModelFallthrough>& fallthrough,
                                 size_t variations) {
  if (!fallthrough) return;
  const bool sentWhenLeftOut = !fallthrough->Rollout && fallthrough->Variation == 0;
  // With no block in state, a served variation 1 is written but variation 0 is not. With a block
  // in state, variation 0 is written as well, so an explicitly configured 0 survives the read.
  if (d.getOk("flag_fallthrough").second || !sentWhenLeftOut)
    d.set("flag_fallthrough", fallthroughToResourceData(*fallthrough, variations));
}

plugin::Diagnostics fallthroughDiagnostics(const Value& fallthrough) {
  // Unknown and null are ruled out before the value is read as a list.
  if (fallthrough.isUnknown() || fallthrough.isNull() || fallthrough.asList().empty()) return {};
  return servedVariationDiagnostics(fallthrough.asList()[0], "flag_fallthrough.0",
                                    {plugin::PathStep::attr("flag_fallthrough"), plugin::PathStep::at(0)});
}

}  // namespace quorvel
