/*
 * Builds, reads, edits, compares and prints dynamic values, and converts numbers to and from text.
 * Strings, lists and fields sit behind shared pointers, so copying a value is cheap; the mutable
 * helpers detach a shared container before handing out a reference. The kind decides which pointer
 * is set, and accessors test it before they dereference. There are two comparisons: equality,
 * which lets a set match a list, and a total order that puts kind first and is also used to line
 * up set elements for equality.
 */
#include "plugin/framework/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "gotext/shortest.h"

namespace plugin {

namespace {
// Accessors return references to these when the kind does not match or a name is absent, so the
// reference stays valid after the call.
const std::string kEmptyString;
const Value::List kEmptyList;
const Value::Fields kEmptyFields;
const Value kNull;
}  // namespace

Type Type::list(Type e) { return {Kind::List, std::make_shared<Type>(std::move(e)), nullptr}; }
Type Type::set(Type e) { return {Kind::Set, std::make_shared<Type>(std::move(e)), nullptr}; }
Type Type::map(Type e) { return {Kind::Map, std::make_shared<Type>(std::move(e)), nullptr}; }
Type Type::object(std::map<std::string, Type> a) {
  return {Kind::Object, nullptr, std::make_shared<std::map<std::string, Type>>(std::move(a))};
}

namespace {
// Recurses through element and attribute types: an object with one string attribute id gives
// ["object",{"id":"string"}]. List, Set and Map need elem and Object needs attrs, as the factories
// set them; both are dereferenced without a check.
nlohmann::json typeJson(const Type& t) {
  switch (t.kind) {
    case Type::Kind::Bool:
      return "bool";
    case Type::Kind::Number:
      return "number";
    case Type::Kind::String:
      return "string";
    case Type::Kind::Dynamic:
      return "dynamic";
    case Type::Kind::List:
      return nlohmann::json::array({"list", typeJson(*t.elem)});
    case Type::Kind::Set:
      return nlohmann::json::array({"set", typeJson(*t.elem)});
    case Type::Kind::Map:
      return nlohmann::json::array({"map", typeJson(*t.elem)});
    case Type::Kind::Object: {
      nlohmann::json attrs = nlohmann::json::object();
      for (const auto& [name, at] : *t.attrs) attrs[name] = typeJson(at);
      return nlohmann::json::array({"object", attrs});
    }
  }
  return "dynamic";
}
}  // namespace

std::string Type::json() const { return typeJson(*this).dump(); }

int64_t Number::asInt() const {
  if (isInt) return i;
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(f)) return 0;
  // 2^63 is exact as a double; anything at or beyond it does not fit.
  if (f >= 9223372036854775808.0) return INT64_MAX;
  // The lower bound is strict because -2^63 itself fits in 64 bits.
  if (f < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(f);
}

// Whole doubles become integers: 3.0 is stored as 3, while 3.5 stays a double. The 9.2e18 limit
// lies just under 2^63 (about 9.223e18), so the cast cannot overflow; larger whole numbers stay
// doubles.
Number Number::ofDouble(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18) return ofInt(static_cast<int64_t>(v));
  return {false, 0, v};
}

Value Value::unknown() {
  Value v;
  v.kind_ = Kind::Unknown;
  return v;
}
Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.b_ = b;
  return v;
}
Value Value::number(plugin::Number n) {
  Value v;
  v.kind_ = Kind::Number;
  v.n_ = n;
  return v;
}
// Kind and payload are set together, since the accessors dereference the pointer on the strength
// of the kind alone.
Value Value::string(std::string s) {
  Value v;
  v.kind_ = Kind::String;
  v.s_ = std::make_shared<std::string>(std::move(s));
  return v;
}
Value Value::list(List items) {
  Value v;
  v.kind_ = Kind::List;
  v.items_ = std::make_shared<List>(std::move(items));
  return v;
}
// Keeps the elements as given, duplicates and order included; order is set aside only when
// comparing.
Value Value::set(List items) {
  Value v = list(std::move(items));
  v.kind_ = Kind::Set;
  return v;
}
Value Value::map(Fields entries) {
  Value v;
  v.kind_ = Kind::Map;
  v.fields_ = std::make_shared<Fields>(std::move(entries));
  return v;
}
Value Value::object(Fields attrs) {
  Value v = map(std::move(attrs));
  v.kind_ = Kind::Object;
  return v;
}
Value Value::strings(const std::vector<std::string>& items) {
  List l;
  l.reserve(items.size());
  for (const auto& s : items) l.push_back(string(s));
  return list(std::move(l));
}

bool Value::containsUnknown() const {
  if (kind_ == Kind::Unknown) return true;
  if (items_)
    for (const auto& e : *items_)
      if (e.containsUnknown()) return true;
  if (fields_)
    for (const auto& [k, e] : *fields_)
      if (e.containsUnknown()) return true;
  return false;
}

