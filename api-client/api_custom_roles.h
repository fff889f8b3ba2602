// CustomRolesApiService: the operations on custom roles.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records.h"

namespace qvapi {

class CustomRolesApiService : public service {
 public:
  NoResult DeleteCustomRole(ContextArg ctx, const std::string& customRoleKey);
  Result<CustomRole> GetCustomRole(ContextArg ctx, const std::string& customRoleKey);
  // The provider never calls this operation.
  Result<CustomRoles> GetCustomRoles(ContextArg ctx);
  Result<CustomRole> PatchCustomRole(ContextArg ctx, const std::string& customRoleKey,
                                     const std::optional<std::vector<PatchOperation>>& patchDelta);
  Result<CustomRole> PostCustomRole(ContextArg ctx, const CustomRoleBody& customRoleBody);
};

}  // namespace qvapi
