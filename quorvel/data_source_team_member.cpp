#include "quorvel/data_source_team_member.h"

#include <set>

#include "api-client/gofmt.h"
#include "plugin/resource_data.h"
#include "quorvel/helper.h"

namespace quorvel {

using plugin::Schema;
using plugin::ValueType;

namespace {

// Reads the paging position from a next link. Only limit and offset are taken from it: the link
// comes from the reply and must not steer the request anywhere else.
bool nextPage(const std::optional<qvapi::Links>& links, qvapi::GetMembersOpts& opts) {
  if (!links || !links->Next || links->Next->Href.empty()) return false;
  const std::string& href = links->Next->Href;
  auto q = href.find('?');
  if (q == std::string::npos) return false;
  std::optional<int64_t> limit, offset;
  size_t pos = q + 1;
  while (pos <= href.size()) {
    size_t amp = href.find('&', pos);
    std::string pair = href.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = pair.find('=');
    if (eq != std::string::npos) {
      std::string k = pair.substr(0, eq), v = pair.substr(eq + 1);
      if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.size() < 18) {
        if (k == "limit") limit = std::stoll(v);
        if (k == "offset") offset = std::stoll(v);
      }
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  if (!offset) return false;
  opts = {};
  opts.Limit = limit;
  opts.Offset = offset;
  return true;
}

}  // namespace

plugin::Resource dataSourceTeamMember() {
  plugin::Resource r;
  r.schema["email"] = Schema{.type = ValueType::String, .required = true};
  r.schema["first_name"] = Schema{.type = ValueType::String, .computed = true};
  r.schema["last_name"] = Schema{.type = ValueType::String, .computed = true};
  r.schema["role"] = Schema{.type = ValueType::String, .computed = true};
  Schema roles{.type = ValueType::Set, .computed = true};
  roles.elem = plugin::elemOf(Schema{.type = ValueType::String});
  roles.setHash = [](const plugin::Value& v) { return plugin::hashString(v.asString()); };
  r.schema["custom_roles"] = roles;
  r.read = dataSourceTeamMemberRead;
  return r;
}

std::pair<qvapi::Member, plugin::Error> getTeamMemberByEmail(const Client& client, const std::string& email) {
  // The service pages its member list: follow the next links until a match or the last page. A
  // service that keeps linking onwards must not keep the host waiting forever: an empty page that
  // links on, a link back to a page already read, or more than kMaxMemberPages pages end the walk.
  std::set<int64_t> seenOffsets{0};
  qvapi::GetMembersOpts opts;
  const qvapi::GetMembersOpts* page = nullptr;
  for (int pages = 1;; ++pages) {
    auto [members, resp, err] = client.qv->TeamMembersApi.GetMembers(client.ctx, page);
    if (err)
      return {{}, qvapi::Sprintf("failed to read team member with email: %s: %v", email, handleQvapiErr(err))};
    for (const auto& m : members.Items)
      if (m.Email == email) return {m, std::nullopt};
    if (!nextPage(members.Links, opts)) break;
    const int64_t offset = *opts.Offset;
    if (members.Items.empty())
      return {{}, qvapi::Sprintf("failed to read team member with email: %s: the member list returned an empty page "
                                 "that links to another (offset %d)", email, offset)};
    if (!seenOffsets.insert(offset).second)
      return {{}, qvapi::Sprintf("failed to read team member with email: %s: the member list links back to offset %d, "
                                 "which was already read", email, offset)};
    if (pages >= kMaxMemberPages)
      return {{}, qvapi::Sprintf("failed to read team member with email: %s: the member list goes on for more than %d "
                                 "pages", email, kMaxMemberPages)};
    page = &opts;
  }
  return {{}, qvapi::Sprintf("failed to find team member with email: %s", email)};
}

plugin::Error dataSourceTeamMemberRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& client = clientOf(meta);
  std::string email = d.getString("email");
  auto [member, err] = getTeamMemberByEmail(client, email);
  if (err) return err;
  d.setId(member.Id);
  d.set("email", member.Email);
  d.set("first_name", member.FirstName);
  d.set("last_name", member.LastName);
  d.set("role", member.Role.value_or(""));
  if (auto werr = d.set("custom_roles", member.CustomRoles))
    return qvapi::Sprintf("failed to set custom roles on team member with email %q: %v", member.Email, *werr);
  return std::nullopt;
}

}  // namespace quorvel
