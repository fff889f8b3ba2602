/*
 * Runs the team member operations as HTTP requests, addressing one member by id and the list by
 * the bare /members path; each method returns the call helper's result as it is.
 */
#include "api-client/api_team_members.h"

#include "api-client/client.h"

namespace qvapi {

NoResult TeamMembersApiService::DeleteMember(ContextArg ctx, const std::string& memberId) {
  static const Endpoint ep{"DELETE", "/members/{memberId}"};
  return callEndpointNoResult(*client, ep, ctx, {{"memberId", memberId}});
}

Result<Member> TeamMembersApiService::GetMember(ContextArg ctx, const std::string& memberId) {
  // Members are looked up by id, and the field named here is accordingly "_id", not "key" as for
  // projects and roles.
  static const Endpoint ep{"GET", "/members/{memberId}", {}, "_id"};
  return callEndpoint<Member>(*client, ep, ctx, {{"memberId", memberId}});
}

Result<Members> TeamMembersApiService::GetMembers(ContextArg ctx, const GetMembersOpts* localVarOptionals) {
  static const Endpoint ep{"GET", "/members"};
  return callEndpoint<Members>(*client, ep, ctx, {}, nullptr, queryOf(localVarOptionals));
}

Result<Member> TeamMembersApiService::PatchMember(ContextArg ctx, const std::string& memberId,
                                                  const std::optional<std::vector<PatchOperation>>& patchDelta) {
  static const Endpoint ep{"PATCH", "/members/{memberId}"};
  const RequestBody body = RequestBody::Of(patchDelta);
  return callEndpoint<Member>(*client, ep, ctx, {{"memberId", memberId}}, &body);
}

Result<Members> TeamMembersApiService::PostMembers(ContextArg ctx, const std::vector<MembersBody>& membersBody) {
  static const Endpoint ep{"POST", "/members"};
  // The body is the whole vector, so one request can create several members; a single one is still
  // sent as a one-element list, and the result is a Members, not a Member.
  const RequestBody body = RequestBody::Of(membersBody);
  return callEndpoint<Members>(*client, ep, ctx, {}, &body);
}

}  // namespace qvapi
