// TeamMembersApiService: the operations on team members.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "call.h"
#include "records.h"

namespace qvapi {


class TeamMembersApiService : public service {
 public:
  NoResult DeleteMember(ContextArg ctx, const std::string& memberId);
  Result<Member> GetMember(ContextArg ctx, const std::string& memberId);
  Result<Members> GetMembers(ContextArg ctx);
  Result<Member> PatchMember(ContextArg ctx, const std::string& memberId, const std::optional<std::vector<PatchOperation>>& patchDelta);
  Result<Members> PostMembers(ContextArg ctx, const std::vector<MembersBody>& membersBody);
};

}  // namespace qvapi
