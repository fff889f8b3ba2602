// The provider definition: its three configuration attributes with their environment defaults,
// the resource and data-source registries and the configure hook.
#pragma once

#include "plugin/schema.h"

namespace quorvel {

plugin::Provider Provider();

}  // namespace quorvel
