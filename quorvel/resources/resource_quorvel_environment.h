// The `quorvel_environment` resource: one environment of a project with its settings and the keys
// the service generates. The ID is "<project key>/<environment key>".
#pragma once

#include <string>
#include <utility>

#include "plugin/framework/lifecycle.h"
#include "plugin/framework/resource.h"
#include "quorvel/config.h"

namespace quorvel {

plugin::Resource resourceEnvironment();

plugin::Error resourceEnvironmentRead(plugin::ResourceData& d, const plugin::Meta& meta);

std::pair<bool, plugin::Error> environmentExists(const std::string& projectKey, const std::string& key, const Client& c,
                                                 plugin::ResourceData* keep = nullptr);

}  // namespace quorvel
