// UserSettingsApiService: the operations on per-user flag settings.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records_metrics.h"

namespace qvapi {

class UserSettingsApiService : public service {
 public:
  // The provider calls none of these operations: the client keeps the service's whole API.
  Result<UserFlagSetting> GetUserFlagSetting(ContextArg ctx, const std::string& projectKey,
                                             const std::string& environmentKey, const std::string& userKey,
                                             const std::string& featureFlagKey);
  Result<UserFlagSettings> GetUserFlagSettings(ContextArg ctx, const std::string& projectKey,
                                               const std::string& environmentKey, const std::string& userKey);
  NoResult PutFlagSetting(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                          const std::string& userKey, const std::string& featureFlagKey,
                          const UserSettingsBody& userSettingsBody);
};

}  // namespace qvapi
