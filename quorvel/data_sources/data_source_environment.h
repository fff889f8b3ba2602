// The `quorvel_environment` data source: an environment looked up by project key and environment
// key, with the attributes the environment resource reads (its SDK keys are sensitive).
#pragma once

#include "plugin/framework/schema.h"

namespace quorvel {

plugin::Resource dataSourceEnvironment();

}  // namespace quorvel
