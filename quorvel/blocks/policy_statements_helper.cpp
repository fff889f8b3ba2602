/*
 * Defines the policy statement block and converts it to and from API statements. One consistency
 * rule serves two paths: the configuration check reports every broken statement it can judge and
 * passes over those with unknown values, while the conversion for a request stops at the first
 * broken one. Unlike the legacy policy blocks, statements and their lists keep the configured
 * order in both directions.
 */
#include "quorvel/blocks/policy_statements_helper.h"

#include <string>

#include "plugin/framework/resource.h"

#include "quorvel/validation_helper.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

namespace {

Schema stringList(std::string description) {
  // A list that is written must have an entry. Leaving the attribute out is how a statement says
  // that it does not use that list.
  Schema s{.type = ValueType::List, .optional = true, .minItems = 1};
  s.description = std::move(description);
  s.elem = plugin::elemOf(Schema{.type = ValueType::String});
  return s;
}

// An attribute left out and an empty list both give 0, so the rule below treats them alike.
size_t count(const Value& statement, const char* name) { return statement.get(name).asList().size(); }

// Leaves the attribute out when there are no items, so a statement read back has the same shape as
// one configured without that list.
void putIfAny(Value::Fields& out, const char* name, const std::vector<std::string>& items) {
  if (!items.empty()) out.emplace(name, Value::strings(items));
}

}  // namespace

Schema policyStatementsSchema() {
  plugin::SchemaMap block;
  block["resources"] = stringList("Resource specifiers the statement applies to, e.g. proj/*:env/production:flag/*.");
  block["not_resources"] = stringList("Resource specifiers the statement applies to all but.");
  block["actions"] = stringList("Actions the statement allows or denies, e.g. updateOn, or * for every action.");
  block["not_actions"] = stringList("Actions the statement applies to all but.");
  // The false argument makes the comparison case-sensitive: "allow" passes and "Allow" is refused.
  block["effect"] = Schema{.type = ValueType::String,
                           .required = true,
                           .description = "Whether the statement allows or denies the actions: allow or deny.",
                           .validateFunc = plugin::oneOfRule({"allow", "deny"}, false)};
  Schema s{.type = ValueType::List, .optional = true, .minItems = 1};
  s.description =
      "Access policy statements, in order. Each names either resources or not_resources, and either actions or "
      "not_actions.";
  s.elemResource = plugin::blockOf(std::move(block));
  return s;
}

plugin::Error validatePolicyStatement(const Value& statement) {
  const size_t r = count(statement, "resources"), nr = count(statement, "not_resources");
  const size_t a = count(statement, "actions"), na = count(statement, "not_actions");
  // Exactly one list of each pair must have entries. With resources, actions and not_actions set,
  // the counts are 1, 0, 1, 1: both resource tests pass and the third test reports the actions.
  // The order of the tests decides which message the user sees when several rules are broken.
  if (r > 0 && nr > 0) return "policy_statements cannot contain both 'resources' and 'not_resources'";
  if (r == 0 && nr == 0) return "policy_statements must contain either 'resources' or 'not_resources'";
  if (a > 0 && na > 0) return "policy_statements cannot contain both 'actions' and 'not_actions'";
  if (a == 0 && na == 0) return "policy_statements must contain either 'actions' or 'not_actions'";
  return std::nullopt;
}

plugin::Diagnostics policyStatementsDiagnostics(const Value& config, const std::string& attribute) {
  plugin::Diagnostics out;
  const Value& statements = config.get(attribute);
  // A list that is unknown or left out has no statements to judge yet.
  if (!statements.isKnown() || statements.isNull()) return out;
  const auto& items = statements.asList();
  for (size_t i = 0; i < items.size(); ++i) {
    // An unknown value may still turn out empty or filled, so counting it now could report an
    // error that the final value does not have. Only this statement is skipped; the later ones are
    // still checked.
    if (items[i].containsUnknown()) continue;
    // The index is part of the path, so a fault in the second statement is reported at
    // policy_statements.1.
    if (auto err = validatePolicyStatement(items[i]))
      out.push_back(configError(attribute + "." + std::to_string(i), *err));
  }
  return out;
}

std::pair<std::vector<qvapi::Statement>, plugin::Error> policyStatementsFromResourceData(
    const plugin::ResourceData& d) {
  std::vector<qvapi::Statement> out;
  // The attribute name is fixed here, whereas the diagnostics take it as an argument.
  for (const auto& statement : d.getList("policy_statements")) {
    // The statements converted before the broken one are returned along with the error, so a
    // caller must look at the error before using the list.
    if (auto err = validatePolicyStatement(statement)) return {std::move(out), err};
    out.push_back(policyStatementFromResourceData(statement));
  }
  return {std::move(out), std::nullopt};
}

qvapi::Statement policyStatementFromResourceData(const Value& statement) {
  qvapi::Statement s;
  s.Resources = statement.get("resources").asStrings();
  s.NotResources = statement.get("not_resources").asStrings();
  s.Actions = statement.get("actions").asStrings();
  s.NotActions = statement.get("not_actions").asStrings();
  s.Effect = statement.get("effect").asString();
  return s;
}

Value policyStatementsToResourceData(const std::vector<qvapi::Statement>& statements) {
  Value::List out;
  out.reserve(statements.size());
  for (const auto& s : statements) {
    // The effect is written even when empty, because the schema requires it; the four lists appear
    // only when they have items.
    Value::Fields m{{"effect", Value::string(s.Effect)}};
    putIfAny(m, "resources", s.Resources);
    putIfAny(m, "not_resources", s.NotResources);
    putIfAny(m, "actions", s.Actions);
    putIfAny(m, "not_actions", s.NotActions);
    out.push_back(Value::object(std::move(m)));
  }
  return Value::list(std::move(out));
}

}  // namespace quorvel
