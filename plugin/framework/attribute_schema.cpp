/*
 * Works out how a declared attribute looks to the host, as a nested block or an attribute and with
 * which type, and builds element schemas and environment defaults.
 */
#include "plugin/framework/attribute_schema.h"

#include <cstdlib>

#include "plugin/framework/host_schema.h"
#include "plugin/framework/resource.h"

namespace plugin {

// Nested elements that are computed and not optional stay an attribute.
bool Schema::isBlock() const {
  return (type == ValueType::List || type == ValueType::Set) && elemResource && !(computed && !optional);
}

Type Schema::hostType() const {
  switch (type) {
    case ValueType::Bool:
      return Type::boolean();
    case ValueType::Int:
    case ValueType::Float:
      return Type::number();
    case ValueType::String:
      return Type::string();
    case ValueType::List:
    case ValueType::Set: {
      // A nested resource wins over `elem`; a collection declared with neither holds strings.
      Type e = elemResource ? impliedType(elemResource->schema) : elem ? elem->hostType() : Type::string();
      return type == ValueType::List ? Type::list(e) : Type::set(e);
    }
    case ValueType::Map:
      return Type::map(elem ? elem->hostType() : Type::string());
  }
  return Type::dynamic();
}

std::shared_ptr<const Schema> elemOf(Schema s) { return std::make_shared<const Schema>(std::move(s)); }

DefaultFunc envDefaultFunc(std::string variable, Value fallback) {
  // The variable is read at each call of the returned function, not when the schema is declared.
  return [variable = std::move(variable), fallback = std::move(fallback)]() {
    const char* v = std::getenv(variable.c_str());
    if (v && *v) return Value::string(v);
    return fallback;
  };
}

}  // namespace plugin
