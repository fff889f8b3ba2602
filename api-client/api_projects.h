// ProjectsApiService: the operations on projects.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records.h"

namespace qvapi {

class ProjectsApiService : public service {
 public:
  NoResult DeleteProject(ContextArg ctx, const std::string& projectKey);
  Result<Project> GetProject(ContextArg ctx, const std::string& projectKey);
  // The provider never calls this operation.
  Result<Projects> GetProjects(ContextArg ctx);
  Result<Project> PatchProject(ContextArg ctx, const std::string& projectKey,
                               const std::optional<std::vector<PatchOperation>>& patchDelta);
  Result<Project> PostProject(ContextArg ctx, const ProjectBody& projectBody);
};

}  // namespace qvapi
