// FeatureFlagsApiService: the operations on feature flags and their statuses.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records.h"

namespace qvapi {

// One F(type, member, query name) entry per option. The macro's name is QV_OPTS_ followed by the
// name given to QV_OPTIONS, so the two have to be renamed together.
#define QV_OPTS_GetFeatureFlagOpts(F) F(std::string, Env, "env")
QV_OPTIONS(GetFeatureFlagOpts);

// To add a filter, add an entry here: the cpp passes the whole struct to queryOf and names no
// single option. The quoted text is the name used in the query, so Env and "env" may differ in
// spelling.
#define QV_OPTS_GetFeatureFlagsOpts(F) \
  F(std::string, Env, "env") F(bool, Summary, "summary") F(bool, Archived, "archived") F(std::string, Tag, "tag")
QV_OPTIONS(GetFeatureFlagsOpts);

#define QV_OPTS_PostFeatureFlagOpts(F) F(std::string, Clone, "clone")
// The option types must be declared before the class, whose methods take pointers to them.
QV_OPTIONS(PostFeatureFlagOpts);

// Adds no data of its own; the client pointer that the methods dereference comes from the service
// base, so it must be set before any operation is called.
class FeatureFlagsApiService : public service {
 public:
  // The provider never calls this operation.
  Result<FeatureFlag> CopyFeatureFlag(ContextArg ctx, const std::string& projectKey, const std::string& featureFlagKey,
                                      const FeatureFlagCopyBody& featureFlagCopyBody);
  // Takes no environment key: the request addresses the flag in the project as a whole.
  NoResult DeleteFeatureFlag(ContextArg ctx, const std::string& projectKey, const std::string& featureFlagKey);
  Result<FeatureFlag> GetFeatureFlag(ContextArg ctx, const std::string& projectKey, const std::string& featureFlagKey,
                                     const GetFeatureFlagOpts* localVarOptionals = nullptr);
  // The provider never calls this operation.
  Result<FeatureFlagStatus> GetFeatureFlagStatus(ContextArg ctx, const std::string& projectKey,
                                                 const std::string& environmentKey, const std::string& featureFlagKey);
  // The provider never calls this operation.
  Result<FeatureFlagStatusAcrossEnvironments> GetFeatureFlagStatusAcrossEnvironments(ContextArg ctx,
                                                                                     const std::string& projectKey,
                                                                                     const std::string& featureFlagKey);
  // The provider never calls this operation.
  Result<FeatureFlagStatuses> GetFeatureFlagStatuses(ContextArg ctx, const std::string& projectKey,
                                                     const std::string& environmentKey);
  // Leaving out the options passes nullptr, which means no filter is requested by the caller.
  Result<FeatureFlags> GetFeatureFlags(ContextArg ctx, const std::string& projectKey,
                                       const GetFeatureFlagsOpts* localVarOptionals = nullptr);
  Result<FeatureFlag> PatchFeatureFlag(ContextArg ctx, const std::string& projectKey, const std::string& featureFlagKey,
                                       const PatchComment& patchComment);
  // The options come last, after the required body, so that a plain creation needs only the first
  // three arguments.
  Result<FeatureFlag> PostFeatureFlag(ContextArg ctx, const std::string& projectKey,
                                      const FeatureFlagBody& featureFlagBody,
                                      const PostFeatureFlagOpts* localVarOptionals = nullptr);
};

}  // namespace qvapi
