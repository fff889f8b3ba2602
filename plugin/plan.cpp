/*
 * Works out what a resource will look like after apply, from its schema, prior state and
 * configuration. planObject, planValue and planBlock call each other down through nested blocks,
 * with `create` telling whether there are prior values to carry over. planResourceChange then
 * looks for changes that force a replacement and, if it finds some, plans again as a create.
 * Comparisons go through normalize, so that differences in form alone do not show up as changes.
 */
#include "plugin/plan.h"

namespace plugin {

namespace {

Value planObject(const SchemaMap& schema, const Value& prior, const Value& config, bool create);

// A value that conformToSchema reports an error for is passed on unchanged.
Value conformed(const Schema& s, const Value& v) {
  Value out;
  return conformToSchema(s, v, out) ? v : out;
}

// An element with unknown parts gets 0 instead of a hash, since its content is not settled yet.
int64_t hashOrZero(const Schema& s, const Value& e) { return e.containsUnknown() ? 0 : setElementHash(s, e); }

Value planBlock(const Schema& s, const Value& prior, const Value& config, bool create) {
  const auto& items = config.asList();
  if (items.empty()) {
    // A computed block left out of the configuration belongs to the provider: unknown until
    // created, afterwards carried over from the prior state.
    if (s.computed) return create ? Value::unknown() : (prior.isNull() ? Value::list({}) : prior);
    return Value::list({});
  }
  const SchemaMap& sub = s.elemResource->schema;
  Value::List out;
  if (s.type == ValueType::List) {
    const auto& priorItems = prior.asList();
    for (size_t i = 0; i < items.size(); ++i) {
      // List elements are paired by position. With one prior element and two configured, the
      // element at index 1 has no partner and is planned as a create, so its unset computed
      // attributes become unknown.
      Value pe = (!create && i < priorItems.size()) ? priorItems[i] : Value::null();
      out.push_back(planObject(sub, pe, items[i], pe.isNull()));
    }
    return Value::list(std::move(out));
  }
  // Set elements are identified by their content, so a single unknown inside leaves the whole set
  // unknown.
  if (config.containsUnknown()) return Value::unknown();
  for (const auto& ce : items) {
    Value pe;
    if (!create) {
      // Set elements have no position to go by, so the prior element with the same hash is the
      // partner. Where none matches, `pe` stays null and the element is planned as new.
      int64_t h = setElementHash(s, ce);
      for (const auto& candidate : prior.asList())
        if (hashOrZero(s, candidate) == h) {
          pe = candidate;
          break;
        }
    }
    out.push_back(planObject(sub, pe, ce, pe.isNull()));
  }
  return canonicalSet(s, Value::list(std::move(out)));
}

// The first source that applies wins: configuration, fixed default, default function, then the
// computed or prior value.
Value planValue(const Schema& s, const Value& prior, const Value& config, bool create) {
  if (config.isUnknown()) return Value::unknown();
  if (s.isBlock()) return planBlock(s, prior, config, create);
  if (!config.isNull()) {
    Value v = conformed(s, config);
    // The plan holds the form that stateFunc produces, so it can be compared with a prior state
    // stored in that form.
    if (s.type == ValueType::String && s.stateFunc && v.kind() == Value::Kind::String) return Value::string(s.stateFunc(v));
    if (s.type == ValueType::Set) return v.containsUnknown() ? Value::unknown() : canonicalSet(s, v);
    return v;
  }
  if (!s.defaultValue.isNull()) return conformed(s, s.defaultValue);
  if (s.defaultFunc) {
    Value v = s.defaultFunc();
    if (!v.isNull()) return conformed(s, v);
  }
  if (s.computed) return create ? Value::unknown() : prior;
  // The attribute is no longer configured. A prior 0 is kept and shows no change, while a prior 5
  // is planned as null.
  return isZeroOrNull(prior, s.hostType()) ? prior : Value::null();
}

Value planObject(const SchemaMap& schema, const Value& prior, const Value& config, bool create) {
  Value::Fields attrs;
  for (const auto& [name, s] : schema) attrs.emplace(name, planValue(s, prior.get(name), config.get(name), create));
  return Value::object(std::move(attrs));
}

// The comparable form: null and zero alike, sets ordered, unknown kept distinct.
Value normalize(const Schema& s, const Value& v);

Value normalizeObject(const SchemaMap& schema, const Value& v) {
  if (v.isUnknown()) return v;
  Value::Fields attrs;
  for (const auto& [name, s] : schema) attrs.emplace(name, normalize(s, v.get(name)));
  return Value::object(std::move(attrs));
}

Value normalize(const Schema& s, const Value& v) {
  if (v.isUnknown()) return v;
  if (v.isNull()) return zeroValue(s.hostType());
  switch (s.type) {
    case ValueType::List:
    case ValueType::Set: {
      Value::List items;
      for (const auto& e : v.asList())
        items.push_back(s.elemResource ? normalizeObject(s.elemResource->schema, e) : s.elem ? normalize(*s.elem, e) : e);
      // Elements are normalized before a set is ordered, so both sides of a comparison are ordered
      // by their comparable form.
      Value out = Value::list(std::move(items));
      return s.type == ValueType::Set ? canonicalSet(s, out) : out;
    }
    case ValueType::Map: {
      Value::Fields entries;
      for (const auto& [k, e] : v.asMap()) entries.emplace(k, s.elem ? normalize(*s.elem, e) : e);
      return Value::map(std::move(entries));
    }
    case ValueType::Int:
    // Numbers are compared as doubles, so an integer 3 and a floating 3.0 are equal.
    case ValueType::Float: return Value::floating(v.asDouble());
    default: return v;
  }
}

// Looks into nested blocks as well, so a block without the flag still counts when something inside
// it has it.
bool anyForceNew(const SchemaMap& schema) {
  for (const auto& [name, s] : schema)
    if (s.forceNew || (s.elemResource && anyForceNew(s.elemResource->schema))) return true;
  return false;
}

void forceNewChanges(const SchemaMap& schema, const Value& prior, const Value& planned, AttributePath base,
                     std::vector<AttributePath>& out) {
  for (const auto& [name, s] : schema) {
    AttributePath path = base;
    path.push_back(PathStep::attr(name));
    const Value& p = prior.get(name);
    const Value& n = planned.get(name);
    if (s.forceNew) {
      if (normalize(s, p) != normalize(s, n)) out.push_back(path);
      // The attribute's own path is enough; nothing below it is listed as well.
      continue;
    }
    if (!s.elemResource || !anyForceNew(s.elemResource->schema)) continue;
    // Lists of equal length are compared element by element, giving paths down to the nested
    // attribute. Sets, unknown lists and lists whose length changed have no such pairing, so the
    // block's own path is reported.
    if (s.type == ValueType::List && n.isKnown() && p.asList().size() == n.asList().size()) {
      for (size_t i = 0; i < n.asList().size(); ++i) {
        AttributePath ep = path;
        ep.push_back(PathStep::at(static_cast<int64_t>(i)));
        forceNewChanges(s.elemResource->schema, p.asList()[i], n.asList()[i], ep, out);
      }
    } else if (normalize(s, p) != normalize(s, n)) {
      out.push_back(path);
    }
  }
}

}  // namespace

bool sameState(const SchemaMap& schema, const Value& a, const Value& b) {
  // A null state means there is no resource, which is not the same as a resource whose attributes
  // are all null.
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  return normalizeObject(schema, a) == normalizeObject(schema, b);
}

Plan planResourceChange(const SchemaMap& schema, const Value& prior, const Value& config) {
  Plan plan;
  if (config.isNull()) return plan;  // destroy
  bool create = prior.isNull();
  plan.planned = planObject(schema, prior, config, create);
  if (create) return plan;
  // Computed values were carried over from the prior state, so they do not count as changes here.
  forceNewChanges(schema, prior, plan.planned, {}, plan.requiresReplace);
  if (!plan.requiresReplace.empty()) {
    // The replacement is a new object: planned without the prior state, its unset computed
    // attributes become unknown instead of keeping the old object's values.
    plan.planned = planObject(schema, Value::null(), config, true);
    return plan;
  }
  // Returning the prior state itself hides differences of form, such as a prior null against a
  // configured false.
  if (sameState(schema, plan.planned, prior)) plan.planned = prior;
  return plan;
}

Value applyDefaults(const SchemaMap& schema, const Value& config) {
  // Planned as a create, so a computed attribute without a value or default comes out unknown. A
  // null configuration is treated as an empty object and still gets its defaults.
  return planObject(schema, Value::null(), config.isNull() ? Value::object({}) : config, true);
}

}  // namespace plugin
