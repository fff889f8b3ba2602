// The `rollout_weights` attribute of rules and the fallthrough: one weight per variation, in
// variation order, converted to and from the wire `Rollout`.
#pragma once

#include "api-client/records.h"
#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/value.h"

namespace quorvel {

// Configured weights must add up to 100000; an empty list is no rollout.
plugin::Schema rolloutSchema();
// One rule or fallthrough element serves either `variation` or `rollout_weights`, not both.
// `path` names the element (rules.0), `steps` the same. Unknowns pass.
plugin::Diagnostics servedVariationDiagnostics(const plugin::Value& element, const std::string& path,
                                               const plugin::AttributePath& steps);
// Weight i goes to variation i; BucketBy is left empty for the caller.
qvapi::Rollout rolloutFromResourceData(const plugin::Value& weights);
// Position v holds the weight of variation v. Indexes past the end lengthen the list with zero
// weights so positions stay variation indexes; negative indexes name no position and are skipped.
// Weights by position: position i holds variation i's weight, padded with 0 for variations the
// reply leaves out; an index that names none of the flag's `variations` is skipped.
plugin::Value rolloutsToResourceData(const qvapi::Rollout& rollout, size_t variations);

}  // namespace quorvel
