// The `policy_statements` block shared by custom roles and webhooks: its schema, the rule that a
// statement names exactly one of each resource and action list, and the wire conversions.
#pragma once

#include <utility>
#include <vector>

#include "api-client/records.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

plugin::Schema policyStatementsSchema();
// No error, or the first broken rule of the statement (resources checked before actions).
plugin::Error validatePolicyStatement(const plugin::Value& statement);
// The same rule for every configured statement, as diagnostics at `attribute`.N; statements
// holding unknown values pass.
plugin::Diagnostics policyStatementsDiagnostics(const plugin::Value& config, const std::string& attribute);
// Checks each configured statement in order and stops at the first inconsistent one.
std::pair<std::vector<qvapi::Statement>, plugin::Error> policyStatementsFromResourceData(const plugin::ResourceData& d);
qvapi::Statement policyStatementFromResourceData(const plugin::Value& statement);
plugin::Value policyStatementsToResourceData(const std::vector<qvapi::Statement>& statements);

}  // namespace quorvel
