// The provider definition: its three configuration attributes with their environment defaults,
// the resource, data-source and ephemeral-resource registries, the functions and the configure hook.
#pragma once

#include "plugin/framework/provider.h"

namespace quorvel {

plugin::Provider Provider();

}  // namespace quorvel
