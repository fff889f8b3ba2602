// The `quorvel_environment` ephemeral resource: an environment's SDK keys for one run only, to hand
// to a secret store or a write-only attribute without storing them in any plan or state.
#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/ephemeral.h"
#include "plugin/framework/registration.h"
#include "plugin/framework/resource_data.h"
#include "quorvel/config.h"
#include "quorvel/helper.h"
#include "quorvel/lookup_helper.h"
#include "quorvel/resources/resource_quorvel_environment.h"

namespace quorvel {

namespace {

plugin::Error ephemeralEnvironmentOpen(plugin::ResourceData& d, const plugin::Meta& meta,
                                       plugin::EphemeralSession& session);

// The keys go only into the result the host keeps in memory: no log line or message holds them.

plugin::EphemeralResource ephemeralEnvironment() {
  plugin::EphemeralResource r;
  r.description =
      "An environment's SDK keys, read for one run only: the host keeps them in memory and never writes them "
      "to a plan or a state. Pass them to write-only attributes or to other providers.";
  // The data source's keys and descriptions, limited to what a consumer of the keys needs.
  const plugin::SchemaMap lookup = lookupSchema(resourceEnvironment().schema, {"project_key", "key"});
  // The list holds the two lookup keys and the five results that the open function sets, so the
  // two places have to change together. at throws on a name the lookup schema lacks, which exposes
  // a rename in the resource as soon as this function runs.
  for (const char* name : {"project_key", "key", "api_key", "mobile_key", "client_side_id", "name", "color"})
    r.schema[name] = lookup.at(name);
  r.open = ephemeralEnvironmentOpen;
  return r;
}

plugin::Error ephemeralEnvironmentOpen(plugin::ResourceData& d, const plugin::Meta& meta, plugin::EphemeralSession&) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  qvapi::logLine(qvapi::Sprintf("[DEBUG] opening environment %q of project %q", key, projectKey));
  auto [env, resp, err] = c.qv->EnvironmentsApi.GetEnvironment(c.ctx, projectKey, key);
  if (isNotFound(err)) {
    return qvapi::Sprintf("failed to find environment with key %q in project %q", key, projectKey);
  }
  if (err) {
    return qvapi::Sprintf("failed to get environment with key %q for project key: %q: %v", key, projectKey,
                          handleQvapiErr(err));
  }
  d.set("api_key", env.ApiKey);
  d.set("mobile_key", env.MobileKey);
  d.set("client_side_id", env.Id);
  d.set("name", env.Name);
  d.set("color", env.Color);
  return std::nullopt;
}

const plugin::TypeRegistration kRegistration{"quorvel_environment", ephemeralEnvironment};
}  // namespace

}  // namespace quorvel
