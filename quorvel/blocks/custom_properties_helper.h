// A feature flag's `custom_properties`: a set of named value lists, identified by the property key
// alone, and its conversion to and from the flag's wire map (property key -> CustomProperty).
#pragma once

#include <string>
#include <vector>

#include "api-client/records.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

plugin::Schema customPropertiesSchema();
// The framework string hash of the element's key: name and values do not change its identity.
int64_t customPropertyHash(const plugin::Value& element);

struct CustomPropertyParts {
  std::string key;
  std::string name;
  std::vector<std::string> values;  // sorted ascending, byte by byte
};
CustomPropertyParts customPropertyFromResourceData(const plugin::Value& element);
// Always a present map (an empty one encodes as {}); a later element with the same key wins.
qvapi::Map<qvapi::CustomProperty> customPropertiesFromResourceData(const plugin::ResourceData& d);
plugin::Value customPropertiesToResourceData(const qvapi::Map<qvapi::CustomProperty>& properties);

}  // namespace quorvel
