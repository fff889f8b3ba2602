/*
 * Converts a segment's rules between configuration elements and wire records in both directions,
 * keeping their order. The clause helpers handle the conditions; this code adds the optional
 * weight and bucketing attribute. Neither has a separate unset state in the record, so zero and
 * empty text stand for unset on the way out and become null on the way back.
 */
#include "quorvel/blocks/segment_rule_helper.h"

#include "plugin/framework/resource.h"
#include "quorvel/blocks/clause_helper.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

// The lower limit of 1 for weight matters to the read side: segmentRulesToResourceData turns 0
// into null, so a configured 0 could not be read back.
Schema segmentRulesSchema() {
  plugin::SchemaMap element = {
      {"clauses", clauseSchema()},
      {"weight", Schema{.type = ValueType::Int,
                        .optional = true,
                        .description = "The share of matching users included, in thousandths of a percent "
                                       "(1 to 100000); unset includes all of them",
                        .validateFunc = plugin::intRangeRule(1, 100000)}},
      {"bucket_by", Schema{.type = ValueType::String,
                           .optional = true,
                           .description = "The user attribute that places users into the weighted share",
                           .validateFunc = validateKey()}},
  };
  return Schema{.type = ValueType::List,
                .optional = true,
                .description = "The segment's targeting rules, in order",
                .elemResource = plugin::blockOf(std::move(element))};
}

std::vector<qvapi::UserSegmentRule> segmentRulesFromResourceData(const plugin::ResourceData& d,
                                                                 const std::string& key) {
  std::vector<qvapi::UserSegmentRule> rules;
  for (const auto& element : d.getList(key)) rules.push_back(segmentRuleFromResourceData(element));
  return rules;
}

qvapi::UserSegmentRule segmentRuleFromResourceData(const Value& element) {
  qvapi::UserSegmentRule r;
  for (const auto& c : element.get("clauses").asList()) r.Clauses.push_back(clauseFromResourceData(c));
  // An unset weight reads as 0 here, and an unset bucket_by as empty text on the next line.
  r.Weight = static_cast<int32_t>(element.get("weight").asInt());
  r.BucketBy = element.get("bucket_by").asString();
  return r;
}

Value segmentRulesToResourceData(const std::vector<qvapi::UserSegmentRule>& rules) {
  Value::List out;
  for (const auto& r : rules) {
    // Clauses are stored even when there are none, as an empty list, unlike in
    // rulesToResourceData, which leaves the key out.
    out.push_back(Value::object({
        {"clauses", clausesToResourceData(r.Clauses)},
        // Unset on the service is 0 and "", neither of them a value the configuration may give:
        // null, as a create that left them out keeps them, so an import reads the same.
        {"weight", r.Weight == 0 ? Value::null() : Value::integer(r.Weight)},
        {"bucket_by", r.BucketBy.empty() ? Value::null() : Value::string(r.BucketBy)},
    }));
  }
  return Value::list(std::move(out));
}

}  // namespace quorvel
