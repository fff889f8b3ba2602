/*
 * Issues the project operations as HTTP requests, with the project key as the only path value;
 * listing and creating use the bare /projects path, and results and errors come straight from the
 * shared call helper.
 */
#include "api-client/api_projects.h"

#include "api-client/client.h"

namespace qvapi {

NoResult ProjectsApiService::DeleteProject(ContextArg ctx, const std::string& projectKey) {
  static const Endpoint ep{"DELETE", "/projects/{projectKey}"};
  return callEndpointNoResult(*client, ep, ctx, {{"projectKey", projectKey}});
}

Result<Project> ProjectsApiService::GetProject(ContextArg ctx, const std::string& projectKey) {
  // The "key" entry is given only for this single read, not for the list or for the calls that
  // write.
  static const Endpoint ep{"GET", "/projects/{projectKey}", {}, "key"};
  return callEndpoint<Project>(*client, ep, ctx, {{"projectKey", projectKey}});
}

Result<Projects> ProjectsApiService::GetProjects(ContextArg ctx) {
  static const Endpoint ep{"GET", "/projects"};
  return callEndpoint<Projects>(*client, ep, ctx, {});
}

Result<Project> ProjectsApiService::PatchProject(ContextArg ctx, const std::string& projectKey,
                                                 const std::optional<std::vector<PatchOperation>>& patchDelta) {
  static const Endpoint ep{"PATCH", "/projects/{projectKey}"};
  const RequestBody body = RequestBody::Of(patchDelta);
  return callEndpoint<Project>(*client, ep, ctx, {{"projectKey", projectKey}}, &body);
}

Result<Project> ProjectsApiService::PostProject(ContextArg ctx, const ProjectBody& projectBody) {
  static const Endpoint ep{"POST", "/projects"};
  // The key of a new project has no place in the path, so it can reach the service only inside
  // this body.
  const RequestBody body = RequestBody::Of(projectBody);
  return callEndpoint<Project>(*client, ep, ctx, {}, &body);
}

}  // namespace qvapi
