#include "plugin/framework/host_schema.h"

#include "plugin/framework/resource.h"

namespace plugin {

SchemaMap withImplicitId(const SchemaMap& schema) {
  SchemaMap out = schema;
  if (!out.count("id")) {
    Schema id;
    id.type = ValueType::String;
    id.computed = true;  // the service assigns it: configuring it is an error
    id.description = "The ID of this object";
    out.emplace("id", id);
  }
  return out;
}

bool hostSensitive(const Schema& s) {
  if (s.sensitive) return true;
  if (!s.elemResource || s.isBlock()) return false;
  // A nested block sent as one attribute: the host marks it only as a whole.
  for (const auto& [name, inner] : s.elemResource->schema)
    if (hostSensitive(inner)) return true;
  return false;
}

Type impliedType(const SchemaMap& schema) {
  std::map<std::string, Type> attrs;
  for (const auto& [name, s] : schema) attrs.emplace(name, s.hostType());
  return Type::object(std::move(attrs));
}

}  // namespace plugin
