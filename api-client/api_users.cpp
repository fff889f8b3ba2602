/*
 * Looks up, lists, searches and deletes the users of one project environment. Each operation is a
 * single pass through the call template: path arguments are filled into the endpoint, and the two
 * list operations also turn their optional settings into a query.
 */
#include "api-client/api_users.h"

#include "api-client/client.h"

namespace qvapi {

NoResult UsersApiService::DeleteUser(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                                     const std::string& userKey) {
  static const Endpoint ep{"DELETE", "/users/{projectKey}/{environmentKey}/{userKey}"};
  // With no result type, the body of a reply below 300 is left undecoded.
  return callEndpointNoResult(*client, ep, ctx,
                              {{"projectKey", projectKey}, {"environmentKey", environmentKey}, {"userKey", userKey}});
}

Result<Users> UsersApiService::GetSearchUsers(ContextArg ctx, const std::string& projectKey,
                                              const std::string& environmentKey,
                                              const GetSearchUsersOpts* localVarOptionals) {
  static const Endpoint ep{"GET", "/user-search/{projectKey}/{environmentKey}"};
  // The null body only holds its place so that the query can follow. A null options pointer gives
  // an empty query and unset members are left out, so Limit 20 alone is sent as limit=20.
  return callEndpoint<Users>(*client, ep, ctx, {{"projectKey", projectKey}, {"environmentKey", environmentKey}},
                             nullptr, queryOf(localVarOptionals));
}

Result<User> UsersApiService::GetUser(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                                      const std::string& userKey) {
  static const Endpoint ep{"GET", "/users/{projectKey}/{environmentKey}/{userKey}"};
  return callEndpoint<User>(*client, ep, ctx,
                            {{"projectKey", projectKey}, {"environmentKey", environmentKey}, {"userKey", userKey}});
}

Result<Users> UsersApiService::GetUsers(ContextArg ctx, const std::string& projectKey,
                                        const std::string& environmentKey, const GetUsersOpts* localVarOptionals) {
  static const Endpoint ep{"GET", "/users/{projectKey}/{environmentKey}"};
  return callEndpoint<Users>(*client, ep, ctx, {{"projectKey", projectKey}, {"environmentKey", environmentKey}},
                             nullptr, queryOf(localVarOptionals));
}

}  // namespace qvapi
