// UserSegmentsApiService: the operations on user segments.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records.h"

namespace qvapi {

// One optional query value: setting Tag to "beta" sends tag=beta. A further option is added as
// another F entry with its type, member name and query name.
#define QV_OPTS_GetUserSegmentsOpts(F) F(std::string, Tag, "tag")
QV_OPTIONS(GetUserSegmentsOpts);

// A segment key is used together with its project and environment, so callers must keep all three
// to reach the segment again.
class UserSegmentsApiService : public service {
 public:
  NoResult DeleteUserSegment(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                             const std::string& userSegmentKey);
  Result<UserSegment> GetUserSegment(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                                     const std::string& userSegmentKey);
  // Leaving out the options asks for the list without a tag filter.
  Result<UserSegments> GetUserSegments(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                                       const GetUserSegmentsOpts* localVarOptionals = nullptr);
  // The changes come as a list of PatchOperation, not as a full UserSegmentBody.
  Result<UserSegment> PatchUserSegment(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                                       const std::string& userSegmentKey,
                                       const std::optional<std::vector<PatchOperation>>& patchDelta);
  Result<UserSegment> PostUserSegment(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                                      const UserSegmentBody& userSegmentBody);
};

}  // namespace qvapi
