// Where a flag's environments name its variations by index, and what a change of the variations
// does to them: a warning when named values move to other indexes, an error when a named one goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api-client/records.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/value.h"

namespace quorvel {

struct VariationReference {
  std::string environment;
  std::string attribute;  // in quorvel_feature_flag_environment's terms, e.g. rules.0.variation
  int32_t index = 0;
  bool serves = true;  // false for a zero rollout weight or a target without users
};

// Every index the flag's environments name, environment by environment in key order.
std::vector<VariationReference> variationReferences(const qvapi::FeatureFlag& flag);

// What a planned quorvel_feature_flag_environment names by index that a flag of `count`
// variations does not have (the service refuses it): off_variation, each fallthrough and rule
// variation, rollout weights past the last variation, user targets past the last. Unknowns pass.
plugin::Diagnostics variationIndexDiagnostics(const plugin::Value& planned, size_t count, const std::string& flagId);

// `prior` and `planned` are the variations' values in state form, by index.
plugin::Diagnostics variationChangeDiagnostics(const std::string& flagId, const std::vector<std::string>& prior,
                                               const std::vector<std::string>& planned,
                                               const std::vector<VariationReference>& references);

}  // namespace quorvel
