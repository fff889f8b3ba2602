// The `quorvel_custom_role` resource: a custom role's key, name, description and access policy,
// given as `policy_statements` or the deprecated `policy` set. The ID is the role key.
#pragma once

#include <string>
#include <utility>

#include "plugin/framework/resource.h"
#include "quorvel/config.h"

namespace quorvel {

plugin::Resource resourceCustomRole();

// Statements that name both or neither of a list pair, and a role without any statement.
plugin::Diagnostics validateCustomRoleConfig(const plugin::Value& config);

}  // namespace quorvel
