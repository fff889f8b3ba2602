// The `quorvel_feature_flag_environment` resource: one flag's targeting in one environment, kept
// inside the flag and patched in place. The ID is "<project key>/<environment key>/<flag key>".
#pragma once

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/resource.h"

namespace quorvel {

plugin::Resource resourceFeatureFlagEnvironment();

// "project_key/flag_key", each part a valid key.
plugin::ValidateFunc validateFlagID();

}  // namespace quorvel
