/*
 * Adds an optional, computed string `id` where the schema declares none, and derives a block's
 * object type from the host type of each attribute.
 */
#include "plugin/host_schema.h"

namespace plugin {

SchemaMap withImplicitId(const SchemaMap& schema) {
  SchemaMap out = schema;
  if (!out.count("id")) {
    Schema id;
    id.type = ValueType::String;
    id.optional = true;
    id.computed = true;
    out.emplace("id", id);
  }
  return out;
}

Type impliedType(const SchemaMap& schema) {
  std::map<std::string, Type> attrs;
  for (const auto& [name, s] : schema) attrs.emplace(name, s.hostType());
  return Type::Object(std::move(attrs));
}

}  // namespace plugin
