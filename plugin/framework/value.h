// Value: a dynamically typed configuration value as the host sees it (null, unknown,
// bool, number, string, list, set, map, object). Type: the host's type of a value.
// Accessors called on a temporary return copies, so `for (auto& e : d.get("x").asList())` is safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plugin {

// The host's type system: primitives, collections and objects.
struct Type {
  enum class Kind : uint8_t { Bool, Number, String, Dynamic, List, Set, Map, Object };
  Kind kind = Kind::Dynamic;
  std::shared_ptr<const Type> elem;                          // List, Set, Map
  std::shared_ptr<const std::map<std::string, Type>> attrs;  // Object

  static Type boolean() { return {Kind::Bool, nullptr, nullptr}; }
  static Type number() { return {Kind::Number, nullptr, nullptr}; }
  static Type string() { return {Kind::String, nullptr, nullptr}; }
  static Type dynamic() { return {Kind::Dynamic, nullptr, nullptr}; }
  static Type list(Type e);
  static Type set(Type e);
  static Type map(Type e);
  static Type object(std::map<std::string, Type> a);

  // The type JSON the host expects in a schema, e.g. ["list","string"].
  std::string json() const;
};

// A number: an exact 64-bit integer when possible, otherwise a double.
struct Number {
  bool isInt = true;
  int64_t i = 0;
  double f = 0;
  static Number ofInt(int64_t v) { return {true, v, static_cast<double>(v)}; }
  static Number ofDouble(double v);
  double asDouble() const { return isInt ? static_cast<double>(i) : f; }
  // Fractions truncate; values beyond the 64-bit range saturate (NaN reads as 0).
  int64_t asInt() const;
  bool operator==(const Number& o) const { return asDouble() == o.asDouble() && (!isInt || !o.isInt || i == o.i); }
};

// Thread safety: a value type. Copies share their contents, copied on the first write, so threads
// may read and copy one Value at once; only its one owner may call the mutating helpers.
class Value {
 public:
  enum class Kind : uint8_t { Null, Unknown, Bool, Number, String, List, Set, Map, Object };
  using List = std::vector<Value>;
  using Fields = std::map<std::string, Value>;

  Value() = default;  // null
  static Value null() { return Value(); }
  static Value unknown();
  static Value boolean(bool b);
  static Value number(Number n);
  static Value integer(int64_t i) { return number(Number::ofInt(i)); }
  static Value floating(double f) { return number(Number::ofDouble(f)); }
  static Value string(std::string s);
  static Value list(List items);
  // A set compares equal to any list or set with the same elements in any order.
  static Value set(List items);
  static Value map(Fields entries);
  static Value object(Fields attrs);

  // Conveniences for provider code.
  static Value strings(const std::vector<std::string>& items);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isUnknown() const { return kind_ == Kind::Unknown; }
  bool isKnown() const { return kind_ != Kind::Unknown; }
  bool isListOrSet() const { return kind_ == Kind::List || kind_ == Kind::Set; }
  // True when this value or anything inside it is unknown.
  bool containsUnknown() const;

  bool asBool() const { return kind_ == Kind::Bool && b_; }
  plugin::Number asNumber() const { return kind_ == Kind::Number ? n_ : plugin::Number{}; }
  int64_t asInt() const { return kind_ == Kind::Number ? n_.asInt() : 0; }
  double asDouble() const { return kind_ == Kind::Number ? n_.asDouble() : 0; }
  // References into a value that outlives the call; copies from a temporary.
  const std::string& asString() const&;
  std::string asString() &&;
  const List& asList() const&;  // elements of a list or a set
  List asList() &&;
  const Fields& asMap() const&;  // map entries or object attributes
  Fields asMap() &&;
  // Attribute of an object (or entry of a map); null when absent.
  const Value& get(const std::string& name) const&;
  Value get(const std::string& name) &&;
  std::vector<std::string> asStrings() const;

  // Mutating helpers for objects and lists under construction.
  void setField(const std::string& name, Value v);
  List& mutableList();
  Fields& mutableFields();

  bool operator==(const Value& o) const;
  bool operator!=(const Value& o) const { return !(*this == o); }

  // A short human-readable form for logs and tests (never holds secrets by itself).
  std::string debugString() const;

 private:
  Kind kind_ = Kind::Null;
  bool b_ = false;
  plugin::Number n_;
  std::shared_ptr<std::string> s_;
  std::shared_ptr<List> items_;
  std::shared_ptr<Fields> fields_;
};

// The zero value of a type as the plan and resource data see it (false, 0, "", empty collections).
Value zeroValue(const Type& t);
// True for null and for the zero value of the type.
bool isZeroOrNull(const Value& v, const Type& t);
// A total order over values (kind first, then content; sets by their sorted elements), for
// ordering set elements deterministically. Zero means equal.
int compareValues(const Value& a, const Value& b);
struct ValueLess {
  bool operator()(const Value& a, const Value& b) const { return compareValues(a, b) < 0; }
};

// The decimal text of a number, never an exponent (as the host converts a number to a string):
// a fraction in the shortest digits that read back the same, a whole number in all its digits.
std::string formatNumber(const Number& n);
// Parses a decimal number text (as carried by the host for huge numbers).
std::optional<Number> parseNumber(const std::string& text);

}  // namespace plugin
