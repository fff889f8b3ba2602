// UsersApiService: the operations on end users of the flags.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records_metrics.h"

namespace qvapi {

#define QV_OPTS_GetSearchUsersOpts(F) \
  F(std::string, Q, "q") F(int32_t, Limit, "limit") F(int32_t, Offset, "offset") F(int64_t, After, "after")
QV_OPTIONS(GetSearchUsersOpts);

#define QV_OPTS_GetUsersOpts(F) F(int32_t, Limit, "limit") F(std::string, H, "h") F(std::string, ScrollId, "scrollId")
QV_OPTIONS(GetUsersOpts);

class UsersApiService : public service {
 public:
  // The provider calls none of these operations: the client keeps the service's whole API.
  NoResult DeleteUser(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                      const std::string& userKey);
  Result<Users> GetSearchUsers(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                               const GetSearchUsersOpts* localVarOptionals = nullptr);
  Result<User> GetUser(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                       const std::string& userKey);
  Result<Users> GetUsers(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                         const GetUsersOpts* localVarOptionals = nullptr);
};

}  // namespace qvapi
