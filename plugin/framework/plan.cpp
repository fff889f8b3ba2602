/*
 * Works out what a resource will look like after apply, and which changes force it to be replaced.
 * planResourceChange walks the schema through planObject, planValue and planBlock, which call each
 * other for nested blocks and merge the configuration with the prior state. forceNewChanges then
 * compares the plan with the prior state, and a hit makes the whole plan be made again as a
 * creation. Comparisons use the Compare form, so null and a zero value count as the same.
 * leftOutAsNull goes the other way, turning zero values back into null where the configuration
 * left an attribute out.
 */
#include "plugin/framework/plan.h"

#include "plugin/framework/normalize.h"

namespace plugin {

namespace {

// `root` is the resource's configuration, which some state conversions depend on.
Value planObject(const SchemaMap& schema, const Value& prior, const Value& config, bool create, const Value& root);

Value conformed(const Schema& s, const Value& v) { return normalized(Form::Conform, s, v); }

// Each configured element of a set block takes the unused prior element it stands for, so
// service-set members carry over and an unchanged set plans as the prior set.
Value planSetBlock(const Schema& s, const Value& prior, const Value::List& items, bool create, const Value& root) {
  const Value::List& priorItems = create ? Value::List{} : prior.asList();
  auto pairs = pairElements(s, priorItems, items);
  Value::List out;
  out.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    // With no partner the prior is null, and the element is planned as a creation: its computed
    // members become unknown instead of being carried over.
    Value pe = pairs[i] ? priorItems[*pairs[i]] : Value::null();
    out.push_back(planObject(s.elemResource->schema, pe, items[i], pe.isNull(), root));
  }
  return canonicalSet(Form::Conform, s, std::move(out));
}

// A block left out of the configuration is empty unless it is computed; then it is unknown on
// create and keeps its prior value on update.
Value planBlock(const Schema& s, const Value& prior, const Value& config, bool create, const Value& root) {
  const auto& items = config.asList();
  if (items.empty()) {
    if (s.computed) return create ? Value::unknown() : (prior.isNull() ? zeroValue(s.hostType()) : prior);
    return zeroValue(s.hostType());
  }
  if (s.type == ValueType::Set) {
    // Elements cannot be matched to prior ones while any part is unknown, so the whole set is left
    // open.
    if (config.containsUnknown()) return Value::unknown();
    return planSetBlock(s, prior, items, create, root);
  }
  const auto& priorItems = prior.asList();
  Value::List out;
  for (size_t i = 0; i < items.size(); ++i) {
    // List elements pair by position, so inserting one at the front shifts which prior element
    // each later one takes its computed members from.
    Value pe = (!create && i < priorItems.size()) ? priorItems[i] : Value::null();
    out.push_back(planObject(s.elemResource->schema, pe, items[i], pe.isNull(), root));
  }
  return Value::list(std::move(out));
}

// The configured text in the state's form; unknown where the conversion would change it but
// whether it holds is not yet known.
Value converted(const Schema& s, const Value& v, const Value& root) {
  std::optional<bool> holds = s.stateFuncWhen ? s.stateFuncWhen(root) : true;
  if (holds && !*holds) return v;
  Value c = Value::string(s.stateFunc(v));
  // With a conversion to lower case and an undecided condition, "abc" is kept since both outcomes
  // agree, while "ABC" becomes unknown.
  return holds || c == v ? c : Value::unknown();
}

// Sources are tried in order: the configuration, the fixed default, the default function, then the
// service's own value for computed attributes. An unknown configuration wins at once, so a default
// never replaces it.
Value planValue(const Schema& s, const Value& prior, const Value& config, bool create, const Value& root) {
  if (config.isUnknown()) return Value::unknown();
  if (s.isBlock()) return planBlock(s, prior, config, create, root);
  if (!config.isNull()) {
    Value v = conformed(s, config);
    if (s.type == ValueType::String && s.stateFunc && v.kind() == Value::Kind::String) return converted(s, v, root);
    if (s.type == ValueType::Set && v.containsUnknown()) return Value::unknown();
    return v;
  }
  if (!s.defaultValue.isNull()) return conformed(s, s.defaultValue);
  if (s.defaultFunc) {
    Value v = s.defaultFunc();
    if (!v.isNull()) return conformed(s, v);
  }
  if (s.computed) return create ? Value::unknown() : prior;
  // The value apply will write and every read will find, so nothing that refers to it is told null.
  return leftOutIsZero(s) ? zeroValue(s.hostType()) : Value::null();
}

// `root` is handed down unchanged, so conversions inside nested blocks still see the whole
// configuration.
Value planObject(const SchemaMap& schema, const Value& prior, const Value& config, bool create, const Value& root) {
  Value::Fields attrs;
  for (const auto& [name, s] : schema)
    attrs.emplace(name, planValue(s, prior.get(name), config.get(name), create, root));
  return Value::object(std::move(attrs));
}

bool differ(const Schema& s, const Value& a, const Value& b) {
  return normalized(Form::Compare, s, a) != normalized(Form::Compare, s, b);
}

// Looks through nested blocks too, which lets forceNewChanges skip those that cannot force a
// replacement.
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
    // A forceNew attribute is reported as a whole, so its nested members are not searched.
    if (s.forceNew) {
      if (differ(s, p, n)) out.push_back(path);
      continue;
    }
    if (!s.elemResource || !anyForceNew(s.elemResource->schema)) continue;
    // Lists of equal length are compared index by index, giving precise paths such as
    // rules[1].name. Sets, and lists whose length changed, have no stable positions, so the
    // attribute itself is reported if it differs.
    if (s.type == ValueType::List && n.isKnown() && p.asList().size() == n.asList().size()) {
      for (size_t i = 0; i < n.asList().size(); ++i) {
        AttributePath ep = path;
        ep.push_back(PathStep::at(static_cast<int64_t>(i)));
        forceNewChanges(s.elemResource->schema, p.asList()[i], n.asList()[i], ep, out);
      }
    } else if (differ(s, p, n)) {
      out.push_back(path);
    }
  }
}

