/*
 * Reads one user's flag settings and writes a single one by handing a fixed method and path
 * template to the shared call template. Each operation pairs the placeholders of its path with its
 * arguments and leaves escaping, sending, status checks and decoding to callEndpoint or
 * callEndpointNoResult. The client pointer inherited from service must be set before a call.
 */
#include "api-client/api_user_settings.h"

#include "api-client/client.h"

namespace qvapi {

Result<UserFlagSetting> UserSettingsApiService::GetUserFlagSetting(ContextArg ctx, const std::string& projectKey,
                                                                   const std::string& environmentKey,
                                                                   const std::string& userKey,
                                                                   const std::string& featureFlagKey) {
  // Placeholder names must match the names in the list passed with them, since one without a match
  // stays in the path as literal text.
  static const Endpoint ep{"GET", "/users/{projectKey}/{environmentKey}/{userKey}/flags/{featureFlagKey}"};
  return callEndpoint<UserFlagSetting>(*client, ep, ctx,
                                       {{"projectKey", projectKey},
                                        {"environmentKey", environmentKey},
                                        {"userKey", userKey},
                                        {"featureFlagKey", featureFlagKey}});
}

Result<UserFlagSettings> UserSettingsApiService::GetUserFlagSettings(ContextArg ctx, const std::string& projectKey,
                                                                     const std::string& environmentKey,
                                                                     const std::string& userKey) {
  static const Endpoint ep{"GET", "/users/{projectKey}/{environmentKey}/{userKey}/flags"};
  return callEndpoint<UserFlagSettings>(
      *client, ep, ctx, {{"projectKey", projectKey}, {"environmentKey", environmentKey}, {"userKey", userKey}});
}

NoResult UserSettingsApiService::PutFlagSetting(ContextArg ctx, const std::string& projectKey,
                                                const std::string& environmentKey, const std::string& userKey,
                                                const std::string& featureFlagKey,
                                                const UserSettingsBody& userSettingsBody) {
  static const Endpoint ep{"PUT", "/users/{projectKey}/{environmentKey}/{userKey}/flags/{featureFlagKey}"};
  // The call takes the body by address, so this local has to live until it returns. Of keeps its
  // own copy of the settings and encodes it only once the content type is known.
  const RequestBody body = RequestBody::Of(userSettingsBody);
  return callEndpointNoResult(*client, ep, ctx,
                              {{"projectKey", projectKey},
                               {"environmentKey", environmentKey},
                               {"userKey", userKey},
                               {"featureFlagKey", featureFlagKey}},
                              &body);
}

}  // namespace qvapi
