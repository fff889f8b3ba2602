// The shared `tags` attribute and the conversion of set attributes to lists of texts in the
// set's listing order (the order every list sent to the service follows).
#pragma once

#include <string>
#include <vector>

#include "plugin/framework/resource_data.h"

namespace quorvel {

plugin::Schema tagsSchema();
std::vector<std::string> stringsFromResourceData(const plugin::ResourceData& d, const std::string& key);
std::vector<std::string> stringsFromSchemaSet(const plugin::Value& set);

}  // namespace quorvel
