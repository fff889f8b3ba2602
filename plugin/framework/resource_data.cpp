/*
 * Gives lifecycle functions their view of one object: a dotted key is walked through the schema
 * and the value in step, and the raw value found is zero-filled on the way out. Writes replace a
 * whole top-level attribute in `current_`, which starts as the plan, and note its name in
 * `written_`. `state` returns all of `current_`, while `stateFromPrior` lays only the noted names
 * over the prior state. Both depend on an ID being present and give null without one.
 */
#include "plugin/framework/resource_data.h"

#include <cstdlib>

#include "plugin/framework/normalize.h"

namespace plugin {

std::vector<std::string> splitPath(const std::string& key) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = key.find('.', start);
    parts.push_back(key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

namespace {

bool isIndex(const std::string& s);

}  // namespace

// The first part is a name even when it is all digits: "0.1" becomes the attribute "0", then [1].
AttributePath attributePath(const std::string& key) {
  AttributePath path;
  bool first = true;
  for (const auto& part : splitPath(key)) {
    if (!first && isIndex(part))
      path.push_back(PathStep::at(std::strtoll(part.c_str(), nullptr, 10)));
    else
      path.push_back(PathStep::attr(part));
    first = false;
  }
  return path;
}

namespace {

bool isIndex(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

Value zeroFill(const Schema& s, const Value& v) { return normalized(Form::Read, s, v); }
Value zeroFillObject(const SchemaMap& schema, const Value& v) { return normalizedObject(Form::Read, schema, v); }

}  // namespace

// `current_` copies the member `planned_`, not the moved-from parameter, so `planned_` must stay
// declared before it.
ResourceData::ResourceData(const SchemaMap* schema, Value prior, Value planned)
    : schema_(schema), prior_(std::move(prior)), planned_(std::move(planned)), current_(planned_) {
  // A null plan becomes an empty object, so later writes have fields to set.
  if (current_.isNull()) current_ = Value::object({});
}

// Exactly one of `map` and `s` takes the next part: `map` when a name is due, `s` when an index or
// map key is. For "environments.0.key" the name sets `s`, "0" moves to the block's `map`, and
// "key" is found there.
const Schema* ResourceData::schemaAt(const std::string& key) const {
  auto parts = splitPath(key);
  const SchemaMap* map = schema_;
  const Schema* s = nullptr;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (map) {
      auto it = map->find(parts[i]);
      if (it == map->end()) return nullptr;
      s = &it->second;
      map = nullptr;
      continue;
    }
    if (!s) return nullptr;
    // Map keys are free text, so digits are accepted here without being an index.
    if (s->type == ValueType::Map) {
      if (!s->elem) return nullptr;
      s = s->elem.get();
      continue;
    }
    if (!isIndex(parts[i])) return nullptr;
    if (s->elemResource) {
      map = &s->elemResource->schema;
      // This is the list's own schema, not the element's; `readAs` tells the two apart by the
      // trailing index.
      if (i + 1 == parts.size()) return s;  // a whole element; callers handle it
    } else if (s->elem) {
      s = s->elem.get();
    } else {
      return nullptr;
    }
  }
  return map ? nullptr : s;
}

// An index past the end, a name where an index is due, or a path going on below a scalar all give
// null rather than an error.
Value ResourceData::lookup(const Value& root, const std::string& key) const {
  auto parts = splitPath(key);
  const Value* v = &root;
  Value holder;
  for (const auto& p : parts) {
    if (v->isListOrSet()) {
      if (!isIndex(p)) return Value::null();
      size_t idx = std::strtoul(p.c_str(), nullptr, 10);
      if (idx >= v->asList().size()) return Value::null();
      holder = v->asList()[idx];
    } else if (v->kind() == Value::Kind::Object || v->kind() == Value::Kind::Map) {
      holder = v->get(p);
    } else {
      return Value::null();
    }
    v = &holder;
  }
  return *v;
}

namespace {

// The zero-filled reading of `raw` at `key`, where `key` may end at a nested block element.
Value readAs(const Schema* s, const std::string& key, const Value& raw) {
  auto parts = splitPath(key);
  if (s->elemResource && parts.size() > 1 && isIndex(parts.back())) return zeroFillObject(s->elemResource->schema, raw);
  return zeroFill(*s, raw);
}

}  // namespace

Value ResourceData::get(const std::string& key) const {
  const Schema* s = schemaAt(key);
  if (!s) return Value::null();
  return readAs(s, key, lookup(current_, key));
}

std::pair<Value, bool> ResourceData::getOk(const std::string& key) const {
  const Schema* s = schemaAt(key);
  if (!s) return {Value::null(), false};
  Value raw = lookup(current_, key);
  Value v = readAs(s, key, raw);
  // Null is tested on the raw value because zero-filling hides it. An explicit false, 0 or "" also
  // counts as not set.
  bool set = !raw.isNull() && !raw.containsUnknown() && !isZeroOrNull(v, s->hostType());
  return {v, set};
}

bool ResourceData::hasChange(const std::string& key) const {
  auto [o, n] = getChange(key);
  return o != n;
}

// The new side is `planned_`, so a `set` made during the call does not alter the answer. Both
// sides are zero-filled, so an optional string going from null to "" is no change.
std::pair<Value, Value> ResourceData::getChange(const std::string& key) const {
  const Schema* s = schemaAt(key);
  if (!s) return {Value::null(), Value::null()};
  return {readAs(s, key, lookup(prior_, key)), readAs(s, key, lookup(planned_, key))};
}

// The whole key is looked up among the top-level names, so a nested path such as "items.0.k" is
// refused. On failure `current_` and `written_` stay as they were.
Error ResourceData::set(const std::string& key, const Value& value) {
  Error err;
  Value conformed;
  auto it = schema_->find(key);
  if (it == schema_->end())
    err = "Invalid address to set: \"" + key + "\"";
  else if (auto bad = normalize(Form::Conform, it->second, value, conformed))
    err = key + ": " + *bad;
  if (err) {
    addError("Cannot set " + quote(key) + " in the state", *err, attributePath(key));
    return err;
  }
  current_.setField(key, std::move(conformed));
  written_.insert(key);
  return std::nullopt;
}

void ResourceData::addError(std::string summary, std::string detail, std::optional<AttributePath> path) {
  diags_.push_back({Diagnostic::Severity::Error, std::move(summary), std::move(detail), std::move(path)});
}

void ResourceData::addWarning(std::string summary, std::string detail, std::optional<AttributePath> path) {
  diags_.push_back({Diagnostic::Severity::Warning, std::move(summary), std::move(detail), std::move(path)});
}

// An ID not yet known reads as empty, so `state` is null until `setId` runs.
std::string ResourceData::id() const { return current_.get("id").isKnown() ? current_.get("id").asString() : ""; }

// Setting "" makes both `state` and `stateFromPrior` return null.
void ResourceData::setId(const std::string& id) {
  current_.setField("id", Value::string(id));
  written_.insert("id");
}

Value ResourceData::state() const {
  if (id().empty()) return Value::null();
  return normalizedObject(Form::State, *schema_, current_);
}

// With prior ttl 1 and name "old", planned ttl 2 and name "new", and only ttl set, this gives ttl
// 2 and "old". With a null prior, the result is null unless the function set an ID.
Value ResourceData::stateFromPrior() const {
  Value merged = prior_.isNull() ? Value::object({}) : prior_;
  for (const auto& key : written_) merged.setField(key, current_.get(key));
  if (merged.get("id").asString().empty()) return Value::null();
  return normalizedObject(Form::State, *schema_, merged);
}

}  // namespace plugin
