// Provider: the whole provider as provider code declares it: its own attributes, its resource
// types and data sources by name, and the configure hook that builds the session.
#pragma once

#include <map>
#include <string>

#include "plugin/attribute_schema.h"
#include "plugin/lifecycle.h"
#include "plugin/resource.h"

namespace plugin {

struct Provider {
  SchemaMap schema;
  std::map<std::string, Resource> resourcesMap;
  std::map<std::string, Resource> dataSourcesMap;
  ConfigureFunc configureFunc;
};

}  // namespace plugin
