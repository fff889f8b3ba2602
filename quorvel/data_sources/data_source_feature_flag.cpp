// The `quorvel_feature_flag` data source: a flag looked up by project key and flag key, with the
// attributes the feature flag resource reads (variations, tags, custom properties, switches).
#include "api-client/gofmt.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/registration.h"
#include "plugin/framework/resource.h"
#include "quorvel/lookup_helper.h"
#include "quorvel/resources/resource_quorvel_feature_flag.h"

namespace quorvel {

namespace {

// Declared ahead because the schema function below stores it in `r.read` before its definition.
plugin::Error dataSourceFeatureFlagRead(plugin::ResourceData& d, const plugin::Meta& meta);

// Starts from the feature flag resource's own schema, so the two share their attribute
// definitions. The project key and the flag key are named as the lookup's inputs, and the second
// list gives description texts for this use. Its names are paths: `variations.value` means the
// `value` attribute inside the `variations` block.
plugin::Resource dataSourceFeatureFlag() {
  plugin::Resource r;
  r.description = "A feature flag of a Quorvel project looked up by its keys, with its variations and settings.";
  r.schema = lookupSchema(
      resourceFeatureFlag().schema, {"project_key", "key"},
      {{"maintainer_id", "The 24-hexadecimal-digit ID of the team member who maintains the flag"},
       {"variations",
        "The values the flag can serve, in order; rules and targets refer to them by index (0 is the first)"},
       {"variations.value",
        "The value served, as text: true or false for boolean flags, a decimal number for number "
        "flags, a JSON object for json flags, in normalised form (JSON without blanks, members "
        "sorted, shortest numbers)"},
       {"archived", "Whether the flag is archived: kept by the service with its history, but retired"},
       {"custom_properties", "Custom properties of the flag, kept by the service for integrations"},
       {"custom_properties.key", "The property key, unique within the flag"},
       {"custom_properties.name", "The property's display name"},
       {"custom_properties.value", "The property's values"}});
  // Has to follow the assignment above, which would otherwise bring the attribute back.
  r.schema.erase("archive_on_destroy");  // what a destroy of the resource does: nothing to look up
  r.read = dataSourceFeatureFlagRead;
  return r;
}

// Joins the two keys into the ID form the resource's read works from, so project `p` and flag `f`
// give `p/f`, and leaves the reading to `resourceFeatureFlagRead`. The message names both keys, in
// quotes.
plugin::Error dataSourceFeatureFlagRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  return readLookup(d, meta, resourceFeatureFlagRead, projectKey + "/" + key,
                    qvapi::Sprintf("failed to find feature flag with key %q in project %q", key, projectKey));
}

// The resource goes by the same type name, so the kind is what marks this entry as the data
// source.
const plugin::TypeRegistration kRegistration{"quorvel_feature_flag", dataSourceFeatureFlag,
                                             plugin::TypeKind::DataSource};
}  // namespace

}  // namespace quorvel
