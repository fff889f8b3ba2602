/*
 * Offers a feature flag as a lookup by project key and flag key, built on the flag resource's own
 * schema and read function, so a change to either reaches the lookup too.
 */
#include "quorvel/data_source_feature_flag.h"

#include "api-client/gofmt.h"
#include "quorvel/lookup_helper.h"
#include "quorvel/resource_quorvel_feature_flag.h"

namespace quorvel {

plugin::Resource dataSourceFeatureFlag() {
  plugin::Resource r;
  r.description = "A feature flag of a Quorvel project looked up by its keys, with its variations and settings.";
  r.schema = lookupSchema(resourceFeatureFlag().schema, {"project_key", "key"});
  r.read = dataSourceFeatureFlagRead;
  return r;
}

plugin::Error dataSourceFeatureFlagRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  // Project key "web" and flag key "f1" are joined to "web/f1" here.
  return readLookup(d, meta, resourceFeatureFlagRead, projectKey + "/" + key,
                    qvapi::Sprintf("failed to find feature flag with key %q in project %q", key, projectKey));
}

}  // namespace quorvel
