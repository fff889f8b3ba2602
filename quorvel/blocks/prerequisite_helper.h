// The `prerequisites` block: other flags of the project and the variation each must serve.
// Sent by create and update, read back by read.
#pragma once

#include <vector>

#include "api-client/records.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

plugin::Schema prerequisitesSchema();
// The configured prerequisites in order; an empty list when unset.
std::vector<qvapi::Prerequisite> prerequisitesFromResourceData(const plugin::ResourceData& d);
qvapi::Prerequisite prerequisiteFromResourceData(const plugin::Value& element);
// The service's prerequisites in its order, as the block's elements.
plugin::Value prerequisitesToResourceData(const std::vector<qvapi::Prerequisite>& prerequisites);

}  // namespace quorvel
