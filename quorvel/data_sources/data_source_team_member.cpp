#include "quorvel/data_sources/data_source_team_member.h"

#include <set>

#include "api-client/gofmt.h"
#include "plugin/framework/registration.h"
#include "plugin/framework/resource_data.h"
#include "quorvel/helper.h"
#include "quorvel/lost_create_helper.h"
#include "quorvel/resources/resource_quorvel_team_member.h"

namespace quorvel {

namespace {

plugin::Error dataSourceTeamMemberRead(plugin::ResourceData& d, const plugin::Meta& meta);

}  // namespace

using plugin::Schema;
using plugin::ValueType;

namespace {

// The paging position of a next link (limit and offset only; lost_create_helper).
bool nextPage(const std::optional<qvapi::Links>& links, qvapi::GetMembersOpts& opts) {
  auto next = nextPagePosition(links);
  if (!next) return false;
  opts = {};
  opts.Limit = next->limit;
  opts.Offset = next->offset;
  return true;
}

}  // namespace

plugin::Resource dataSourceTeamMember() {
  plugin::Resource r;
  r.description = "A member of the Quorvel account, looked up by e-mail address.";
  r.schema["email"] = Schema{.type = ValueType::String, .required = true, .description = "The member's e-mail address"};
  r.schema["first_name"] =
      Schema{.type = ValueType::String, .computed = true, .description = "The member's first name"};
  r.schema["last_name"] = Schema{.type = ValueType::String, .computed = true, .description = "The member's last name"};
  r.schema["role"] =
      Schema{.type = ValueType::String,
             .computed = true,
             .description =
                 "The member's built-in role: reader, writer or admin (empty when the member has only custom roles)"};
  Schema roles{.type = ValueType::Set, .computed = true, .description = "Keys of the custom roles given to the member"};
  roles.elem = plugin::elemOf(Schema{.type = ValueType::String});
  r.schema["custom_roles"] = roles;
  r.read = dataSourceTeamMemberRead;
  return r;
}

std::pair<qvapi::Member, plugin::Error> getTeamMemberByEmail(const Client& client, const std::string& email) {
  // The service pages its member list: follow the next links until a match or the last page. A
  // service that keeps linking onwards must not keep the host waiting forever: an empty page that
  // links on, a link back to a page already read, or more than kMaxMemberPages pages end the walk.
  const std::string shown = qvapi::shortText(email);  // messages only: the match uses email
  std::set<int64_t> seenOffsets{0};
  qvapi::GetMembersOpts opts;
  const qvapi::GetMembersOpts* page = nullptr;
  for (int pages = 1;; ++pages) {
    auto [members, resp, err] = client.qv->TeamMembersApi.GetMembers(client.ctx, page);
    if (err) return {{}, qvapi::Sprintf("failed to read team member with email: %s: %v", shown, handleQvapiErr(err))};
    for (const auto& m : members.Items)
      if (m.Email == email) return {m, std::nullopt};
    if (!nextPage(members.Links, opts)) break;
    const int64_t offset = *opts.Offset;
    if (members.Items.empty())
      return {{},
              qvapi::Sprintf("failed to read team member with email: %s: the member list returned an empty page "
                             "that links to another (offset %d)",
                             shown, offset)};
    if (!seenOffsets.insert(offset).second)
      return {{},
              qvapi::Sprintf("failed to read team member with email: %s: the member list links back to offset %d, "
                             "which was already read",
                             shown, offset)};
    if (pages >= kMaxMemberPages)
      return {{},
              qvapi::Sprintf("failed to read team member with email: %s: the member list goes on for more than %d "
                             "pages",
                             shown, kMaxMemberPages)};
    page = &opts;
  }
  return {{}, qvapi::Sprintf("failed to find team member with email: %s", shown)};
}

namespace {

plugin::Error dataSourceTeamMemberRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& client = clientOf(meta);
  std::string email = d.getString("email");
  auto [member, err] = getTeamMemberByEmail(client, email);
  if (err) return err;
  setMember(d, member);
  return std::nullopt;
}

const plugin::TypeRegistration kRegistration{"quorvel_team_member", dataSourceTeamMember, plugin::TypeKind::DataSource};
}  // namespace

}  // namespace quorvel
