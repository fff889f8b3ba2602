/*
 * Performs the feature flag operations and the status queries as HTTP requests. Each method goes
 * the same way: a constant endpoint, the path values by name, then an optional body and an
 * optional query, all handed to one shared helper that yields the typed result. Flags are
 * addressed by project and flag key without an environment, whereas statuses live under separate
 * paths, two of which also name the environment. Only the client pointer is shared between calls.
 */
#include "api-client/api_feature_flags.h"

#include "api-client/client.h"

namespace qvapi {

Result<FeatureFlag> FeatureFlagsApiService::CopyFeatureFlag(ContextArg ctx, const std::string& projectKey,
                                                            const std::string& featureFlagKey,
                                                            const FeatureFlagCopyBody& featureFlagCopyBody) {
  // Copying is a POST to a sub-path of the existing flag, so both path keys name the source; what
  // to copy and where can only come from the body. For project web and flag beta the path is
  // /flags/web/beta/copy.
  static const Endpoint ep{"POST", "/flags/{projectKey}/{featureFlagKey}/copy"};
  const RequestBody body = RequestBody::Of(featureFlagCopyBody);
  return callEndpoint<FeatureFlag>(*client, ep, ctx, {{"projectKey", projectKey}, {"featureFlagKey", featureFlagKey}},
                                   &body);
}

NoResult FeatureFlagsApiService::DeleteFeatureFlag(ContextArg ctx, const std::string& projectKey,
                                                   const std::string& featureFlagKey) {
  static const Endpoint ep{"DELETE", "/flags/{projectKey}/{featureFlagKey}"};
  return callEndpointNoResult(*client, ep, ctx, {{"projectKey", projectKey}, {"featureFlagKey", featureFlagKey}});
}

Result<FeatureFlag> FeatureFlagsApiService::GetFeatureFlag(ContextArg ctx, const std::string& projectKey,
                                                           const std::string& featureFlagKey,
                                                           const GetFeatureFlagOpts* localVarOptionals) {
  // The path names no environment. A caller narrows the reply through the env option in the query
  // instead, and without options the request is the same for all environments.
  static const Endpoint ep{"GET", "/flags/{projectKey}/{featureFlagKey}", {}, "key"};
  return callEndpoint<FeatureFlag>(*client, ep, ctx, {{"projectKey", projectKey}, {"featureFlagKey", featureFlagKey}},
                                   nullptr, queryOf(localVarOptionals));
}

Result<FeatureFlagStatus> FeatureFlagsApiService::GetFeatureFlagStatus(ContextArg ctx, const std::string& projectKey,
                                                                       const std::string& environmentKey,
                                                                       const std::string& featureFlagKey) {
  // The environment stands between project and flag here, unlike in the /flags paths. All three
  // are strings, so a mix-up compiles and simply asks for another resource.
  static const Endpoint ep{"GET", "/flag-statuses/{projectKey}/{environmentKey}/{featureFlagKey}"};
  return callEndpoint<FeatureFlagStatus>(
      *client, ep, ctx,
      {{"projectKey", projectKey}, {"environmentKey", environmentKey}, {"featureFlagKey", featureFlagKey}});
}

Result<FeatureFlagStatusAcrossEnvironments> FeatureFlagsApiService::GetFeatureFlagStatusAcrossEnvironments(
    ContextArg ctx, const std::string& projectKey, const std::string& featureFlagKey) {
  // The path starts with the singular flag-status, and it differs from
  // /flag-statuses/{projectKey}/{environmentKey} in nothing else but the meaning of the second
  // part. This endpoint alone in the file registers an error model: UsageError is tied to status
  // 403.
  static const Endpoint ep{"GET", "/flag-status/{projectKey}/{featureFlagKey}", {errorModel<UsageError>(403)}};
  return callEndpoint<FeatureFlagStatusAcrossEnvironments>(
      *client, ep, ctx, {{"projectKey", projectKey}, {"featureFlagKey", featureFlagKey}});
}

Result<FeatureFlagStatuses> FeatureFlagsApiService::GetFeatureFlagStatuses(ContextArg ctx,
                                                                           const std::string& projectKey,
                                                                           const std::string& environmentKey) {
  // The same path as for a single status, cut off before the flag key, which makes it cover the
  // flags of one environment.
  static const Endpoint ep{"GET", "/flag-statuses/{projectKey}/{environmentKey}"};
  return callEndpoint<FeatureFlagStatuses>(*client, ep, ctx,
                                           {{"projectKey", projectKey}, {"environmentKey", environmentKey}});
}

Result<FeatureFlags> FeatureFlagsApiService::GetFeatureFlags(ContextArg ctx, const std::string& projectKey,
                                                             const GetFeatureFlagsOpts* localVarOptionals) {
  static const Endpoint ep{"GET", "/flags/{projectKey}"};
  // The nullptr fills the body parameter, which comes before the query; leaving it out would put
  // the query in the body's place.
  return callEndpoint<FeatureFlags>(*client, ep, ctx, {{"projectKey", projectKey}}, nullptr,
                                    queryOf(localVarOptionals));
}

Result<FeatureFlag> FeatureFlagsApiService::PatchFeatureFlag(ContextArg ctx, const std::string& projectKey,
                                                             const std::string& featureFlagKey,
                                                             const PatchComment& patchComment) {
  static const Endpoint ep{"PATCH", "/flags/{projectKey}/{featureFlagKey}"};
  // Unlike the patches of projects or environments, this one wraps a whole PatchComment and not a
  // bare operation list.
  const RequestBody body = RequestBody::Of(patchComment);
  return callEndpoint<FeatureFlag>(*client, ep, ctx, {{"projectKey", projectKey}, {"featureFlagKey", featureFlagKey}},
                                   &body);
}

Result<FeatureFlag> FeatureFlagsApiService::PostFeatureFlag(ContextArg ctx, const std::string& projectKey,
                                                            const FeatureFlagBody& featureFlagBody,
                                                            const PostFeatureFlagOpts* localVarOptionals) {
  static const Endpoint ep{"POST", "/flags/{projectKey}"};
  const RequestBody body = RequestBody::Of(featureFlagBody);
  // The one call here that sends both a body and a query: the flag itself goes in the body, the
  // clone option in the query.
  return callEndpoint<FeatureFlag>(*client, ep, ctx, {{"projectKey", projectKey}}, &body, queryOf(localVarOptionals));
}

}  // namespace qvapi
