// The `user_targets` block: the users who receive each variation, by position (the first element
// lists the users of variation 0), converted to and from the wire `Target` list.
#pragma once

#include <vector>

#include "api-client/records.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

plugin::Schema targetsSchema();
// One target per position, also for positions without users; an empty list when unset.
std::vector<qvapi::Target> targetsFromResourceData(const plugin::ResourceData& d);
qvapi::Target targetFromResourceData(int position, const plugin::Value& element);
// Position v holds the users of the target for variation v. Indexes past the end lengthen the
// list with empty entries so positions stay variation indexes; negative indexes are skipped.
// Targets by position (position i lists variation i's users), padded with empty entries; an index
// that names none of the flag's `variations` is skipped.
plugin::Value targetsToResourceData(const std::vector<qvapi::Target>& targets, size_t variations);

}  // namespace quorvel
