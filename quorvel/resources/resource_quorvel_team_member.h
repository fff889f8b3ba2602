// The `quorvel_team_member` resource: one invited member of the account with a built-in role and
// custom roles. The ID is the member's _id; import checks its form and the refresh fills the rest.
#pragma once

#include <string>
#include <utility>

#include "api-client/records.h"
#include "plugin/framework/schema.h"
#include "quorvel/config.h"

namespace quorvel {

plugin::Resource resourceTeamMember();

// Writes the member's ID and attributes (the resource's and the data source's read).
void setMember(plugin::ResourceData& d, const qvapi::Member& member);
// Valid for exactly "reader", "writer" or "admin".
plugin::ValidateResult validateTeamMemberRole(const plugin::Value& value, const std::string& path);

}  // namespace quorvel
