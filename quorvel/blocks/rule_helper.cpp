/*
 * Turns the configured targeting rules into request records and the service's rules back into
 * configuration values. A rule serves either a rollout or a single variation: going out, non-empty
 * weights decide which, and coming back, the presence of a rollout does. Clauses and weights are
 * delegated to their own helpers. A separate check on planned values reports rules that set both,
 * because the conversion itself lets the weights win without an error.
 */
#include "quorvel/blocks/rule_helper.h"

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/resource.h"
#include "quorvel/blocks/clause_helper.h"
#include "quorvel/blocks/rollout_helper.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

QV_RECORD_INFO(rule);

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

Schema rulesSchema() {
  // Index 0 is a real choice, so a left-out variation is marked to be null; otherwise a rule with
  // weights alone would look as if it also set variation 0.
  plugin::SchemaMap element = {
      {"clauses", clauseSchema()},
      {"variation", Schema{.type = ValueType::Int,
                           .optional = true,
                           .description = "The index of the variation served when the rule matches and no "
                                          "rollout is given (0 is the first)",
                           .validateFunc = plugin::intAtLeastRule(0),
                           .nullWhenLeftOut = true}},
      {"rollout_weights", rolloutSchema()},
      {"bucket_by", Schema{.type = ValueType::String,
                           .optional = true,
                           .description = "The user attribute that places users into rollout buckets; only "
                                          "with rollout_weights"}},
  };
  return Schema{.type = ValueType::List,
                .optional = true,
                .description = "The targeting rules, evaluated in order",
                .elemResource = plugin::blockOf(std::move(element))};
}

// Stops at the first element that fails and drops the rules converted so far, so a caller never
// receives part of the list.
std::pair<std::vector<rule>, plugin::Error> rulesFromResourceData(const plugin::ResourceData& d) {
  std::vector<rule> rules;
  for (const auto& element : d.getList("rules")) {
    auto [r, err] = ruleFromResourceData(element);
    if (err) return {{}, err};
    rules.push_back(std::move(r));
  }
  return {std::move(rules), std::nullopt};
}

std::pair<rule, plugin::Error> ruleFromResourceData(const Value& element) {
  rule r;
  for (const auto& c : element.get("clauses").asList()) r.Clauses.push_back(clauseFromResourceData(c));
  const std::string bucketBy = element.get("bucket_by").asString();
  const Value& weights = element.get("rollout_weights");
  // Weights of [0, 100000] with variation 1 give a rollout and no variation; an empty list falls
  // through to the variation.
  if (!weights.asList().empty()) {
    r.Rollout = rolloutFromResourceData(weights);
    // The rollout helper leaves BucketBy empty, so it has to be filled in after that call.
    r.Rollout->BucketBy = bucketBy;
  } else if (!bucketBy.empty()) {
    return {{}, "rules: cannot use bucket_by argument with variation, only with rollout_weights"};
  } else {
    // A rule that names no variation serves 0, and that 0 is sent explicitly.
    r.Variation = static_cast<int32_t>(element.get("variation").asInt());
  }
  qvapi::logLine(qvapi::Sprintf("[DEBUG] %+v\n", r));
  return {std::move(r), std::nullopt};
}

// The count of the flag's variations is passed on so that a rollout index outside the flag cannot
// stretch the weight list.
Value rulesToResourceData(const std::vector<qvapi::Rule>& rules, size_t variations) {
  Value::List out;
  for (const auto& r : rules) {
    Value::Fields element;
    if (!r.Clauses.empty()) element["clauses"] = clausesToResourceData(r.Clauses);
    if (r.Rollout) {
      element["rollout_weights"] = rolloutsToResourceData(*r.Rollout, variations);
      element["bucket_by"] = Value::string(r.Rollout->BucketBy);
    } else {
      // The service omits variation 0, so a rule with neither key on the wire is stored as
      // variation 0.
      element["variation"] = Value::integer(r.Variation);
    }
    out.push_back(Value::object(std::move(element)));
  }
  return Value::list(std::move(out));
}

plugin::Diagnostics rulesDiagnostics(const Value& rules) {
  plugin::Diagnostics out;
  // Neither an unknown nor a null value has elements to walk; an unknown one may still turn out
  // valid.
  if (rules.isUnknown() || rules.isNull()) return out;
  const auto& list = rules.asList();
  for (size_t i = 0; i < list.size(); ++i) {
    // The position is given twice, as text for the message and as steps for the attribute path,
    // and the two must name the same element.
    auto found =
        servedVariationDiagnostics(list[i], qvapi::Sprintf("rules.%d", i),
                                   {plugin::PathStep::attr("rules"), plugin::PathStep::at(static_cast<int64_t>(i))});
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

}  // namespace quorvel
