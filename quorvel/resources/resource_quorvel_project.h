// The `quorvel_project` resource: a project's key, name, tags and (deprecated) the settings of its
// environments. The ID is the project key; it is set only once the service holds the project.
#pragma once

#include <string>
#include <utility>

#include "plugin/framework/lifecycle.h"
#include "plugin/framework/resource.h"
#include "quorvel/config.h"

namespace quorvel {

plugin::Resource resourceProject();

// The read itself; without `showEnvironments` the nested list is left empty, otherwise it shows
// the environments it names, or every one of the project when it names none.
plugin::Error projectRead(plugin::ResourceData& d, const plugin::Meta& meta, bool showEnvironments);

// Whether the project is on the service; `keep` takes the fetched reply for its read.
std::pair<bool, plugin::Error> projectExists(const std::string& projectKey, const Client& c,
                                             plugin::ResourceData* keep = nullptr);

}  // namespace quorvel