Value leftOutAsNullInBlock(const Schema& s, const Value& config, const Value& planned) {
  const SchemaMap& sub = s.elemResource->schema;
  Value out = planned;
  auto& items = out.mutableList();
  const auto& configured = config.asList();
  if (s.type == ValueType::List) {
    for (size_t i = 0; i < items.size() && i < configured.size(); ++i)
      items[i] = leftOutAsNull(sub, configured[i], items[i]);
    return out;
  }
  // A planned set is in canonical order, not the order configured, so its elements must be paired
  // by identity.
  auto pairs = pairElements(s, configured, items);
  for (size_t i = 0; i < items.size(); ++i)
    if (pairs[i]) items[i] = leftOutAsNull(sub, configured[*pairs[i]], items[i]);
  return out;
}

}  // namespace

Value leftOutAsNull(const SchemaMap& schema, const Value& config, const Value& planned) {
  if (planned.kind() != Value::Kind::Object || config.kind() != Value::Kind::Object) return planned;
  Value out = planned;
  for (const auto& [name, s] : schema) {
    const Value& c = config.get(name);
    const Value& v = planned.get(name);
    if (s.isBlock()) {
      // A block is entered only if both sides hold a list or set; an absent or unknown one stays
      // as planned.
      if (c.isListOrSet() && v.isListOrSet()) out.setField(name, leftOutAsNullInBlock(s, c, v));
    } else if (leftOutIsZero(s) && c.isNull()) {
      out.setField(name, Value::null());
    }
  }
  return out;
}

bool sameState(const SchemaMap& schema, const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  return normalizedObject(Form::Compare, schema, a) == normalizedObject(Form::Compare, schema, b);
}

Plan planResourceChange(const SchemaMap& schema, const Value& prior, const Value& config) {
  Plan plan;
  if (config.isNull()) return plan;  // destroy
  bool create = prior.isNull();
  plan.planned = planObject(schema, prior, config, create, config);
  if (create) return plan;
  forceNewChanges(schema, prior, plan.planned, {}, plan.requiresReplace);
  if (!plan.requiresReplace.empty()) {
    // Planned again without the prior state, because a new object gets new computed values: they
    // must be unknown, not copied from the old one.
    plan.planned = planObject(schema, Value::null(), config, true, config);
    return plan;
  }
  // Handing back the prior value itself keeps differences such as null against "" from showing as
  // a change.
  if (sameState(schema, plan.planned, prior)) plan.planned = prior;
  return plan;
}

Value applyDefaults(const SchemaMap& schema, const Value& config) {
  // A null configuration is treated as an empty object, so defaults are still filled in; computed
  // attributes without one come out unknown, as on create.
  const Value& c = config.isNull() ? Value::object({}) : config;
  return planObject(schema, Value::null(), c, true, c);
}

}  // namespace plugin
