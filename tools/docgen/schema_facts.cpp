// Prints what the host's schema does not carry but the docs must say: force-new, defaults, item
// limits of every attribute, and the descriptions and sensitivity of fields inside read-only nested lists (the host
// shows those as plain object types), as JSON keyed by type name and dotted attribute path; and the
// names of the functions, for the checklist test.
#include <iostream>

#include <nlohmann/json.hpp>

#include "plugin/framework/codec.h"
#include "quorvel/provider.h"

namespace {

void walk(const plugin::SchemaMap& schema, const std::string& prefix, nlohmann::json& out) {
  for (const auto& [name, s] : schema) {
    const std::string path = prefix.empty() ? name : prefix + "." + name;
    nlohmann::json facts = nlohmann::json::object();
    facts["usage"] = s.required ? "required" : s.optional ? "optional" : "computed";
    if (s.forceNew) facts["force_new"] = true;
    if (!s.defaultValue.isNull()) {
      facts["default"] = nlohmann::json::parse(plugin::encodeJson(s.defaultValue, s.hostType()));
    }
    if (s.minItems > 0) facts["min_items"] = s.minItems;
    if (s.maxItems > 0) facts["max_items"] = s.maxItems;
    if (!prefix.empty()) facts["description"] = s.description;
    if (!prefix.empty() && s.sensitive) facts["sensitive"] = true;
    out[path] = facts;
    if (s.elemResource) walk(s.elemResource->schema, path, out);
  }
}

nlohmann::json types(const std::map<std::string, plugin::Resource>& registry) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, r] : registry) {
    nlohmann::json attrs = nlohmann::json::object();
    walk(r.schema, "", attrs);
    out[name] = {{"importable", static_cast<bool>(r.importer)}, {"attributes", attrs}};
    // The identity's attributes in the order of the import ID's parts (the host's schema is a map).
    if (r.identity.declared()) {
      out[name]["identity"] = nlohmann::json::array();
      for (const auto& a : r.identity.attributes) out[name]["identity"].push_back(a.name);
    }
  }
  return out;
}

}  // namespace

int main() {
  const plugin::Provider p = quorvel::Provider();
  nlohmann::json ephemeral = nlohmann::json::object();
  for (const auto& [name, r] : p.ephemeralResourcesMap) {
    nlohmann::json attrs = nlohmann::json::object();
    walk(r.schema, "", attrs);
    ephemeral[name] = {{"attributes", attrs}};
  }
  nlohmann::json functions = nlohmann::json::object();
  for (const auto& [name, f] : p.functions) functions[name] = nlohmann::json::object();
  nlohmann::json doc = {{"resources", types(p.resourcesMap)},
                        {"data_sources", types(p.dataSourcesMap)},
                        {"ephemeral_resources", ephemeral},
                        {"functions", functions}};
  std::cout << doc.dump(1) << "\n";
  return 0;
}
