// The `quorvel_destination` resource: one data-export destination of a project's environment.
// The ID is "<project key>/<environment key>/<destination _id>"; `config` holds credentials.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugin/framework/resource.h"
#include "quorvel/config.h"

namespace quorvel {

plugin::Resource resourceDestination();

}  // namespace quorvel
