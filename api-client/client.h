// APIClient: the root of the REST client with its thirteen service handles, and the general
// request machinery (prepareRequest, decode). NewAPIClient builds one over a Configuration.
#pragma once

#include <memory>
#include <string>

#include "api-client/api_audit_log.h"
#include "api-client/api_custom_roles.h"
#include "api-client/api_customer_metrics.h"
#include "api-client/api_data_export_destinations.h"
#include "api-client/api_environments.h"
#include "api-client/api_feature_flags.h"
#include "api-client/api_projects.h"
#include "api-client/api_root.h"
#include "api-client/api_team_members.h"
#include "api-client/api_user_segments.h"
#include "api-client/api_user_settings.h"
#include "api-client/api_users.h"
#include "api-client/api_webhooks.h"
#include "api-client/call.h"
#include "api-client/configuration.h"

namespace qvapi {

// Thread safety: safe for concurrent use: read-only once NewAPIClient returns (its Configuration
// too); every request reads it, and the HTTP client under it is safe for concurrent use.
class APIClient {
 public:
  explicit APIClient(std::shared_ptr<Configuration> config);
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;

  std::shared_ptr<Configuration> cfg;
  service common;
  AuditLogApiService AuditLogApi;
  CustomRolesApiService CustomRolesApi;
  CustomerMetricsApiService CustomerMetricsApi;
  DataExportDestinationsApiService DataExportDestinationsApi;
  EnvironmentsApiService EnvironmentsApi;
  FeatureFlagsApiService FeatureFlagsApi;
  ProjectsApiService ProjectsApi;
  RootApiService RootApi;
  TeamMembersApiService TeamMembersApi;
  UserSegmentsApiService UserSegmentsApi;
  UserSettingsApiService UserSettingsApi;
  UsersApiService UsersApi;
  WebhooksApiService WebhooksApi;

  void ChangeBasePath(const std::string& path) { cfg->BasePath = path; }

  // Builds one HTTP request: body encoding, multipart forms, query, headers and credentials
  // from the context. headerParams may gain a Content-Type.
  std::pair<Request, error> prepareRequest(ContextArg ctx, const std::string& path, const std::string& method,
                                           const RequestBody* body, std::map<std::string, std::string>& headerParams,
                                           const Values& queryParams, const Values& formParams,
                                           const std::string& fileName, const std::string& fileBytes) const;
  std::pair<std::shared_ptr<Response>, error> callAPI(const Request& req) const;

  template <class T>
  error decode(T& v, std::string_view body, std::string_view contentType) const {
    return decodeBody(v, body, contentType);
  }
};

std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg);

}  // namespace qvapi