const std::string& Value::asString() const& { return kind_ == Kind::String ? *s_ : kEmptyString; }
std::string Value::asString() && { return static_cast<const Value&>(*this).asString(); }
const Value::List& Value::asList() const& { return isListOrSet() ? *items_ : kEmptyList; }
Value::List Value::asList() && {
  if (!isListOrSet()) return {};
  // Sole ownership allows the elements to be moved out. If another value shares them, moving would
  // empty that one too, so they are copied.
  if (items_.use_count() == 1) return std::move(*items_);
  return *items_;
}
const Value::Fields& Value::asMap() const& {
  return (kind_ == Kind::Map || kind_ == Kind::Object) ? *fields_ : kEmptyFields;
}
Value::Fields Value::asMap() && { return static_cast<const Value&>(*this).asMap(); }
// A missing name, or a value that is no map or object, gives null, and get on null gives null
// again, so lookups can be chained without checks.
const Value& Value::get(const std::string& name) const& {
  const auto& f = asMap();
  auto it = f.find(name);
  return it == f.end() ? kNull : it->second;
}
Value Value::get(const std::string& name) && { return static_cast<const Value&>(*this).get(name); }
// An element that is not a string becomes an empty string, so positions and length match the list.
std::vector<std::string> Value::asStrings() const {
  std::vector<std::string> out;
  for (const auto& e : asList()) out.push_back(e.asString());
  return out;
}

// Replaces an existing entry. On a value that is neither map nor object, the old content is
// discarded and an object started.
void Value::setField(const std::string& name, Value v) { mutableFields()[name] = std::move(v); }

// A set stays a set; a value of another kind is replaced by an empty list. Finish writing through
// the reference before copying the value: a copy made meanwhile shares the container and would see
// later writes.
Value::List& Value::mutableList() {
  if (!isListOrSet()) *this = list({});
  // Copies only this level. Nested elements still share their contents and detach when they are
  // written to themselves.
  if (items_.use_count() > 1) items_ = std::make_shared<List>(*items_);
  return *items_;
}
Value::Fields& Value::mutableFields() {
  if (kind_ != Kind::Map && kind_ != Kind::Object) *this = object({});
  if (fields_.use_count() > 1) fields_ = std::make_shared<Fields>(*fields_);
  return *fields_;
}

namespace {

// Elements sorted by the total order, so sets compare without regard to order.
std::vector<const Value*> sortedElements(const Value::List& items) {
  // Pointers avoid copying the elements, and are valid only while items is alive and unchanged.
  std::vector<const Value*> out;
  out.reserve(items.size());
  for (const auto& e : items) out.push_back(&e);
  std::sort(out.begin(), out.end(), [](const Value* a, const Value* b) { return compareValues(*a, *b) < 0; });
  return out;
}

// Duplicates count: 1,1,2 and 1,2,2 have equal sizes but differ at the second sorted position.
bool sameElementsAnyOrder(const Value::List& a, const Value::List& b) {
  if (a.size() != b.size()) return false;
  auto sa = sortedElements(a), sb = sortedElements(b);
  for (size_t i = 0; i < sa.size(); ++i)
    if (!(*sa[i] == *sb[i])) return false;
  return true;
}

template <typename T>
int cmp(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

// Different kinds are ordered by their place in the Kind enum, so a list and a set with the same
// elements are unequal here although == calls them equal.
int compareValues(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return cmp(a.kind(), b.kind());
  switch (a.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Unknown:
      return 0;
    case Value::Kind::Bool:
      return cmp(a.asBool(), b.asBool());
    case Value::Kind::Number: {
      Number x = a.asNumber(), y = b.asNumber();
      if (x == y) return 0;
      // Two integers are compared exactly; as doubles, 9007199254740992 and 9007199254740993 would
      // tie.
      if (x.isInt && y.isInt) return cmp(x.i, y.i);
      return cmp(x.asDouble(), y.asDouble());
    }
    case Value::Kind::String: {
      int c = a.asString().compare(b.asString());
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case Value::Kind::List:
    case Value::Kind::Set: {
      const auto& x = a.asList();
      const auto& y = b.asList();
      // Size decides before content: [9] sorts ahead of [1, 2].
      if (x.size() != y.size()) return cmp(x.size(), y.size());
      if (a.kind() == Value::Kind::Set) {
        auto sx = sortedElements(x), sy = sortedElements(y);
        for (size_t i = 0; i < sx.size(); ++i)
          if (int c = compareValues(*sx[i], *sy[i])) return c;
        return 0;
      }
      for (size_t i = 0; i < x.size(); ++i)
        if (int c = compareValues(x[i], y[i])) return c;
      return 0;
    }
    case Value::Kind::Map:
    case Value::Kind::Object: {
      const auto& x = a.asMap();
      const auto& y = b.asMap();
      auto i = x.begin();
      auto j = y.begin();
      // Both maps iterate in key order, and the first differing key or value decides. If one runs
      // out first it is the smaller: {a: 1} comes before {a: 1, b: 2}.
      for (; i != x.end() && j != y.end(); ++i, ++j) {
        if (int c = i->first.compare(j->first)) return c < 0 ? -1 : 1;
        if (int c = compareValues(i->second, j->second)) return c;
      }
      return i == x.end() ? (j == y.end() ? 0 : -1) : 1;
    }
  }
  return 0;
}

bool Value::operator==(const Value& o) const {
  // Has to precede the kind test, which would call a set and a list unequal. The set 2,1 equals
  // the list 1,2, while two lists still compare in order below. Copies that share one container
  // match by pointer without a walk.
  if ((kind_ == Kind::Set && o.isListOrSet()) || (o.kind_ == Kind::Set && isListOrSet()))
    return items_ == o.items_ || sameElementsAnyOrder(*items_, *o.items_);
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::Null:
    case Kind::Unknown:
      return true;
    case Kind::Bool:
      return b_ == o.b_;
    case Kind::Number:
      return n_ == o.n_;
    case Kind::String:
      return *s_ == *o.s_;
    case Kind::List:
    case Kind::Set:
      return items_ == o.items_ || *items_ == *o.items_;
    case Kind::Map:
    case Kind::Object:
      return fields_ == o.fields_ || *fields_ == *o.fields_;
  }
  return false;
}

std::string Value::debugString() const {
  switch (kind_) {
    case Kind::Null:
      return "null";
    case Kind::Unknown:
      return "(unknown)";
    case Kind::Bool:
      return b_ ? "true" : "false";
    case Kind::Number:
      return formatNumber(n_);
    case Kind::String:
      // The JSON dump adds quotes and escapes; the replace handler substitutes invalid UTF-8,
      // where the default would throw.
      return nlohmann::json(*s_).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case Kind::List:
    case Kind::Set: {
      std::string out = kind_ == Kind::Set ? "set[" : "[";
      for (size_t i = 0; i < items_->size(); ++i) out += (i ? ", " : "") + (*items_)[i].debugString();
      return out + "]";
    }
    case Kind::Map:
    case Kind::Object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [k, v] : *fields_) {
        out += (first ? "" : ", ") + k + ": " + v.debugString();
        first = false;
      }
      return out + "}";
    }
  }
  return "?";
}

