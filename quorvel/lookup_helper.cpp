#include "quorvel/lookup_helper.h"

#include <algorithm>

namespace quorvel {

namespace {

plugin::Schema readOnly(const plugin::Schema& s) {
  plugin::Schema out;
  out.type = s.type;
  out.computed = true;
  out.sensitive = s.sensitive;
  out.description = s.description;
  out.setHash = s.setHash;
  out.elem = s.elem;
  if (s.elemResource) out.elemResource = plugin::blockOf(lookupSchema(s.elemResource->schema, {}));
  return out;
}

}  // namespace

plugin::SchemaMap lookupSchema(const plugin::SchemaMap& resource, const std::vector<std::string>& keys) {
  plugin::SchemaMap out;
  for (const auto& [name, s] : resource) {
    if (std::find(keys.begin(), keys.end(), name) == keys.end()) {
      out.emplace(name, readOnly(s));
      continue;
    }
    plugin::Schema key{.type = s.type, .required = true, .description = s.description};
    key.validateFunc = s.validateFunc;
    out.emplace(name, key);
  }
  return out;
}

plugin::Error readLookup(plugin::ResourceData& d, const plugin::Meta& meta, const plugin::ReadFunc& read,
                         const std::string& id, const std::string& notFound) {
  d.setId(id);
  if (auto err = read(d, meta)) return err;
  if (d.id().empty()) return notFound;
  return std::nullopt;
}

}  // namespace quorvel
