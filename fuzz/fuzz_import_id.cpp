// Import IDs as users type them, given to the importer of every resource type the provider
// registers. No importer may crash or throw; one that accepts the ID keeps it as the resource ID,
// and the keys it wrote put the ID back together (so "/" was counted exactly).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/resource_data.h"
#include "quorvel/provider.h"

namespace {

using Rebuild = std::function<std::string(const plugin::ResourceData&)>;

std::string joined(const plugin::ResourceData& d, const std::vector<std::string>& keys) {
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) out += (i ? "/" : "") + d.getString(keys[i]);
  return out;
}

Rebuild keys(std::vector<std::string> names) {
  return [names](const plugin::ResourceData& d) { return joined(d, names); };
}

// How each type's ID is made of the attributes its importer writes; types absent here (webhooks and
// team members, whose importers only check that the ID is the service's 24 hexadecimal digits) are
// held to not crashing and keeping the ID.
const std::map<std::string, Rebuild>& rebuilders() {
  static const std::map<std::string, Rebuild> table = {
      {"quorvel_project", keys({"key"})},
      {"quorvel_environment", keys({"project_key", "key"})},
      {"quorvel_feature_flag", keys({"project_key", "key"})},
      {"quorvel_segment", keys({"project_key", "env_key", "key"})},
      {"quorvel_custom_role", keys({"key"})},
      {"quorvel_feature_flag_environment",
       [](const plugin::ResourceData& d) {
         const std::string flag = d.getString("flag_id");  // project/flag
         const auto slash = flag.find('/');
         if (slash == std::string::npos) return std::string("<flag_id without a slash: ") + flag + ">";
         return flag.substr(0, slash) + "/" + d.getString("env_key") + flag.substr(slash);
       }},
      {"quorvel_destination",
       [](const plugin::ResourceData& d) {
         const std::string id = d.id();
         return joined(d, {"project_key", "env_key"}) + id.substr(std::min(id.size(), id.rfind('/')));
       }},
  };
  return table;
}

struct Importable {
  std::string type;
  plugin::Resource resource;
  plugin::SchemaMap schema;
  plugin::Type valueType;
};

std::vector<Importable> importables() {
  std::vector<Importable> out;
  for (const auto& [name, r] : quorvel::Provider().resourcesMap) {
    if (!r.importer) continue;
    plugin::SchemaMap schema = plugin::withImplicitId(r.schema);
    plugin::Type t = plugin::impliedType(schema);
    out.push_back({name, r, std::move(schema), std::move(t)});
  }
  return out;
}

}  // namespace

// First byte: the resource type (modulo the count); the rest is the import ID.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<Importable> types = importables();
  if (size < 1 || types.empty()) return 0;
  const Importable& t = types[data[0] % types.size()];
  const std::string id(reinterpret_cast<const char*>(data + 1), size - 1);
  if (id.empty()) return 0;  // the host refuses an empty import ID before asking the provider

  plugin::ResourceData d(&t.schema, plugin::Value(), plugin::Value());
  d.setId(id);
  const plugin::Error err = t.resource.importer(d, plugin::Meta{});
  if (err) return 0;
  if (d.id() != id) __builtin_trap();
  const auto rebuild = rebuilders().find(t.type);
  if (rebuild != rebuilders().end() && rebuild->second(d) != id) __builtin_trap();
  (void)plugin::encodeMsgpack(d.state(), t.valueType);
  return 0;
}
