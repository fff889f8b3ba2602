// TeamMembersApiService: the operations on team members.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records.h"

namespace qvapi {

// Paging through the member list: the service's `_links.next` names limit and offset.
#define QV_OPTS_GetMembersOpts(F) F(int64_t, Limit, "limit") F(int64_t, Offset, "offset")
QV_OPTIONS(GetMembersOpts);

class TeamMembersApiService : public service {
 public:
  NoResult DeleteMember(ContextArg ctx, const std::string& memberId);
  Result<Member> GetMember(ContextArg ctx, const std::string& memberId);
  Result<Members> GetMembers(ContextArg ctx, const GetMembersOpts* localVarOptionals = nullptr);
  Result<Member> PatchMember(ContextArg ctx, const std::string& memberId,
                             const std::optional<std::vector<PatchOperation>>& patchDelta);
  Result<Members> PostMembers(ContextArg ctx, const std::vector<MembersBody>& membersBody);
};

}  // namespace qvapi
