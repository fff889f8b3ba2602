/*
 * Declares the custom_properties set, refuses repeated keys, and converts the set to and from the
 * wire map. The key alone identifies an element: it feeds the set hash, the duplicate check and
 * the map key. Going out, each element is first unpacked into CustomPropertyParts, which sorts its
 * values, and then stored under its key. Coming back, the values keep the order the service gave
 * them.
 */
#include "quorvel/blocks/custom_properties_helper.h"

#include <algorithm>
#include <set>

#include "api-client/gofmt.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/set_hash.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

namespace {

// The key is a property's identity and the key of the wire map: two blocks with one key would
// silently become one property, so the configuration is refused instead.
plugin::ValidateResult validateUniqueKeys(const Value& set, const std::string& path) {
  plugin::ValidateResult r;
  std::set<std::string> seen;
  // Every repeat after the first occurrence adds its own error, so a key declared three times
  // gives two. The check sits on the whole set because a rule on "key" would see one block at a
  // time.
  for (const auto& element : set.asList()) {
    const Value& key = element.get("key");
    if (key.kind() != Value::Kind::String) continue;  // not known yet
    if (!seen.insert(key.asString()).second)
      r.errors.push_back(qvapi::Sprintf("%s: custom property key %q is declared more than once", path, key.asString()));
  }
  return r;
}

}  // namespace

plugin::Schema customPropertiesSchema() {
  Schema values{.type = ValueType::List,
                .required = true,
                .description =
                    "The property's values, 1 to 64 bytes each, at most 64. Sent sorted; list them in "
                    "ascending order to keep plans quiet",
                .maxItems = 64};
  // This rule checks each string by itself, while maxItems above limits how many there are; an
  // error can therefore name one value, such as custom_properties.0.value.1.
  values.elem = plugin::elemOf(Schema{.type = ValueType::String, .validateFunc = plugin::lengthRule(1, 64)});
  plugin::SchemaMap element = {
      {"key", Schema{.type = ValueType::String,
                     .required = true,
                     .description = "The property key, 1 to 64 bytes; unique within the flag",
                     .validateFunc = plugin::lengthRule(1, 64)}},
      {"name", Schema{.type = ValueType::String,
                      .required = true,
                      .description = "The property's display name, 1 to 64 bytes",
                      .validateFunc = plugin::lengthRule(1, 64)}},
      {"value", values},
  };
  // The hash and the uniqueness check belong together: blocks that share a key hash alike even
  // when their names or values differ.
  return Schema{.type = ValueType::Set,
                .optional = true,
                .description =
                    "Custom properties of the flag, kept by the service for integrations; at most 64, "
                    "each with its own key",
                .validateFunc = validateUniqueKeys,
                .setHash = customPropertyHash,
                .maxItems = 64,
                .elemResource = plugin::blockOf(std::move(element))};
}

int64_t customPropertyHash(const Value& element) { return plugin::hashString(element.get("key").asString()); }

CustomPropertyParts customPropertyFromResourceData(const Value& element) {
  CustomPropertyParts p{element.get("key").asString(), element.get("name").asString(),
                        element.get("value").asStrings()};
  // The comparison is by byte, so upper case sorts before lower case: "b", "a", "B" becomes "B",
  // "a", "b". Repeated values are kept.
  std::sort(p.values.begin(), p.values.end());
  return p;
}

qvapi::Map<qvapi::CustomProperty> customPropertiesFromResourceData(const plugin::ResourceData& d) {
  qvapi::Map<qvapi::CustomProperty> out;
  const Value set = d.get("custom_properties");
  for (const auto& element : set.asList()) {
    CustomPropertyParts p = customPropertyFromResourceData(element);
    // The key is stored only as the map key, not inside the record. The values can be moved out
    // because p is this iteration's own copy.
    out[p.key] = qvapi::CustomProperty{p.name, std::move(p.values)};
  }
  return out;
}

// The result is a list value although the schema declares a set, and its elements follow the map's
// iteration order. Values are not sorted here, so a reply's own order stays visible.
Value customPropertiesToResourceData(const qvapi::Map<qvapi::CustomProperty>& properties) {
  Value::List out;
  for (const auto& [key, p] : properties) {
    out.push_back(Value::object(
        {{"key", Value::string(key)}, {"name", Value::string(p.Name)}, {"value", Value::strings(p.Value)}}));
  }
  return Value::list(std::move(out));
}

}  // namespace quorvel
