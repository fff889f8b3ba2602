/*
 * Turns each custom role operation into one HTTP request: a method pairs a constant verb and path
 * template with the values of this call and returns whatever the shared call helper gives back, so
 * it handles no errors itself.
 */
#include "api-client/api_custom_roles.h"

#include "api-client/client.h"

namespace qvapi {

NoResult CustomRolesApiService::DeleteCustomRole(ContextArg ctx, const std::string& customRoleKey) {
  static const Endpoint ep{"DELETE", "/roles/{customRoleKey}"};
  return callEndpointNoResult(*client, ep, ctx, {{"customRoleKey", customRoleKey}});
}

Result<CustomRole> CustomRolesApiService::GetCustomRole(ContextArg ctx, const std::string& customRoleKey) {
  // The empty braces stand for no per-status error models and are written out only so that "key"
  // reaches the fourth field.
  static const Endpoint ep{"GET", "/roles/{customRoleKey}", {}, "key"};
  return callEndpoint<CustomRole>(*client, ep, ctx, {{"customRoleKey", customRoleKey}});
}

Result<CustomRoles> CustomRolesApiService::GetCustomRoles(ContextArg ctx) {
  static const Endpoint ep{"GET", "/roles"};
  return callEndpoint<CustomRoles>(*client, ep, ctx, {});
}

Result<CustomRole> CustomRolesApiService::PatchCustomRole(
    ContextArg ctx, const std::string& customRoleKey, const std::optional<std::vector<PatchOperation>>& patchDelta) {
  static const Endpoint ep{"PATCH", "/roles/{customRoleKey}"};
  // The optional goes on unopened, so an absent list and an empty one still differ when they reach
  // RequestBody::Of.
  const RequestBody body = RequestBody::Of(patchDelta);
  return callEndpoint<CustomRole>(*client, ep, ctx, {{"customRoleKey", customRoleKey}}, &body);
}

Result<CustomRole> CustomRolesApiService::PostCustomRole(ContextArg ctx, const CustomRoleBody& customRoleBody) {
  static const Endpoint ep{"POST", "/roles"};
  const RequestBody body = RequestBody::Of(customRoleBody);
  return callEndpoint<CustomRole>(*client, ep, ctx, {}, &body);
}

}  // namespace qvapi
