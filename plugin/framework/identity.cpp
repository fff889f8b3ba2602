/*
 * Converts between a "/"-joined resource ID and the named strings that identify an object.
 * identityOf splits the ID in a state and hands out the parts by position; importIdOf checks given
 * values and joins them back in the same order, so reordering the attributes changes what an ID
 * means. identityDisagreements compares the split parts with the state's own attributes, and
 * identityDeclarationErrors looks at declarations without a state. No data is kept between calls.
 */
#include "plugin/framework/identity.h"

#include <set>

#include "plugin/framework/provider.h"

namespace plugin {

namespace {

constexpr char kSeparator = '/';

// The state attribute an identity attribute mirrors: `id` is the whole resource ID, never a part.
const Schema* mirrored(const SchemaMap& schema, const std::string& name) {
  if (name == "id") return nullptr;
  auto it = schema.find(name);
  // The pointer leads into `schema`, so it is valid only while that map keeps the entry.
  return it == schema.end() ? nullptr : &it->second;
}

// A missing rule refuses nothing; it is tested first because calling an empty std::function
// throws.
bool refused(const ValidateFunc& rule, const Value& v, const std::string& path) {
  return rule && !rule(v, path).errors.empty();
}

// Empty pieces are kept so positions hold: "shop//beta" gives "shop", "", "beta", and an empty ID
// gives one empty part.
std::vector<std::string> split(const std::string& id) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t slash; (slash = id.find(kSeparator, start)) != std::string::npos; start = slash + 1)
    parts.push_back(id.substr(start, slash - start));
  parts.push_back(id.substr(start));
  return parts;
}

}  // namespace

Type identityType(const Identity& identity) {
  std::map<std::string, Type> attrs;
  for (const auto& a : identity.attributes) attrs[a.name] = Type::string();
  return Type::object(std::move(attrs));
}

Value identityOf(const Identity& identity, const Value& state) {
  if (state.isNull() || state.isUnknown()) return Value::null();
  const Value& id = state.get("id");
  Value::Fields out;
  if (id.isUnknown()) {
    for (const auto& a : identity.attributes) out[a.name] = Value::unknown();
    return Value::object(std::move(out));
  }
  std::vector<std::string> parts;
  if (id.kind() == Value::Kind::String) parts = split(id.asString());
  // All or nothing: with three attributes, "shop/prod" has two parts, so no position can be relied
  // on and all three become null.
  const bool whole = parts.size() == identity.attributes.size();
  for (size_t i = 0; i < identity.attributes.size(); ++i) {
    const IdentityAttribute& a = identity.attributes[i];
    // `whole` is tested first, which keeps parts[i] within range.
    Value part = whole && !parts[i].empty() ? Value::string(parts[i]) : Value::null();
    // The rule sees only non-null parts, and it has finished reading `part` before the move.
    out[a.name] = part.isNull() || refused(a.validate, part, a.name) ? Value::null() : std::move(part);
  }
  return Value::object(std::move(out));
}

bool identityComplete(const Value& identity) {
  if (identity.kind() != Value::Kind::Object) return false;
  for (const auto& [name, v] : identity.asMap())
    if (v.kind() != Value::Kind::String) return false;
  return true;
}

// The ID is usable only when the diagnostics are empty. An omitted optional value leaves its part
// blank but keeps its place, so leaving out the first of three gives "/prod/beta".
std::pair<std::string, Diagnostics> importIdOf(const Identity& identity, const SchemaMap& schema, const Value& given) {
  std::string id;
  Diagnostics diags;
  for (const auto& a : identity.attributes) {
    // A given value that is not an object counts as having no attributes.
    const Value& v = given.kind() == Value::Kind::Object ? given.get(a.name) : Value::null();
    auto fail = [&](const std::string& why) {
      diags.push_back(errorDiag("Invalid identity: attribute " + quote(a.name) + " " + why));
    };
    // Written before the checks, so an attribute skipped below still holds its position.
    if (&a != &identity.attributes.front()) id += kSeparator;
    if (v.isUnknown()) {
      fail("is not known yet");
      continue;
    }
    if (v.isNull() || v.asString().empty()) {
      if (!a.optionalForImport) fail("is required to import by identity");
      continue;
    }
    const std::string& text = v.asString();
    // A separator inside a value would shift the parts after it when the ID is split again.
    if (text.find(kSeparator) != std::string::npos) {
      fail("may not contain " + quote(std::string(1, kSeparator)) + ", got " + quote(text));
      continue;
    }
    id += text;
    const Schema* s = mirrored(schema, a.name);
    // The attribute's own rule wins over the state attribute's; with neither, this is the empty
    // a.validate, skipped below.
    const ValidateFunc& rule = a.validate ? a.validate : s ? s->validateFunc : a.validate;
    if (!rule) continue;
    for (const auto& e : rule(v, a.name).errors) fail(quote(text) + ": " + e);
  }
  return {id, diags};
}

std::vector<std::string> identityDisagreements(const Identity& identity, const SchemaMap& schema, const Value& state) {
  std::vector<std::string> out;
  const Value ident = identityOf(identity, state);
  if (ident.kind() != Value::Kind::Object) return out;
  for (const auto& a : identity.attributes) {
    const Value& part = ident.get(a.name);
    // Null and unknown parts are passed over: an ID that is not settled yet contradicts nothing.
    if (!mirrored(schema, a.name) || part.kind() != Value::Kind::String) continue;
    const Value& held = state.get(a.name);
    if (held.kind() == Value::Kind::String && held.asString() != part.asString())
      out.push_back("identity attribute " + quote(a.name) + " is " + quote(part.asString()) +
                    " by the resource ID, but the state holds " + quote(held.asString()));
  }
  return out;
}

std::vector<std::string> identityDeclarationErrors(const Provider& provider) {
  auto validName = [](const std::string& n) {
    return !n.empty() && n.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
  };
  std::vector<std::string> out;
  for (const auto& [type, r] : provider.resourcesMap) {
    std::set<std::string> seen;
    for (const auto& a : r.identity.attributes) {
      const std::string at = type + " identity." + a.name;
      if (!validName(a.name)) out.push_back(at + ": not a valid attribute name");
      // insert reports false for a name already seen; the remaining checks still run, so a
      // repeated name repeats its other errors.
      if (!seen.insert(a.name).second) out.push_back(at + ": declared twice");
      if (a.description.empty()) out.push_back(at + ": has no description");
      const Schema* s = mirrored(r.schema, a.name);
      if (!s) continue;
      if (s->type != ValueType::String || s->isBlock()) out.push_back(at + ": the state attribute is not a string");
      if (s->writeOnly || s->sensitive)
        out.push_back(at + ": the state attribute is write-only or sensitive; an identity is kept in the clear");
    }
  }
  for (const auto& [type, r] : provider.dataSourcesMap)
    if (r.identity.declared()) out.push_back(type + ": only managed resources have an identity");
  return out;
}

}  // namespace plugin
