/*
 * Derives a read-only lookup schema from a resource's schema and runs the resource's read under
 * it. lookupSchema and readOnly call each other, so blocks nested to any depth are converted, and
 * describe then overwrites texts in the finished result. readLookup judges the outcome by the
 * error and by the ID the read leaves behind.
 */
#include "quorvel/lookup_helper.h"

#include "plugin/framework/resource.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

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
  // The empty key list makes nested attributes computed even when one shares its name with a
  // top-level key.
  if (s.elemResource) out.elemResource = plugin::blockOf(lookupSchema(s.elemResource->schema, {}));
  return out;
}

// Sets the description at `path` (split on dots), copying the nested blocks on the way: they are
// shared with the schema they came from.
bool describe(plugin::SchemaMap& schema, const std::string& path, const std::string& text) {
  const size_t dot = path.find('.');
  auto it = schema.find(path.substr(0, dot));
  if (it == schema.end()) return false;
  if (dot == std::string::npos) {
    it->second.description = text;
    return true;
  }
  if (!it->second.elemResource) return false;
  auto copy = std::make_shared<plugin::Resource>(*it->second.elemResource);
  if (!describe(copy->schema, path.substr(dot + 1), text)) return false;
  // Attached only once the deeper path was found, so a failed call leaves this block as it was.
  it->second.elemResource = copy;
  return true;
}

}  // namespace

plugin::SchemaMap lookupSchema(const plugin::SchemaMap& resource, const std::vector<std::string>& keys,
                               const LookupDescriptions& descriptions) {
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
  for (const auto& [path, text] : descriptions) {
    if (!describe(out, path, text)) throw std::invalid_argument("lookupSchema: no attribute " + path);
  }
  return out;
}

plugin::Error readLookup(plugin::ResourceData& d, const plugin::Meta& meta, const plugin::ReadFunc& read,
                         const std::string& id, const std::string& notFound) {
  d.setId(id);
  if (auto err = plugin::goneWhenNotFound(d, read(d, meta))) return err;
  // Checked after the error, so a real failure is reported as itself and only an empty ID becomes
  // notFound.
  if (d.id().empty()) return notFound;
  return std::nullopt;
}

}  // namespace quorvel
