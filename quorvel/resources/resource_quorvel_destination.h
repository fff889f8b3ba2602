// The `quorvel_destination` resource: one data-export destination of a project's environment.
// The ID is "<project key>/<environment key>/<destination _id>"; `config` holds credentials.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugin/framework/schema.h"
#include "quorvel/config.h"

namespace quorvel {

plugin::Resource resourceDestination();

plugin::Error resourceDestinationCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceDestinationRead(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceDestinationUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceDestinationDelete(plugin::ResourceData& d, const plugin::Meta& meta);
std::pair<bool, plugin::Error> resourceDestinationExists(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceDestinationImport(plugin::ResourceData& d, const plugin::Meta& meta);

}  // namespace quorvel
