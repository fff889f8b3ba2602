// The `prerequisites` block: other flags of the project and the variation each must serve.
// Sent only; the service's prerequisites are never read back into the state.
#pragma once

#include <vector>

#include "api-client/records.h"
#include "plugin/resource_data.h"

namespace quorvel {

plugin::Schema prerequisitesSchema();
// The configured prerequisites in order; an empty list when unset.
std::vector<qvapi::Prerequisite> prerequisitesFromResourceData(const plugin::ResourceData& d);
qvapi::Prerequisite prerequisiteFromResourceData(const plugin::Value& element);

}  // namespace quorvel
