/*
 * Converts a value to its schema's types by one recursive walk, in which `value` handles an
 * attribute, `element` a collection's member and `object` a block or the whole resource. The form
 * chosen at the start is carried by Walk and decides what null and unknown become and whether
 * state conversions run. Sets are finished by canonicalSet, which in turn walks elements again in
 * the Compare form to identify them. The pairing functions at the end use that same compared form,
 * so ordering, duplicates and matching rest on one idea of equality.
 */
#include "plugin/framework/normalize.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "plugin/framework/set_hash.h"

namespace plugin {

namespace {

// Elements of a list, set or map declared without an element schema are strings.
const Schema& elementSchema(const Schema& s) {
  // Shared and never changed, so returning a reference to it is fine for callers that keep it.
  static const Schema kString;
  return s.elem ? *s.elem : kString;
}

// Converts one non-null, known value to a scalar type, returning an error text on a misfit and
// leaving `out` untouched then.
std::optional<std::string> scalar(const Schema& s, const Value& in, Value& out) {
  switch (s.type) {
    case ValueType::Bool:
      if (in.kind() == Value::Kind::Bool) {
        out = in;
        return std::nullopt;
      }
      // Only these exact spellings count: "True" or "1" is an error, not a boolean.
      if (in.kind() == Value::Kind::String && (in.asString() == "true" || in.asString() == "false")) {
        out = Value::boolean(in.asString() == "true");
        return std::nullopt;
      }
      return "expected a boolean";
    case ValueType::Int:
    case ValueType::Float: {
      std::optional<Number> n;
      if (in.kind() == Value::Kind::Number) n = in.asNumber();
      if (in.kind() == Value::Kind::String) n = parseNumber(in.asString());
      if (!n) return "expected a number";
      // A fraction is cut toward zero, so 2.7 becomes 2 and -2.7 becomes -2. The range test has to
      // come before the cast, as casting an out-of-range double to int64_t is undefined behaviour.
      if (s.type == ValueType::Int && !n->isInt) {
        double t = std::trunc(n->f);
        // 2^63 is exact as a double; beyond the 64-bit range there is no integer to keep.
        if (!std::isfinite(t) || t >= 9223372036854775808.0 || t < -9223372036854775808.0)
          return "number " + formatNumber(*n) + " is out of range for an integer";
        n = Number::ofInt(static_cast<int64_t>(t));
      }
      out = Value::number(*n);
      return std::nullopt;
    }
    case ValueType::String:
      switch (in.kind()) {
        case Value::Kind::String:
          out = in;
          return std::nullopt;
        case Value::Kind::Number:
          out = Value::string(formatNumber(in.asNumber()));
          return std::nullopt;
        case Value::Kind::Bool:
          out = Value::string(in.asBool() ? "true" : "false");
          return std::nullopt;
        default:
          return "expected a string";
      }
    default:
      return "unsupported type";
  }
}

// Carries the form and the root through the recursion. `root` is null when the walk starts at a
// single attribute, and then conversions with a `stateFuncWhen` are not applied.
struct Walk {
  Form form;
  const Value* root = nullptr;  // the resource's object, for conversions that depend on it

  // A conversion that depends on the object is applied only where it is known to hold.
  bool converts(const Schema& s) const {
    if (!s.stateFunc) return false;
    if (!s.stateFuncWhen) return true;
    // A condition that cannot be decided yet counts as false here, so the text is kept
    // unconverted.
    return root && s.stateFuncWhen(*root).value_or(false);
  }

  // What a null (or unknown) attribute becomes in this form.
  Value absent(const Schema& s, bool unknown) const {
    switch (form) {
      case Form::Conform:
        return unknown ? Value::unknown() : Value::null();
      case Form::Compare:
        return unknown ? Value::unknown() : zeroValue(s.hostType());
      case Form::Read:
        return zeroValue(s.hostType());
      case Form::State:
        // An optional attribute left out is the service's zero value, and the state says so: apply,
        // read, import and upgrade then write the same value (a write-only one is never kept).
        return s.isBlock() || leftOutIsZero(s) ? zeroValue(s.hostType()) : Value::null();
    }
    return Value::null();
  }

