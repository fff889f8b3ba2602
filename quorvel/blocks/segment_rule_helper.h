// The `rules` block of a segment: ordered rules of clauses, each optionally admitting only a
// weighted share of matching users, converted to and from the wire `UserSegmentRule`.
#pragma once

#include <string>
#include <vector>

#include "api-client/records.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

plugin::Schema segmentRulesSchema();
// The rules stored under `key`, in order; an empty list when unset.
std::vector<qvapi::UserSegmentRule> segmentRulesFromResourceData(const plugin::ResourceData& d, const std::string& key);
qvapi::UserSegmentRule segmentRuleFromResourceData(const plugin::Value& element);
plugin::Value segmentRulesToResourceData(const std::vector<qvapi::UserSegmentRule>& rules);

}  // namespace quorvel
