// The `quorvel_segment` resource: one user segment of one environment with its included and
// excluded users and weighted rules. The ID is "<project key>/<environment key>/<segment key>".
#pragma once

#include <utility>

#include "plugin/framework/diagnostics.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/value.h"

namespace quorvel {

plugin::Resource resourceSegment();

plugin::Error resourceSegmentRead(plugin::ResourceData& d, const plugin::Meta& meta);
// A user listed in both `included` and `excluded`.
plugin::Diagnostics validateSegmentConfig(const plugin::Value& config);

}  // namespace quorvel
