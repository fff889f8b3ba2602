// The `quorvel_feature_flag` resource: a flag's key, name, description, maintainer, variations,
// tags, custom properties and switches. The ID is "project_key/flag_key"; a create whose follow-up
// patch fails deletes the new flag again, so nothing is left behind or tracked.
#pragma once

#include <string>
#include <tuple>
#include <utility>

#include "plugin/framework/lifecycle.h"
#include "plugin/framework/resource.h"

namespace quorvel {

plugin::Resource resourceFeatureFlag();

plugin::Error resourceFeatureFlagRead(plugin::ResourceData& d, const plugin::Meta& meta);

// Splits "project_key/flag_key" (exactly one "/"): project key, flag key, error.
std::tuple<std::string, std::string, plugin::Error> flagIdToKeys(const std::string& id);

}  // namespace quorvel
