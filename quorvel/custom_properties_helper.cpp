/*
 * Describes a flag's custom properties as a set of blocks and converts them to and from the map
 * the service uses. The property key ties the two forms together: it is the only input to the
 * set's hash and the key of the map. Values are sorted on the way to the service, while the way
 * back keeps the order received.
 */
#include "quorvel/custom_properties_helper.h"

#include <algorithm>

#include "quorvel/validation_helper.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

plugin::Schema customPropertiesSchema() {
  Schema values{.type = ValueType::List,
                .required = true,
                .description = "The property's values, 1 to 64 bytes each, at most 64. Sent sorted; list them in "
                               "ascending order to keep plans quiet",
                .maxItems = 64};
  // This limit applies to each single value; the number of values is capped by maxItems above.
  values.elem = plugin::elemOf(Schema{.type = ValueType::String, .validateFunc = lengthRule(1, 64)});
  plugin::SchemaMap element = {
      {"key", Schema{.type = ValueType::String,
                     .required = true,
                     .description = "The property key, 1 to 64 bytes; unique within the flag",
                     .validateFunc = lengthRule(1, 64)}},
      {"name", Schema{.type = ValueType::String,
                      .required = true,
                      .description = "The property's display name, 1 to 64 bytes",
                      .validateFunc = lengthRule(1, 64)}},
      {"value", values},
  };
  return Schema{.type = ValueType::Set,
                .optional = true,
                .description = "Custom properties of the flag, kept by the service for integrations; at most 64",
                .set = customPropertyHash,
                .maxItems = 64,
                .elemResource = plugin::blockOf(std::move(element))};
}

// Name and values are left out of the hash, so editing them does not change the hash of the block,
// and two blocks with the same key hash alike.
int64_t customPropertyHash(const Value& element) { return plugin::hashString(element.get("key").asString()); }

CustomPropertyParts customPropertyFromResourceData(const Value& element) {
  CustomPropertyParts p{element.get("key").asString(), element.get("name").asString(),
                        element.get("value").asStrings()};
  // Configured values "b", "a" are sent as "a", "b".
  std::sort(p.values.begin(), p.values.end());
  return p;
}

qvapi::Map<qvapi::CustomProperty> customPropertiesFromResourceData(const plugin::ResourceData& d) {
  qvapi::Map<qvapi::CustomProperty> out;
  const Value set = d.get("custom_properties");
  for (const auto& element : set.asList()) {
    CustomPropertyParts p = customPropertyFromResourceData(element);
    // Assigning by key means that of two blocks with the same key, the one visited later replaces
    // the earlier.
    out[p.key] = qvapi::CustomProperty{p.name, std::move(p.values)};
  }
  return out;
}

Value customPropertiesToResourceData(const qvapi::Map<qvapi::CustomProperty>& properties) {
  Value::List out;
  for (const auto& [key, p] : properties) {
    out.push_back(Value::object(
        {{"key", Value::string(key)}, {"name", Value::string(p.Name)}, {"value", Value::strings(p.Value)}}));
  }
  return Value::list(std::move(out));
}

}  // namespace quorvel
