// The `quorvel_feature_flag` data source: a flag looked up by project key and flag key, with the
// attributes the feature flag resource reads (variations, tags, custom properties, switches).
#pragma once

#include "plugin/framework/schema.h"

namespace quorvel {

plugin::Resource dataSourceFeatureFlag();

}  // namespace quorvel
