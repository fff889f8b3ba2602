// Provider: the whole provider as provider code declares it: its own attributes, its resource types,
// data sources, ephemeral resources and functions by name, the configure hook and the stop hook.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/ephemeral.h"
#include "plugin/framework/function.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/resource.h"

namespace plugin {

// The host's Stop: end requests in flight and retry waits soon. Meta is empty before configure.
using StopFunc = std::function<void(const Meta& meta)>;

// Thread safety: read-only once ProviderServer holds it; its hooks run on many threads at once
// (configureFunc before the others, stopFunc beside them).
struct Provider {
  SchemaMap schema;
  std::map<std::string, Resource> resourcesMap;
  std::map<std::string, Resource> dataSourcesMap;
  std::map<std::string, EphemeralResource> ephemeralResourcesMap;
  std::map<std::string, Function> functions;  // by name, without the provider:: prefix
  ConfigureFunc configureFunc;
  StopFunc stopFunc;
};

}  // namespace plugin
