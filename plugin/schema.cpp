/*
 * Ties attribute schemas to values: the type shown to the host, the hash that identifies a set
 * element, the conversion of incoming values and the last pass over a state object. conformObject
 * and conformToSchema call each other down nested values, as finalizeState and finalizeValue do.
 * Both paths send sets through canonicalSet, so a fully known set gets one order and no
 * duplicates. Conversion errors are optional strings, nullopt meaning success, and nothing is kept
 * between calls.
 */
#include "plugin/schema.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <zlib.h>

namespace plugin {

// A list or set of nested resources is a block unless it is computed without being optional; one
// that is both optional and computed still counts as a block.
bool Schema::isBlock() const {
  return (type == ValueType::List || type == ValueType::Set) && elemResource && !(computed && !optional);
}

Type Schema::hostType() const {
  switch (type) {
    case ValueType::Bool: return Type::Bool();
    case ValueType::Int:
    case ValueType::Float: return Type::Number();
    case ValueType::String: return Type::String();
    case ValueType::List:
    case ValueType::Set: {
      // elemResource wins over elem, and with neither the elements are strings. conformElement
      // chooses in the same order, and the two must agree.
      Type e = elemResource ? impliedType(elemResource->schema) : elem ? elem->hostType() : Type::String();
      return type == ValueType::List ? Type::List(e) : Type::Set(e);
    }
    case ValueType::Map: return Type::Map(elem ? elem->hostType() : Type::String());
  }
  return Type::Dynamic();
}

ImportFunc importStatePassthrough() {
  return [](ResourceData&, const Meta&) -> Error { return std::nullopt; };
}

std::shared_ptr<const Schema> elemOf(Schema s) { return std::make_shared<const Schema>(std::move(s)); }

std::shared_ptr<const Resource> blockOf(SchemaMap schema) {
  auto r = std::make_shared<Resource>();
  r->schema = std::move(schema);
  return r;
}

// The variable is read each time the returned function runs, not when it is built. A variable set
// to an empty text counts as unset and gives the fallback.
DefaultFunc envDefaultFunc(std::string variable, Value fallback) {
  return [variable = std::move(variable), fallback = std::move(fallback)]() {
    const char* v = std::getenv(variable.c_str());
    if (v && *v) return Value::string(v);
    return fallback;
  };
}

SchemaMap withImplicitId(const SchemaMap& schema) {
  SchemaMap out = schema;
  // A schema that declares its own "id" keeps it unchanged.
  if (!out.count("id")) {
    Schema id;
    id.type = ValueType::String;
    id.optional = true;
    id.computed = true;
    out.emplace("id", id);
  }
  return out;
}

// Takes the schema as given: an implicit id is part of the type only if withImplicitId added it
// before.
Type impliedType(const SchemaMap& schema) {
  std::map<std::string, Type> attrs;
  for (const auto& [name, s] : schema) attrs.emplace(name, s.hostType());
  return Type::Object(std::move(attrs));
}

int64_t hashString(const std::string& s) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
  // Going through uint32_t keeps the result between 0 and 4294967295, whatever the width of uLong.
  return static_cast<int64_t>(static_cast<uint32_t>(crc));
}

namespace {

// A stable text for hashing an element that has no hash function of its own.
void serializeForHash(const Value& v, std::string& out) {
  // Each value ends in ';' and containers are bracketed, so a list of "a" and true gives
  // "(a;1;);". Changing any of these marks changes the hashes, and with them the order of sets.
  switch (v.kind()) {
    case Value::Kind::Null: out += "~;"; break;
    case Value::Kind::Unknown: out += "?;"; break;
    case Value::Kind::Bool: out += v.asBool() ? "1;" : "0;"; break;
    case Value::Kind::Number: out += formatNumber(v.asNumber()) + ";"; break;
    case Value::Kind::String: out += v.asString() + ";"; break;
    case Value::Kind::List:
      out += "(";
      for (const auto& e : v.asList()) serializeForHash(e, out);
      out += ");";
      break;
    case Value::Kind::Map:
    case Value::Kind::Object:
      out += "{";
      for (const auto& [k, e] : v.asMap()) {
        out += k + ":";
        serializeForHash(e, out);
      }
      out += "};";
      break;
  }
}

}  // namespace

int64_t setElementHash(const Schema& s, const Value& element) {
  // The schema's own hash function takes precedence over the rest. A string is hashed as its bare
  // text, without the ';' that serializeForHash adds.
  if (s.set) return s.set(element);
  if (element.kind() == Value::Kind::String) return hashString(element.asString());
  // A copy, since members are erased from it below while the caller's element must keep them.
  Value forHash = element;
  if (s.elemResource && element.kind() == Value::Kind::Object) {
    // Computed-only members come from the service and must not change an element's identity.
    for (const auto& [name, sub] : s.elemResource->schema)
      if (sub.computed && !sub.optional) forHash.mutableFields().erase(name);
  }
  std::string text;
  serializeForHash(forHash, text);
  return hashString(text);
}

