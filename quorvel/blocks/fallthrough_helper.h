// The `flag_fallthrough` block: what a flag serves when no target or rule matches, one variation
// or a percentage rollout; converted into the `fallthroughModel` request record and back.
#pragma once

#include <optional>
#include <utility>

#include "api-client/records.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

// The fallthrough as sent: unlike the wire `ModelFallthrough` it writes variation 0.
#define QV_FIELDS_fallthroughModel(F)                     \
  F(std::optional<int32_t>, Variation, "variation", Omit) \
  F(std::optional<::qvapi::Rollout>, Rollout, "rollout", Omit)
QV_RECORD(fallthroughModel);

plugin::Schema fallthroughSchema();
// True when the first element with a `rollout_weights` entry holds at least one weight.
bool isPercentRollout(const plugin::Value& fallthrough);
plugin::Error validateFallThroughResourceData(const plugin::Value& fallthrough);
// An absent block serves variation 0.
std::pair<fallthroughModel, plugin::Error> fallthroughFromResourceData(const plugin::ResourceData& d);
plugin::Value fallthroughToResourceData(const qvapi::ModelFallthrough& fallthrough, size_t variations);
// The block as a read finds it: left empty while the service serves what an absent block sends
// (variation 0), so only a fallthrough configured or changed on the service is read into it.
void fallthroughIntoResourceData(plugin::ResourceData& d, const std::optional<qvapi::ModelFallthrough>& fallthrough,
                                 size_t variations);
// What the planned block cannot send, at its path (flag_fallthrough.0.variation); unknowns pass.
plugin::Diagnostics fallthroughDiagnostics(const plugin::Value& fallthrough);

}  // namespace quorvel
