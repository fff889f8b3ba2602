/*
 * Walks a configuration alongside its schema and gathers what is wrong with it. The walk starts at
 * the top-level object, checks each attribute the schema names, and descends into blocks and
 * elements before running the rule on the whole collection. Two paths go down together: a dotted
 * text for messages and the steps that locate the attribute in a diagnostic. Findings share one
 * list, so an error in one attribute does not stop the others from being checked.
 */
#include "plugin/framework/validate.h"

#include "plugin/framework/resource.h"

namespace plugin {

namespace {

struct Walker {
  Diagnostics diags;

  void rule(const Schema& s, const Value& v, const std::string& path, const AttributePath& steps) {
    // One unknown at any depth skips the rule for the whole value; known elements have had their
    // own rules run by then.
    if (!s.validateFunc || v.containsUnknown() || v.isNull()) return;
    auto res = s.validateFunc(v, path);
    for (auto& w : res.warnings) diags.push_back(warningDiag(w, steps));
    for (auto& e : res.errors) diags.push_back(errorDiag(e, steps));
  }

  void object(const SchemaMap& schema, const Value& config, const std::string& prefix, const AttributePath& base) {
    // Looping over the schema rather than the configuration is what finds missing attributes: get
    // gives null for a name the configuration lacks.
    for (const auto& [name, s] : schema) {
      AttributePath steps = base;
      steps.push_back(PathStep::attr(name));
      attribute(s, config.get(name), prefix + name, steps);
      conflicts(schema, s, config, prefix + name, steps);
    }
  }

  // Only known values conflict: an unknown one may still turn out null.
  static bool configured(const Schema& s, const Value& v) {
    if (v.isNull() || v.isUnknown()) return false;
    // An empty block counts as not configured, while a plain list set to empty counts as
    // configured.
    return !(s.isBlock() && v.asList().empty());
  }

  void conflicts(const SchemaMap& schema, const Schema& s, const Value& config, const std::string& path,
                 const AttributePath& steps) {
    // The last step must be the attribute's own, as object pushes it: its name finds the value in
    // config.
    if (s.conflictsWith.empty() || !configured(s, config.get(steps.back().name))) return;
    for (const auto& other : s.conflictsWith) {
      // Names are looked up among siblings only. Two attributes that list each other each get an
      // error.
      auto it = schema.find(other);
      if (it != schema.end() && configured(it->second, config.get(other)))
        diags.push_back(errorDiag(quote(path) + ": conflicts with " + other, steps));
    }
  }

  void attribute(const Schema& s, const Value& v, const std::string& path, const AttributePath& steps) {
    // The host accepts a value for a computed-only attribute and would plan it; it is not ours to take.
    if (s.computedOnly() && !v.isNull()) {
      // An unknown value is not null, so it is refused here too, ahead of the unknown check.
      diags.push_back(
          errorDiag(quote(path) + ": this attribute is set by the service and cannot be configured", steps));
      return;
    }
    if (v.isUnknown()) return;
    bool absent = v.isNull() || (s.isBlock() && v.asList().empty());
    // A required attribute passes when defaultValue or, failing that, defaultFunc gives a non-null
    // value.
    if (absent) {
      // Item limits apply to elements present; an absent list or block is only wrong when required.
      if (s.required && s.defaultValue.isNull() && !(s.defaultFunc && !s.defaultFunc().isNull()))
        diags.push_back(errorDiag(quote(path) + ": required field is not set", steps));
      return;
    }
    if (!s.deprecated.empty()) diags.push_back(warningDiag(quote(path) + ": [DEPRECATED] " + s.deprecated, steps));
    if (s.type == ValueType::List || s.type == ValueType::Set) {
      const auto& items = v.asList();
      int n = static_cast<int>(items.size());
      // A limit of 0 means none. With maxItems 1, two elements are an error.
      if (s.maxItems > 0 && n > s.maxItems)
        diags.push_back(errorDiag(path + ": attribute supports " + std::to_string(s.maxItems) +
                                      " item maximum, config has " + std::to_string(n) + " declared",
                                  steps));
      if (s.minItems > 0 && n > 0 && n < s.minItems)
        diags.push_back(errorDiag(path + ": attribute supports " + std::to_string(s.minItems) +
                                      " item as a minimum, config has " + std::to_string(n) + " declared",
                                  steps));
      for (int i = 0; i < n; ++i) {
        // Set elements have no index the host can point at: point at the set itself.
        AttributePath es = steps;
        if (s.type == ValueType::List) es.push_back(PathStep::at(i));
        // Nested names read like rule.0.name; the text keeps the index even for a set.
        std::string ep = path + "." + std::to_string(i);
        if (s.elemResource)
          object(s.elemResource->schema, items[i], ep + ".", es);
        else if (s.elem)
          attribute(*s.elem, items[i], ep, es);
      }
      rule(s, v, path, steps);
      return;
    }
    if (s.type == ValueType::Map) {
      for (const auto& [k, e] : v.asMap()) {
        AttributePath es = steps;
        es.push_back(PathStep::key(k));
        if (s.elem) attribute(*s.elem, e, path + "." + k, es);
      }
      rule(s, v, path, steps);
      return;
    }
    rule(s, v, path, steps);
  }
};

}  // namespace

Diagnostics validateConfig(const SchemaMap& schema, const Value& config) {
  Walker w;
  if (config.isNull() || config.isUnknown()) return w.diags;
  w.object(schema, config, "", {});
  // A member of a local is not moved implicitly, so without std::move the list would be copied.
  return std::move(w.diags);
}

}  // namespace plugin
