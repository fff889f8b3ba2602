// The `quorvel_feature_flag_environment` resource: one flag's targeting in one environment, kept
// inside the flag and patched in place. The ID is "<project key>/<environment key>/<flag key>".
#pragma once

#include "plugin/framework/schema.h"

namespace quorvel {

plugin::Resource resourceFeatureFlagEnvironment();

plugin::Error resourceFeatureFlagEnvironmentCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceFeatureFlagEnvironmentRead(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceFeatureFlagEnvironmentUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceFeatureFlagEnvironmentDelete(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceFeatureFlagEnvironmentImport(plugin::ResourceData& d, const plugin::Meta& meta);

// "project_key/flag_key", each part a valid key.
plugin::ValidateFunc validateFlagID();

}  // namespace quorvel
