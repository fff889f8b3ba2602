// Schema: how provider code declares one attribute (type, presence, defaults, rules, nested
// elements). SchemaMap: the attributes of a resource or a nested block, by name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/framework/value.h"

namespace plugin {

struct Resource;

enum class ValueType { Bool, Int, Float, String, List, Set, Map };

struct ValidateResult {
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
};
// Checks a configured value; `path` is the dotted attribute path (tags.0, environments.0.key).
using ValidateFunc = std::function<ValidateResult(const Value& value, const std::string& path)>;
// Turns a configured value into the text kept in the state and compared during planning.
using StateFunc = std::function<std::string(const Value& value)>;
// Whether a state conversion holds for this object (the resource's, the configuration at plan),
// where it depends on another attribute; nullopt while that attribute is not yet known.
using StateFuncWhen = std::function<std::optional<bool>(const Value& object)>;
// Orders set elements (ascending decimal text). It only orders: elements that differ are kept
// apart even when their hashes are equal. It sees the element with null members as zero values.
using SetHashFunc = std::function<int64_t(const Value& element)>;
// Yields a default computed at plan time; null means no default.
using DefaultFunc = std::function<Value()>;

// Thread safety: read-only once declared and shared by every call; its functions (rules,
// defaults, conversions, hashes) run on many threads at once and must keep no state of their own.
struct Schema {
  ValueType type = ValueType::String;
  bool required = false;
  bool optional = false;
  bool computed = false;
  bool forceNew = false;
  bool sensitive = false;
  Value defaultValue;  // null: none
  DefaultFunc defaultFunc;
  std::string description;
  std::string deprecated;
  ValidateFunc validateFunc;
  StateFunc stateFunc;
  StateFuncWhen stateFuncWhen;  // empty: the conversion always holds
  SetHashFunc setHash;          // empty: the CRC-32 of the element's text
  // Limits apply only to a configured, non-empty list or set.
  int minItems = 0;
  int maxItems = 0;
  std::shared_ptr<const Schema> elem;            // element of a list, set or map of values
  std::shared_ptr<const Resource> elemResource;  // element of a list or set of nested blocks
  // Taken from the configuration only (ResourceData::getWriteOnly); the plan and the state hold
  // null. Managed resources only, never computed, never inside a set.
  bool writeOnly = false;
  // Top-level attributes that may not be configured together with this one.
  std::vector<std::string> conflictsWith;
  // Left out, null rather than the zero value: where the zero value means something of its own
  // (variation 0 is the first variation), and null what does not apply.
  bool nullWhenLeftOut = false;

  // True when the host sees this attribute as a nested block rather than an attribute.
  bool isBlock() const;
  // Set by the service alone: never in a configuration.
  bool computedOnly() const { return computed && !optional && !required; }
  Type hostType() const;
};

using SchemaMap = std::map<std::string, Schema>;

// Builders that read like the declarations they make.
std::shared_ptr<const Schema> elemOf(Schema s);
// An environment default: the variable's value when set and not empty, else `fallback`.
DefaultFunc envDefaultFunc(std::string variable, Value fallback = Value());

}  // namespace plugin
