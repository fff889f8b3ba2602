// The `quorvel_environment` ephemeral resource: an environment's SDK keys for one run only, to hand
// to a secret store or a write-only attribute without storing them in any plan or state.
#pragma once

#include "plugin/framework/ephemeral.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

plugin::EphemeralResource ephemeralEnvironment();

}  // namespace quorvel
