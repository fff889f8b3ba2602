/*
 * Declares the schema of the clause block, checks its operator, and converts clauses between
 * configuration values and API records. The schema attaches validateOp to "op", so a wrong
 * operator is reported by validation; the conversions copy the operator without checking it. On
 * the way out, one block becomes one record; on the way back, a whole vector becomes one list
 * value, with each clause value turned into text first. The attribute names are the link between
 * the schema and both conversions, so a rename has to reach all three.
 */
#include "quorvel/blocks/clause_helper.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "api-client/gofmt.h"
#include "plugin/framework/resource.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

namespace {

// The array size is written out: a fifteenth name does not compile until it is raised, while
// removing a name without lowering it leaves an empty entry, which would let "" pass validateOp.
// The description of "op" in clauseSchema repeats these names by hand and has to change with them.
constexpr std::array<std::string_view, 14> kOperators = {
    "in",
    "endsWith",
    "startsWith",
    "matches",
    "contains",
    "lessThan",
    "lessThanOrEqual",
    "greaterThanOrEqual",
    "before",
    "after",
    "segmentMatch",
    "semVerEqual",
    "semVerLessThan",
    "semVerGreaterThan",
};

// Clause values travel as JSON strings whatever the operator, so read them back as text too.
std::string valueText(const qvapi::Any& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  // The number passes through a double, so an integer beyond 2^53 can lose its last digits here.
  if (v.is_number()) return plugin::formatNumber(plugin::Number::ofDouble(v.get<double>()));
  // Booleans, arrays and objects are left, and become their JSON text: true reads back as "true".
  return v.dump();
}

}  // namespace

plugin::ValidateFunc validateOp() {
  return [](const Value& v, const std::string&) {
    plugin::ValidateResult r;
    // Returning here means the lookup below calls asString only on a string.
    if (v.kind() != Value::Kind::String) {
      r.errors.push_back("Expected op to be string");
      return r;
    }
    if (std::find(kOperators.begin(), kOperators.end(), v.asString()) == kOperators.end()) {
      // The names are case-sensitive, so the list is what a user needs to fix a near miss.
      std::string valid;
      for (auto op : kOperators) valid += (valid.empty() ? "" : ", ") + std::string(op);
      r.errors.push_back(qvapi::Sprintf("%s is an invalid value for Clause argument Op; valid operators: %s",
                                        qvapi::shortText(v.asString()), valid));
    }
    return r;
  };
}

Schema clauseSchema() {
  plugin::SchemaMap clause = {
      {"attribute", Schema{.type = ValueType::String,
                           .required = true,
                           .description = "The user attribute the clause tests, e.g. key, email or country"}},
      {"op", Schema{.type = ValueType::String,
                    .required = true,
                    .description = "The operator: in, endsWith, startsWith, matches, contains, lessThan, "
                                   "lessThanOrEqual, greaterThanOrEqual, before, after, segmentMatch, "
                                   "semVerEqual, semVerLessThan or semVerGreaterThan",
                    .validateFunc = validateOp()}},
      {"values", Schema{.type = ValueType::List,
                        .required = true,
                        .description = "The values the attribute is compared with, sent as strings",
                        .elem = plugin::elemOf(Schema{.type = ValueType::String})}},
      {"negate",
       Schema{.type = ValueType::Bool, .required = true, .description = "Whether the clause's result is inverted"}},
  };
  return Schema{.type = ValueType::List,
                .optional = true,
                .description = "The conditions, all of which must hold for the rule to match",
                .elemResource = plugin::blockOf(std::move(clause))};
}

// Each value goes into the record as a JSON string, so a configured "10" is sent as "10" in
// quotes, not as a number.
qvapi::Clause clauseFromResourceData(const Value& clause) {
  qvapi::Clause c;
  c.Attribute = clause.get("attribute").asString();
  c.Op = clause.get("op").asString();
  for (const auto& v : clause.get("values").asStrings()) c.Values.emplace_back(v);
  c.Negate = clause.get("negate").asBool();
  return c;
}

Value clausesToResourceData(const std::vector<qvapi::Clause>& clauses) {
  Value::List out;
  for (const auto& c : clauses) {
    Value::List values;
    // Replies may hold values that are not strings, yet the schema's elements are: ["a", true,
    // null] becomes "a", "true" and "".
    for (const auto& v : c.Values) values.push_back(Value::string(valueText(v)));
    out.push_back(Value::object({
        {"attribute", Value::string(c.Attribute)},
        {"op", Value::string(c.Op)},
        {"values", Value::list(std::move(values))},
        {"negate", Value::boolean(c.Negate)},
    }));
  }
  return Value::list(std::move(out));
}

}  // namespace quorvel
