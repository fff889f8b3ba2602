// The `quorvel_project` data source: a project looked up by its key, with the attributes the
// project resource reads (every environment of the project in `environments`).
#include "api-client/gofmt.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/registration.h"
#include "plugin/framework/resource.h"
#include "quorvel/lookup_helper.h"
#include "quorvel/resources/resource_quorvel_project.h"

namespace quorvel {

namespace {

plugin::Error dataSourceProjectRead(plugin::ResourceData& d, const plugin::Meta& meta);

plugin::Resource dataSourceProject() {
  plugin::Resource r;
  r.description = "A Quorvel project looked up by its key, with its tags and environments.";
  r.schema = lookupSchema(resourceProject().schema, {"key"});
  // This has to follow the assignment above, which replaces the whole schema map and would discard
  // an earlier edit.
  r.schema["environments"].description = "Every environment of the project, in the service's order";
  r.read = dataSourceProjectRead;
  return r;
}

plugin::Error dataSourceProjectRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const std::string key = d.getString("key");
  // projectRead takes a third argument, while the other data sources hand readLookup a
  // two-argument reader; the lambda bridges the two by fixing that argument to true.
  auto readAll = [](plugin::ResourceData& rd, const plugin::Meta& m) { return projectRead(rd, m, true); };
  return readLookup(d, meta, readAll, key, qvapi::Sprintf("failed to find project with key %q", key));
}

const plugin::TypeRegistration kRegistration{"quorvel_project", dataSourceProject, plugin::TypeKind::DataSource};
}  // namespace

}  // namespace quorvel