  // Members of a block collection are objects walked by their own schema; other members are plain
  // values.
  std::optional<std::string> element(const Schema& collection, const Value& in, Value& out) const {
    if (collection.elemResource) return object(collection.elemResource->schema, in, out);
    return value(elementSchema(collection), in, out);
  }

  // Null and unknown are settled before the type is looked at, so the cases below see only given
  // values, and a state conversion does not run on a zero value that stands for an absent one.
  std::optional<std::string> value(const Schema& s, const Value& in, Value& out) const {
    if (in.isNull() || in.isUnknown()) {
      out = absent(s, in.isUnknown());
      return std::nullopt;
    }
    switch (s.type) {
      case ValueType::Bool:
      case ValueType::Int:
      case ValueType::Float:
        return scalar(s, in, out);
      case ValueType::String:
        if (auto err = scalar(s, in, out)) return err;
        if (form == Form::State && converts(s)) out = Value::string(s.stateFunc(out));
        return std::nullopt;
      case ValueType::List:
      case ValueType::Set: {
        if (!in.isListOrSet()) return "expected a list";
        Value::List items;
        items.reserve(in.asList().size());
        for (const auto& e : in.asList()) {
          Value c;
          if (auto err = element(s, e, c)) return err;
          items.push_back(std::move(c));
        }
        // Elements are already in `form` here, as canonicalSet requires.
        out = s.type == ValueType::Set ? canonicalSet(form, s, std::move(items)) : Value::list(std::move(items));
        return std::nullopt;
      }
      case ValueType::Map: {
        if (in.kind() != Value::Kind::Map && in.kind() != Value::Kind::Object) return "expected a map";
        Value::Fields entries;
        for (const auto& [k, e] : in.asMap()) {
          Value c;
          if (auto err = element(s, e, c)) return err;
          entries.emplace(k, std::move(c));
        }
        out = Value::map(std::move(entries));
        return std::nullopt;
      }
    }
    return "unsupported type";
  }

