// The `quorvel_segment` data source: a segment looked up by project key, environment key and
// segment key, with the attributes the segment resource reads (users, rules, tags).
#pragma once

#include "plugin/framework/schema.h"

namespace quorvel {

plugin::Resource dataSourceSegment();

}  // namespace quorvel
