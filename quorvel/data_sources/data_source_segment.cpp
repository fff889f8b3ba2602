// The `quorvel_segment` data source: a segment looked up by project key, environment key and
// segment key, with the attributes the segment resource reads (users, rules, tags).
#include "api-client/gofmt.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/registration.h"
#include "plugin/framework/resource.h"
#include "quorvel/lookup_helper.h"
#include "quorvel/resources/resource_quorvel_segment.h"

namespace quorvel {

namespace {

// Needed before the schema function, which takes its address.
plugin::Error dataSourceSegmentRead(plugin::ResourceData& d, const plugin::Meta& meta);

// Reuses the segment resource's schema with three keys as inputs, since a segment belongs to one
// environment of one project.
plugin::Resource dataSourceSegment() {
  plugin::Resource r;
  r.description = "A user segment of a Quorvel environment looked up by its keys, with its users and rules.";
  // The unit is easy to misread: a weight of 25000 is 25 percent, and 100000 is all matching
  // users.
  r.schema = lookupSchema(resourceSegment().schema, {"project_key", "env_key", "key"},
                          {{"rules.weight",
                            "The share of matching users included, in thousandths of a percent (1 to "
                            "100000); null when the rule includes all of them"}});
  r.read = dataSourceSegmentRead;
  return r;
}

// The ID is built from the outside in: project `p`, environment `e` and segment `s` give `p/e/s`.
// The error text names the same keys in the opposite order, so its arguments must not be lined up
// with the ID's.
plugin::Error dataSourceSegmentRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  const std::string key = d.getString("key");
  return readLookup(
      d, meta, resourceSegmentRead, projectKey + "/" + envKey + "/" + key,
      qvapi::Sprintf("failed to find segment with key %q in environment %q of project %q", key, envKey, projectKey));
}

// The function has internal linkage, so it is handed out by pointer through this object.
const plugin::TypeRegistration kRegistration{"quorvel_segment", dataSourceSegment, plugin::TypeKind::DataSource};
}  // namespace

}  // namespace quorvel
