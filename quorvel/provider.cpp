#include "quorvel/provider.h"

#include "quorvel/config.h"
#include "quorvel/data_sources/data_source_environment.h"
#include "quorvel/data_sources/data_source_feature_flag.h"
#include "quorvel/data_sources/data_source_project.h"
#include "quorvel/data_sources/data_source_segment.h"
#include "quorvel/data_sources/data_source_team_member.h"
#include "quorvel/ephemeral/ephemeral_quorvel_environment.h"
#include "quorvel/functions/functions.h"
#include "quorvel/resources/resource_quorvel_custom_role.h"
#include "quorvel/resources/resource_quorvel_destination.h"
#include "quorvel/resources/resource_quorvel_environment.h"
#include "quorvel/resources/resource_quorvel_feature_flag.h"
#include "quorvel/resources/resource_quorvel_feature_flag_environment.h"
#include "quorvel/resources/resource_quorvel_project.h"
#include "quorvel/resources/resource_quorvel_segment.h"
#include "quorvel/resources/resource_quorvel_team_member.h"
#include "quorvel/resources/resource_quorvel_webhook.h"

namespace quorvel {

plugin::Provider Provider() {
  plugin::Provider p;
  // Tokens are credentials: the host must never show them in plans or output.
  p.schema["access_token"] = plugin::Schema{.type = plugin::ValueType::String,
                                            .optional = true,
                                            .sensitive = true,
                                            .defaultFunc = plugin::envDefaultFunc("QUORVEL_ACCESS_TOKEN"),
                                            .description = "The Quorvel API key"};
  p.schema["oauth_token"] = plugin::Schema{.type = plugin::ValueType::String,
                                           .optional = true,
                                           .sensitive = true,
                                           .defaultFunc = plugin::envDefaultFunc("QUORVEL_OAUTH_TOKEN"),
                                           .description = "The Quorvel OAuth token"};
  p.schema["api_host"] = plugin::Schema{
      .type = plugin::ValueType::String,
      .optional = true,
      .defaultFunc = plugin::envDefaultFunc("QUORVEL_API_HOST", plugin::Value::string(kPublicHost)),
      .description = std::string("The Quorvel host address, e.g. ") + kPublicHost};
  p.dataSourcesMap["quorvel_team_member"] = dataSourceTeamMember();
  p.dataSourcesMap["quorvel_project"] = dataSourceProject();
  p.dataSourcesMap["quorvel_environment"] = dataSourceEnvironment();
  p.dataSourcesMap["quorvel_feature_flag"] = dataSourceFeatureFlag();
  p.dataSourcesMap["quorvel_segment"] = dataSourceSegment();
  p.resourcesMap["quorvel_project"] = resourceProject();
  p.resourcesMap["quorvel_environment"] = resourceEnvironment();
  p.resourcesMap["quorvel_feature_flag"] = resourceFeatureFlag();
  p.resourcesMap["quorvel_custom_role"] = resourceCustomRole();
  p.resourcesMap["quorvel_webhook"] = resourceWebhook();
  p.resourcesMap["quorvel_feature_flag_environment"] = resourceFeatureFlagEnvironment();
  p.resourcesMap["quorvel_segment"] = resourceSegment();
  p.resourcesMap["quorvel_team_member"] = resourceTeamMember();
  p.resourcesMap["quorvel_destination"] = resourceDestination();
  p.ephemeralResourcesMap["quorvel_environment"] = ephemeralEnvironment();
  p.functions = providerFunctions();
  p.configureFunc = providerConfigure;
  p.stopFunc = providerStop;
  return p;
}

}  // namespace quorvel