  // Completes an object: the result has an entry for every schema attribute, with those missing
  // from the input treated as null.
  std::optional<std::string> object(const SchemaMap& schema, const Value& in, Value& out) const {
    bool absentObject = in.isNull() || in.isUnknown();
    if (absentObject && (form == Form::Conform || form == Form::State || (form == Form::Compare && in.isUnknown()))) {
      out = form == Form::State ? Value::null() : in;
      return std::nullopt;
    }
    // Read (and Compare for null): an object of zero values.
    static const Value::Fields kNone;
    const Value::Fields* given = &kNone;
    if (!absentObject) {
      if (in.kind() != Value::Kind::Object && in.kind() != Value::Kind::Map) return "expected an object";
      given = &in.asMap();
    }
    // The schema and the value's attributes are both sorted by name, so one merge walk pairs them
    // (a walk of every state and plan: no look-up per attribute).
    auto next = given->begin();
    // First pass, which only looks for names the schema lacks. With schema names a and c and a
    // given b, the walk stops at c because b sorts before it and can no longer match; a name after
    // the last schema entry is left over when the loop ends.
    for (const auto& [name, s] : schema) {
      if (next != given->end() && next->first < name) break;
      if (next != given->end() && next->first == name) ++next;
    }
    if (next != given->end()) return "unknown attribute \"" + next->first + "\"";
    static const Value kNull;
    Value::Fields attrs;
    next = given->begin();
    for (const auto& [name, s] : schema) {
      const Value* v = &kNull;
      if (next != given->end() && next->first == name) v = &(next++)->second;
      Value c;
      // The path is built as the recursion unwinds, each object putting its attribute name in
      // front, as in "l: expected a list". Lists and maps add no index or key.
      if (auto err = value(s, *v, c)) return name + ": " + *err;
      // Names arrive in sorted order, so the end is always the right hint and insertion stays
      // cheap.
      attrs.emplace_hint(attrs.end(), name, std::move(c));
    }
    out = Value::object(std::move(attrs));
    return std::nullopt;
  }
};

}  // namespace

std::optional<std::string> normalize(Form form, const Schema& s, const Value& in, Value& out) {
  return Walk{form}.value(s, in, out);
}

std::optional<std::string> normalizeObject(Form form, const SchemaMap& schema, const Value& in, Value& out) {
  // The input itself serves as the root, so conditional conversions see the object as given, not
  // the partly built result.
  return Walk{form, &in}.object(schema, in, out);
}

Value normalized(Form form, const Schema& s, const Value& v) {
  Value out;
  // A returned text means failure, hence the input is chosen when normalize yields a value.
  return normalize(form, s, v, out) ? v : out;
}

Value normalizedObject(Form form, const SchemaMap& schema, const Value& v) {
  Value out;
  return normalizeObject(form, schema, v, out) ? v : out;
}

Value elementIdentity(const Schema& collection, const Value& element) {
  Value out;
  if (Walk{Form::Compare}.element(collection, element, out)) return element;
  return out;
}

Value matchingIdentity(const Schema& collection, const Value& element) {
  Value id = elementIdentity(collection, element);
  // Drops computed-only members, which the service fills: a planned element with an unknown `rid`
  // then matches the stored one whose `rid` is "rule-1".
  if (collection.elemResource && id.kind() == Value::Kind::Object)
    for (const auto& [name, sub] : collection.elemResource->schema)
      if (sub.computed && !sub.optional) id.mutableFields().erase(name);
  return id;
}

std::vector<std::optional<size_t>> pairElements(const Schema& set, const Value::List& from, const Value::List& to) {
  // Equal elements of `from` each keep an entry of their own. With from = [a, b] and to = [b, c,
  // b] the answer is [1, none, none], since the first b uses up the only entry.
  std::multimap<Value, size_t, ValueLess> byIdentity;
  for (size_t i = 0; i < from.size(); ++i) byIdentity.emplace(matchingIdentity(set, from[i]), i);
  std::vector<std::optional<size_t>> out;
  out.reserve(to.size());
  for (const auto& e : to) {
    auto it = byIdentity.find(matchingIdentity(set, e));
    if (it == byIdentity.end()) {
      out.push_back(std::nullopt);
      continue;
    }
    out.push_back(it->second);
    byIdentity.erase(it);
  }
  return out;
}

Value canonicalSet(Form form, const Schema& set, Value::List items) {
  for (const auto& e : items)
    if (e.containsUnknown()) return Value::set(std::move(items));
  struct Keyed {
    std::string hash;
    Value identity;
    size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    // Compare elements already are their own identity; the other forms need a second walk, which
    // makes the order the same in every form.
    Value identity = form == Form::Compare ? items[i] : elementIdentity(set, items[i]);
    keyed.push_back({std::to_string(setElementHash(set, identity)), std::move(identity), i});
  }
  // Hashes are compared as decimal text, so "10" sorts before "9". The value breaks ties between
  // different elements with one hash, and stability keeps equal elements in input order, so the
  // first given is the one kept.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    return compareValues(a.identity, b.identity) < 0;
  });
  Value::List out;
  out.reserve(keyed.size());
  for (size_t k = 0; k < keyed.size(); ++k) {
    // Sorting made equal elements neighbours, so comparing with the previous entry finds every
    // repeat.
    bool duplicate =
        k > 0 && keyed[k].hash == keyed[k - 1].hash && compareValues(keyed[k].identity, keyed[k - 1].identity) == 0;
    if (!duplicate) out.push_back(std::move(items[keyed[k].index]));
  }
  return Value::set(std::move(out));
}

}  // namespace plugin
