// The `quorvel_environment` data source: an environment looked up by project key and environment
// key, with the attributes the environment resource reads (its SDK keys are sensitive).
#include "api-client/gofmt.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/registration.h"
#include "plugin/framework/resource.h"
#include "quorvel/lookup_helper.h"
#include "quorvel/resources/resource_quorvel_environment.h"

namespace quorvel {

namespace {

plugin::Error dataSourceEnvironmentRead(plugin::ResourceData& d, const plugin::Meta& meta);

plugin::Resource dataSourceEnvironment() {
  plugin::Resource r;
  r.description = "An environment of a Quorvel project looked up by its keys, with its settings and SDK keys.";
  r.schema = lookupSchema(resourceEnvironment().schema, {"project_key", "key"});
  r.read = dataSourceEnvironmentRead;
  return r;
}

plugin::Error dataSourceEnvironmentRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  // The ID is the project key, a slash, then the environment key, so project web with key prod
  // gives web/prod. The message takes them the other way round.
  return readLookup(d, meta, resourceEnvironmentRead, projectKey + "/" + key,
                    qvapi::Sprintf("failed to find environment with key %q in project %q", key, projectKey));
}

const plugin::TypeRegistration kRegistration{"quorvel_environment", dataSourceEnvironment,
                                             plugin::TypeKind::DataSource};
}  // namespace

}  // namespace quorvel
