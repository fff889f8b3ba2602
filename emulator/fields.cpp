/*
 * Validates client JSON against tables of declared fields and fills stored objects up to their
 * full shape; a broken rule is reported by throwing a 400 that names the member. New objects go
 * through checkBody and later complete. Patched ones go through checkPatched first and complete
 * second, because complete would put back a removed member and hide the removal. The functions
 * share no state, so what they know about an object comes from the tables and names passed in.
 */
#include "emulator/fields.h"

#include <algorithm>
#include <cmath>

namespace emulator {
namespace {

const char* typeName(Type type) {
  switch (type) {
    case Type::String:
      return "a string";
    case Type::Bool:
      return "a boolean";
    case Type::Number:
      return "a number";
    case Type::Integer:
      return "an integer";
    case Type::StringList:
      return "an array of strings";
    case Type::Array:
      return "an array";
    case Type::Object:
      return "an object";
    case Type::Any:
      return "a JSON value";
  }
  return "a JSON value";
}

bool hasType(const Json& v, Type type) {
  switch (type) {
    case Type::String:
      return v.is_string();
    case Type::Bool:
      return v.is_boolean();
    case Type::Number:
      return v.is_number();
    case Type::Integer:
      // A float counts as an integer when it has no fraction, so 3.0 passes and 3.5 does not. The
      // bound of 9.0e15 lies just under 2^53, up to which a double holds whole numbers exactly; it
      // also rules out infinity.
      return v.is_number_integer() || (v.is_number_float() && std::trunc(v.get<double>()) == v.get<double>() &&
                                       std::fabs(v.get<double>()) < 9.0e15);
    case Type::StringList:
      // An empty array passes, since all_of holds for an empty range.
      return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
    case Type::Array:
      return v.is_array();
    case Type::Object:
      return v.is_object();
    case Type::Any:
      return true;
  }
  return false;
}

const Field* find(const Fields& fields, const std::string& name) {
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace

void checkType(const Json& value, Type type, const std::string& where) {
  if (!hasType(value, type)) throw badRequest(where + " must be " + typeName(type));
}

void checkBody(const Json& body, const Fields& fields, const std::vector<std::string>& allowed,
               const std::string& what) {
  if (!body.is_object()) throw badRequest(what + " must be a JSON object");
  for (const auto& [name, value] : body.items()) {
    const Field* f = find(fields, name);
    // A declared field that this request may not set gets the same message as an undeclared one.
    if (f == nullptr || std::find(allowed.begin(), allowed.end(), name) == allowed.end())
      throw badRequest("unknown field \"" + name + "\" in " + what);
    // Null passes whatever the declared type, so callers have to skip null members when they copy
    // the body.
    if (!value.is_null()) checkType(value, f->type, "field \"" + name + "\"");
  }
}

// Afterwards each declared name is present, which lets later code index the object without testing
// for it. A null is replaced only when the fallback is not null itself; a field with a null
// fallback is stored as null.
void complete(Json& obj, const Fields& fields) {
  for (const auto& f : fields)
    if (!obj.contains(f.name) || (obj[f.name].is_null() && !f.fallback.is_null())) obj[f.name] = f.fallback;
}

void checkPatched(const Json& before, const Json& after, const Fields& fields, const std::string& what) {
  if (!after.is_object()) throw badRequest("the patch must leave the " + what + " an object");
  for (const auto& [name, value] : after.items()) {
    const Field* f = find(fields, name);
    if (f == nullptr) throw badRequest("unknown field \"" + name + "\" in " + what);
    // Members equal to their old value skip the read-only and type checks, so a patch may repeat a
    // read-only value.
    bool changed = !before.contains(name) || before[name] != value;
    if (!f->writable && changed) throw badRequest("field \"" + name + "\" cannot be changed");
    // Null is accepted only where the fallback is null. Setting a string field with fallback "" to
    // null is refused, while removing it passes and complete then restores "".
    if (changed && !(value.is_null() && f->fallback.is_null())) checkType(value, f->type, "field \"" + name + "\"");
  }
  // The loop above sees only members still in after, so removed read-only ones need this second
  // pass.
  for (const auto& f : fields)
    if (!f.writable && before.contains(f.name) && !after.contains(f.name))
      throw badRequest("field \"" + f.name + "\" cannot be removed");
}

void checkKey(const Json& key, const std::string& what) {
  if (!key.is_string() || key.get<std::string>().empty()) throw badRequest(what + " must be a non-empty string");
  const auto& s = key.get_ref<const std::string&>();
  // Explicit ranges keep the test independent of the locale and refuse the bytes of non-ASCII
  // characters.
  bool valid = std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
  if (!valid) throw badRequest(what + " may hold only letters, digits, '.', '_' and '-'");
}

}  // namespace emulator

namespace emulator {

void checkStatements(const Json& statements, const std::string& where) {
  checkType(statements, Type::Array, where);
  for (const auto& st : statements) {
    checkType(st, Type::Object, "each of " + where);
    for (const auto& [name, value] : st.items()) {
      if (name == "effect") {
        if (value != "allow" && value != "deny") throw badRequest("statement effect must be \"allow\" or \"deny\"");
      } else if (name == "resources" || name == "notResources" || name == "actions" || name == "notActions") {
        checkType(value, Type::StringList, "statement " + name);
      } else {
        throw badRequest("unknown field \"" + name + "\" in " + where);
      }
    }
    if (!st.contains("effect")) throw badRequest("each statement needs an effect");
    // An empty list counts as absent: "resources": [] beside a filled notResources is accepted.
    bool resources = st.contains("resources") && !st["resources"].empty();
    bool notResources = st.contains("notResources") && !st["notResources"].empty();
    bool actions = st.contains("actions") && !st["actions"].empty();
    bool notActions = st.contains("notActions") && !st["notActions"].empty();
    // Two equal flags mean both lists are given or neither is, and both cases are refused.
    if (resources == notResources) throw badRequest("each statement needs exactly one of resources and notResources");
    if (actions == notActions) throw badRequest("each statement needs exactly one of actions and notActions");
  }
}

}  // namespace emulator