Value canonicalSet(const Schema& s, const Value& list) {
  // A list holding an unknown keeps its order and duplicates, because an element's hash may change
  // once the value is known.
  if (list.kind() != Value::Kind::List || list.containsUnknown()) return list;
  std::vector<std::pair<std::string, Value>> keyed;
  for (const auto& e : list.asList()) {
    // Keys are compared as decimal text, not as numbers: hash 10 sorts before hash 9. Of elements
    // with the same hash only the first is kept.
    std::string key = std::to_string(setElementHash(s, e));
    bool seen = std::any_of(keyed.begin(), keyed.end(), [&](const auto& p) { return p.first == key; });
    if (!seen) keyed.emplace_back(std::move(key), e);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Value::List out;
  out.reserve(keyed.size());
  for (auto& p : keyed) out.push_back(std::move(p.second));
  return Value::list(std::move(out));
}

namespace {

std::optional<std::string> conformElement(const Schema& parent, const Value& in, Value& out) {
  if (parent.elemResource) return conformObject(parent.elemResource->schema, in, out);
  if (parent.elem) return conformToSchema(*parent.elem, in, out);
  // With no element schema, the default type of Schema decides the conversion; hostType reports
  // String for this case.
  Schema str;
  return conformToSchema(str, in, out);
}

}  // namespace

// Converts in to the schema's type and writes out only on success, so after an error out still has
// its former value.
std::optional<std::string> conformToSchema(const Schema& s, const Value& in, Value& out) {
  // Null and unknown pass for every type; whether a required attribute is set is not checked here.
  if (in.isNull() || in.isUnknown()) {
    out = in;
    return std::nullopt;
  }
  switch (s.type) {
    case ValueType::Bool:
      if (in.kind() == Value::Kind::Bool) {
        out = in;
        return std::nullopt;
      }
      // Only these two exact spellings convert; "True" or "1" is an error.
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
      // Fractions are cut toward zero: 2.9 becomes 2 and -2.9 becomes -2.
      if (s.type == ValueType::Int && !n->isInt) n = Number::ofInt(static_cast<int64_t>(std::trunc(n->f)));
      out = Value::number(*n);
      return std::nullopt;
    }
    case ValueType::String:
      switch (in.kind()) {
        case Value::Kind::String: out = in; return std::nullopt;
        case Value::Kind::Number: out = Value::string(formatNumber(in.asNumber())); return std::nullopt;
        case Value::Kind::Bool: out = Value::string(in.asBool() ? "true" : "false"); return std::nullopt;
        default: return "expected a string";
      }
    case ValueType::List:
    case ValueType::Set: {
      if (in.kind() != Value::Kind::List) return "expected a list";
      Value::List items;
      for (const auto& e : in.asList()) {
        Value c;
        if (auto err = conformElement(s, e, c)) return err;
        items.push_back(std::move(c));
      }
      out = Value::list(std::move(items));
      // Runs after the elements are converted, so that hashes see the final values: in a set of
      // strings, true and "true" both become "true" and collapse into one.
      if (s.type == ValueType::Set) out = canonicalSet(s, out);
      return std::nullopt;
    }
    case ValueType::Map: {
      // An object is accepted too, but the result is a map either way.
      if (in.kind() != Value::Kind::Map && in.kind() != Value::Kind::Object) return "expected a map";
      Value::Fields entries;
      for (const auto& [k, e] : in.asMap()) {
        Value c;
        if (auto err = conformElement(s, e, c)) return err;
        entries.emplace(k, std::move(c));
      }
      out = Value::map(std::move(entries));
      return std::nullopt;
    }
  }
  return "unsupported type";
}

std::optional<std::string> conformObject(const SchemaMap& schema, const Value& in, Value& out) {
  if (in.isNull() || in.isUnknown()) {
    out = in;
    return std::nullopt;
  }
  if (in.kind() != Value::Kind::Object && in.kind() != Value::Kind::Map) return "expected an object";
  // Names are checked first because the loop below walks the schema and would pass over an extra
  // attribute silently.
  for (const auto& [k, e] : in.asMap())
    if (!schema.count(k)) return "unknown attribute \"" + k + "\"";
  Value::Fields attrs;
  for (const auto& [name, s] : schema) {
    Value c;
    // Each level puts its name in front, so a bad "at" inside "w" reads "w: at: expected a
    // string".
    if (auto err = conformToSchema(s, in.get(name), c)) return name + ": " + *err;
    attrs.emplace(name, std::move(c));
  }
  out = Value::object(std::move(attrs));
  return std::nullopt;
}

namespace {

Value finalizeValue(const Schema& s, const Value& v) {
  // No unknown may stay in the state: a block becomes an empty list, anything else null. A null
  // block becomes an empty list as well.
  if (v.isUnknown()) return s.isBlock() ? Value::list({}) : Value::null();
  if (v.isNull()) return s.isBlock() ? Value::list({}) : v;
  if (s.type == ValueType::String && s.stateFunc && v.kind() == Value::Kind::String) return Value::string(s.stateFunc(v));
  if (s.type == ValueType::List || s.type == ValueType::Set || s.type == ValueType::Map) {
    Value out = v;
    if (v.kind() == Value::Kind::List) {
      for (auto& e : out.mutableList()) {
        if (s.elemResource) e = finalizeState(s.elemResource->schema, e);
        else if (s.elem) e = finalizeValue(*s.elem, e);
        else if (e.isUnknown()) e = Value::null();
      }
    } else {
      // Map entries are finalized by elem alone; elemResource plays no part here.
      for (auto& [k, e] : out.mutableFields()) {
        if (s.elem) e = finalizeValue(*s.elem, e);
        else if (e.isUnknown()) e = Value::null();
      }
    }
    // Finalizing can change elements, through a stateFunc for example, and so their hashes; the
    // set is therefore ordered and deduplicated again.
    return s.type == ValueType::Set ? canonicalSet(s, out) : out;
  }
  return v;
}

}  // namespace

Value finalizeState(const SchemaMap& schema, const Value& object) {
  if (object.isNull()) return object;
  Value::Fields attrs;
  // The result has exactly the schema's attributes; others in object are dropped.
  for (const auto& [name, s] : schema) attrs.emplace(name, finalizeValue(s, object.get(name)));
  return Value::object(std::move(attrs));
}

}  // namespace plugin
