// The `quorvel_team_member` data source: a team member looked up by e-mail address, across every
// page of the service's member list.
#pragma once

#include <string>
#include <utility>

#include "api-client/records.h"
#include "plugin/framework/schema.h"
#include "quorvel/config.h"

namespace quorvel {

// The most pages the lookup reads: far beyond any real team at the service's page size.
inline constexpr int kMaxMemberPages = 1000;

plugin::Resource dataSourceTeamMember();
std::pair<qvapi::Member, plugin::Error> getTeamMemberByEmail(const Client& client, const std::string& email);

}  // namespace quorvel