Value zeroValue(const Type& t) {
  switch (t.kind) {
    case Type::Kind::Bool:
      return Value::boolean(false);
    case Type::Kind::Number:
      return Value::integer(0);
    case Type::Kind::String:
      return Value::string("");
    case Type::Kind::List:
      return Value::list({});
    case Type::Kind::Set:
      return Value::set({});
    case Type::Kind::Map:
      return Value::map({});
    // These types get null as their zero, not an object with zeroed attributes.
    case Type::Kind::Object:
    case Type::Kind::Dynamic:
      return Value::null();
  }
  return Value::null();
}

// The switch follows the type, not the value's own kind. Accessors give zero or empty on a
// mismatch, so the string "x" checked against Number counts as zero.
bool isZeroOrNull(const Value& v, const Type& t) {
  if (v.isNull()) return true;
  if (v.isUnknown()) return false;
  switch (t.kind) {
    case Type::Kind::Bool:
      return !v.asBool();
    case Type::Kind::Number:
      return v.asDouble() == 0;
    case Type::Kind::String:
      return v.asString().empty();
    case Type::Kind::List:
    case Type::Kind::Set:
      return v.asList().empty();
    case Type::Kind::Map:
      return v.asMap().empty();
    // For an object or dynamic type only null counts, even if all attributes inside are null.
    default:
      return false;
  }
}

std::string formatNumber(const Number& n) {
  if (n.isInt) return std::to_string(n.i);
  if (!std::isfinite(n.f) || n.f != std::trunc(n.f)) return gotext::shortestPlain(n.f);
  // Whole numbers past 64 bits keep every digit, as the host's text had them (2^64 stays
  // 18446744073709551616 rather than its shortest digits padded with zeros).
  char buf[400];
  // The largest double has 309 digits before the point, so 400 bytes hold any result with its
  // sign.
  auto res = std::to_chars(buf, buf + sizeof buf, n.f, std::chars_format::fixed, 0);
  return std::string(buf, res.ptr);
}

// Tries an exact integer first, then a double, and each must use up the whole text: "12abc" gives
// nullopt. "1e3" stops the integer parse after the 1, then reads as 1000 and ofDouble makes it an
// integer again. 18446744073709551616 overflows 64 bits and stays a double.
std::optional<Number> parseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t i = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), i);
  if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return Number::ofInt(i);
  double d = 0;
  auto rd = std::from_chars(text.data(), text.data() + text.size(), d);
  if (rd.ec == std::errc() && rd.ptr == text.data() + text.size()) return Number::ofDouble(d);
  return std::nullopt;
}

}  // namespace plugin
