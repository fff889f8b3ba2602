// EnvironmentsApiService: the operations on environments.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records.h"

namespace qvapi {

class EnvironmentsApiService : public service {
 public:
  NoResult DeleteEnvironment(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey);
  Result<Environment> GetEnvironment(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey);
  Result<Environment> PatchEnvironment(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                                       const std::optional<std::vector<PatchOperation>>& patchDelta);
  Result<Environment> PostEnvironment(ContextArg ctx, const std::string& projectKey,
                                      const EnvironmentPost& environmentPost);
};

}  // namespace qvapi
