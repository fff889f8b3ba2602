/*
 * Carries out the environment operations as HTTP requests nested under a project. A single
 * environment is reached by project key plus environment key, and creation posts to the project's
 * collection. The methods share only the client pointer and keep no result between calls.
 */
#include "api-client/api_environments.h"

#include "api-client/client.h"

namespace qvapi {

NoResult EnvironmentsApiService::DeleteEnvironment(ContextArg ctx, const std::string& projectKey,
                                                   const std::string& environmentKey) {
  static const Endpoint ep{"DELETE", "/projects/{projectKey}/environments/{environmentKey}"};
  // Both keys are plain strings, so the compiler accepts them swapped; the name in each pair is
  // what ties a value to its placeholder and must be spelled as in the template.
  return callEndpointNoResult(*client, ep, ctx, {{"projectKey", projectKey}, {"environmentKey", environmentKey}});
}

Result<Environment> EnvironmentsApiService::GetEnvironment(ContextArg ctx, const std::string& projectKey,
                                                           const std::string& environmentKey) {
  static const Endpoint ep{"GET", "/projects/{projectKey}/environments/{environmentKey}", {}, "key"};
  return callEndpoint<Environment>(*client, ep, ctx, {{"projectKey", projectKey}, {"environmentKey", environmentKey}});
}

Result<Environment> EnvironmentsApiService::PatchEnvironment(
    ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
    const std::optional<std::vector<PatchOperation>>& patchDelta) {
  static const Endpoint ep{"PATCH", "/projects/{projectKey}/environments/{environmentKey}"};
  // A named local because the call takes its address: the body has to stay alive until
  // callEndpoint returns.
  const RequestBody body = RequestBody::Of(patchDelta);
  return callEndpoint<Environment>(*client, ep, ctx, {{"projectKey", projectKey}, {"environmentKey", environmentKey}},
                                   &body);
}

Result<Environment> EnvironmentsApiService::PostEnvironment(ContextArg ctx, const std::string& projectKey,
                                                            const EnvironmentPost& environmentPost) {
  // The new environment's key is not part of the path, so only the body can carry it; projectKey
  // web posts to /projects/web/environments.
  static const Endpoint ep{"POST", "/projects/{projectKey}/environments"};
  const RequestBody body = RequestBody::Of(environmentPost);
  return callEndpoint<Environment>(*client, ep, ctx, {{"projectKey", projectKey}}, &body);
}

}  // namespace qvapi
