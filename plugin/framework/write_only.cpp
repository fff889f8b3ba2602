/*
 * Handles write-only attributes in three ways: it blanks them out of a value, reports those set in
 * a configuration for a host that cannot take them, and checks that a provider declares them only
 * where they are permitted. Each walk follows the schema and goes down into nested blocks through
 * elemResource.
 */
#include "plugin/framework/write_only.h"

namespace plugin {

Value withoutWriteOnly(const SchemaMap& schema, const Value& v) {
  // Null and unknown values, and block elements that are not objects, pass through unchanged.
  if (v.kind() != Value::Kind::Object) return v;
  Value out = v;
  for (const auto& [name, s] : schema) {
    if (s.writeOnly) {
      if (!v.get(name).isNull()) out.setField(name, Value::null());
      continue;
    }
    // This reference into v stays valid while out changes, because out shares v's fields at first
    // and setField detaches them before writing.
    const Value& inner = v.get(name);
    if (!s.elemResource || !inner.isListOrSet()) continue;
    Value::List items;
    for (const auto& e : inner.asList()) items.push_back(withoutWriteOnly(s.elemResource->schema, e));
    // Rebuilt with its original kind, so a set still compares without regard to order.
    out.setField(name, inner.kind() == Value::Kind::Set ? Value::set(std::move(items)) : Value::list(std::move(items)));
  }
  return out;
}

namespace {

// Carries the location twice: base as the diagnostic's path and prefix as text for the message.
// For attribute key in the first element of block b, the prefix is "b.0." and the message names
// b.0.key.
void notAllowed(const SchemaMap& schema, const Value& config, const AttributePath& base, const std::string& prefix,
                Diagnostics& diags) {
  if (config.kind() != Value::Kind::Object) return;
  for (const auto& [name, s] : schema) {
    AttributePath path = base;
    path.push_back(PathStep::attr(name));
    const Value& v = config.get(name);
    // An unknown value is not null, so it is reported too.
    if (s.writeOnly && !v.isNull()) {
      Diagnostic d = errorDiag("Write-only attribute not supported by this host", path);
      d.detail = quote(prefix + name) +
                 " is write-only, and this host does not take write-only attributes: it would store the "
                 "value. Use a version of Terraform or OpenTofu that supports them, or leave the attribute out.";
      diags.push_back(std::move(d));
      continue;
    }
    if (!s.elemResource || !v.isListOrSet()) continue;
    const auto& items = v.asList();
    for (size_t i = 0; i < items.size(); ++i) {
      AttributePath ep = path;
      ep.push_back(PathStep::at(static_cast<int64_t>(i)));
      notAllowed(s.elemResource->schema, items[i], ep, prefix + name + "." + std::to_string(i) + ".", diags);
    }
  }
}

void declarationErrors(const SchemaMap& schema, const std::string& where, bool managed, bool inSet,
                       std::vector<std::string>& out) {
  for (const auto& [name, s] : schema) {
    const std::string at = where + "." + name;
    if (s.writeOnly) {
      if (!managed) out.push_back(at + ": only managed resources may have write-only attributes");
      if (s.computed) out.push_back(at + ": a write-only attribute cannot be computed");
      if (inSet) out.push_back(at + ": a write-only attribute cannot be inside a set");
      if (s.isBlock()) out.push_back(at + ": a nested block cannot be write-only");
    }
    // Once inside a set, inSet stays true for every deeper level, so a list nested in a set block
    // is still refused write-only attributes.
    if (s.elemResource) declarationErrors(s.elemResource->schema, at, managed, inSet || s.type == ValueType::Set, out);
  }
}

}  // namespace

Diagnostics writeOnlyNotAllowed(const SchemaMap& schema, const Value& config) {
  Diagnostics diags;
  notAllowed(schema, config, {}, "", diags);
  return diags;
}

std::vector<std::string> writeOnlyDeclarationErrors(const Provider& provider) {
  std::vector<std::string> out;
  declarationErrors(provider.schema, "provider", false, false, out);
  // Only these schemas are walked as managed; in the provider, data source and ephemeral schemas
  // any write-only attribute is an error.
  for (const auto& [name, r] : provider.resourcesMap) declarationErrors(r.schema, name, true, false, out);
  for (const auto& [name, r] : provider.dataSourcesMap) declarationErrors(r.schema, name, false, false, out);
  for (const auto& [name, r] : provider.ephemeralResourcesMap) declarationErrors(r.schema, name, false, false, out);
  return out;
}

}  // namespace plugin
