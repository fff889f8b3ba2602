// The environment attributes shared by the project's nested `environments` list and the
// environment resource, and the converters between the nested list and the wire records.
#pragma once

#include <vector>

#include "api-client/records.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

plugin::SchemaMap environmentSchema();
std::vector<qvapi::EnvironmentPost> environmentPostsFromResourceData(const plugin::ResourceData& d);
qvapi::EnvironmentPost environmentPostFromResourceData(const plugin::Value& env);
plugin::Value environmentsToResourceData(const std::vector<qvapi::Environment>& envs);

}  // namespace quorvel
