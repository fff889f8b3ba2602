// The `rules` block of a flag's targeting: ordered rules of clauses serving one variation or a
// percentage rollout, converted into the `rule` request record and back from the wire `Rule`.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "api-client/records.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

// A rule as sent: unlike the wire `Rule` it writes variation 0, and it never carries "_id" or
// "trackEvents". Exactly one of Variation and Rollout is present.
#define QV_FIELDS_rule(F)                                      \
  F(std::optional<int32_t>, Variation, "variation", Omit)      \
  F(std::optional<::qvapi::Rollout>, Rollout, "rollout", Omit) \
  F(std::vector<::qvapi::Clause>, Clauses, "clauses", Omit)
QV_RECORD(rule);

plugin::Schema rulesSchema();
// The configured rules in order; the first conversion error and no rules on failure.
std::pair<std::vector<rule>, plugin::Error> rulesFromResourceData(const plugin::ResourceData& d);
std::pair<rule, plugin::Error> ruleFromResourceData(const plugin::Value& element);
plugin::Value rulesToResourceData(const std::vector<qvapi::Rule>& rules, size_t variations);
// What the planned rules cannot send, each at its path (rules.N.variation); unknowns pass.
plugin::Diagnostics rulesDiagnostics(const plugin::Value& rules);

}  // namespace quorvel
