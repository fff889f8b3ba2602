// The `quorvel_team_member` resource: one invited member of the account with a built-in role and
// custom roles. The ID is the member's _id; import checks its form and the refresh fills the rest.
#pragma once

#include <string>
#include <utility>

#include "api-client/records.h"
#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/value.h"
#include "quorvel/config.h"

namespace quorvel {

plugin::Resource resourceTeamMember();

// Writes the member's ID and attributes (the resource's and the data source's read).
void setMember(plugin::ResourceData& d, const qvapi::Member& member);
// The most pages the member lookup reads: far beyond any real team at the service's page size.
inline constexpr int kMaxMemberPages = 1000;
// The member with this e-mail address, from the service's paged member list (the data source's
// read, and the import ID a create refused as a duplicate names).
std::pair<qvapi::Member, plugin::Error> getTeamMemberByEmail(const Client& client, const std::string& email);
// Valid for exactly "reader", "writer" or "admin".
plugin::ValidateResult validateTeamMemberRole(const plugin::Value& value, const std::string& path);

}  // namespace quorvel
