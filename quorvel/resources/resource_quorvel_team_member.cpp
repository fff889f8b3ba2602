#include "quorvel/resources/resource_quorvel_team_member.h"

#include <set>
#include <vector>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/registration.h"
#include "quorvel/blocks/tags_helper.h"
#include "quorvel/helper.h"
#include "quorvel/lost_create_helper.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

namespace {

plugin::Error resourceTeamMemberCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceTeamMemberRead(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceTeamMemberUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceTeamMemberDelete(plugin::ResourceData& d, const plugin::Meta& meta);
std::pair<bool, plugin::Error> resourceTeamMemberExists(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceTeamMemberImport(plugin::ResourceData& d, const plugin::Meta& meta);

}  // namespace

using plugin::Schema;
using plugin::ValueType;

plugin::Resource resourceTeamMember() {
  plugin::Resource r;
  r.description = "A member of the Quorvel account: e-mail address, names, a built-in role and custom roles.";
  // The service cannot change a member's address: a new address is a new invitation.
  r.schema["email"] = Schema{.type = ValueType::String,
                             .required = true,
                             .forceNew = true,
                             .description = "The member's e-mail address, where the invitation is sent",
                             .validateFunc = plugin::emailRule()};
  r.schema["first_name"] =
      Schema{.type = ValueType::String, .optional = true, .description = "The member's first name"};
  r.schema["last_name"] = Schema{.type = ValueType::String, .optional = true, .description = "The member's last name"};
  r.schema["role"] = Schema{.type = ValueType::String,
                            .optional = true,
                            .description =
                                "The member's built-in role: `reader`, `writer` or `admin`; leave it out "
                                "for a member who has only custom roles",
                            .validateFunc = validateTeamMemberRole};
  Schema roles{
      .type = ValueType::Set, .optional = true, .description = "The keys of the custom roles given to the member"};
  roles.elem = plugin::elemOf(Schema{.type = ValueType::String});
  r.schema["custom_roles"] = roles;
  r.create = resourceTeamMemberCreate;
  r.read = resourceTeamMemberRead;
  r.update = resourceTeamMemberUpdate;
  r.del = resourceTeamMemberDelete;
  r.exists = resourceTeamMemberExists;
  r.identity = {.attributes = {{"id", "The member's ID on the service (24 hexadecimal digits)", false, validateID()}}};
  r.importer = resourceTeamMemberImport;
  return r;
}

namespace {

// Judges only the form of the ID and sends no request; whether such a member exists shows at the
// read that follows.
plugin::Error resourceTeamMemberImport(plugin::ResourceData& d, const plugin::Meta&) {
  const std::string id = d.id();
  if (isHexId(id)) return std::nullopt;
  const char* expected = "expected format: 'member_id' (the member's 24 hexadecimal digits)";
  if (id.find('@') != std::string::npos) {
    return qvapi::Sprintf(
        "found unexpected team member id format: %q looks like an e-mail address; %s, which the "
        "quorvel_team_member data source finds by e-mail address",
        id, expected);
  }
  return qvapi::Sprintf("found unexpected team member id format: %q %s", id, expected);
}

}  // namespace

plugin::ValidateResult validateTeamMemberRole(const plugin::Value& value, const std::string& path) {
  const std::string& role = value.asString();
  if (role == "reader" || role == "writer" || role == "admin") return {};
  return {{},
          {qvapi::Sprintf("%q must be either `reader`, `writer`, or `admin`. Got: %s", path, qvapi::shortText(role))}};
}

namespace {

plugin::Error resourceTeamMemberCreate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string email = d.getString("email");
  qvapi::MembersBody body;
  body.Email = email;
  body.FirstName = d.getString("first_name");
  body.LastName = d.getString("last_name");
  body.Role = d.getString("role");  // always sent, empty for a member with custom roles only
  body.CustomRoles = stringsFromResourceData(d, "custom_roles");

  qvapi::logLine(qvapi::Sprintf("[DEBUG] inviting team member %q", email));
  auto [members, resp, err] = c.qv->TeamMembersApi.PostMembers(c.ctx, {body});
  if (err) {
    std::string text =
        qvapi::Sprintf("failed to create team member with email: %s: %v", qvapi::shortText(email), handleQvapiErr(err));
    if (!isConflict(err)) return text;
    // Invited before (or by an earlier apply whose reply was lost): the import ID is the member's
    // _id, which only the member list tells.
    auto [existing, lookupErr] = getTeamMemberByEmail(c, email);
    return lookupErr ? text : withImportHint(text, resp, "quorvel_team_member", existing.Id);
  }
  if (members.Items.empty() || members.Items.front().Id.empty()) {
    return qvapi::Sprintf("failed to create team member with email: %s: the service's reply lists no member",
                          qvapi::shortText(email));
  }
  d.setId(members.Items.front().Id);
  return resourceTeamMemberRead(d, meta);
}

plugin::Error resourceTeamMemberUpdate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string id = d.id();
  auto patch = changedOperations(d, [](const plugin::ResourceData& d) {
    return std::vector<qvapi::PatchOperation>{
        patchReplace("/role", d.getString("role")),
        patchReplace("/customRoles", stringsFromResourceData(d, "custom_roles")),
    };
  });
  // Names only when they changed: unchanged, they stay as the member (or the service) set them.
  if (d.hasChange("first_name")) patch.push_back(patchReplace("/firstName", d.getString("first_name")));
  if (d.hasChange("last_name")) patch.push_back(patchReplace("/lastName", d.getString("last_name")));
  if (patch.empty()) return resourceTeamMemberRead(d, meta);  // nothing the service holds changed
  qvapi::logLine(qvapi::Sprintf("[DEBUG] updating team member with id %q", id));
  auto result = repeatUntilNoConflict([&] { return c.qv->TeamMembersApi.PatchMember(c.ctx, id, patch); }, c.ctx);
  if (result.err) {
    return qvapi::Sprintf("failed to update team member with id %q: %s", id, handleQvapiErr(result.err));
  }
  return resourceTeamMemberRead(d, meta);
}

plugin::Error resourceTeamMemberRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string id = d.id();
  auto [member, resp, err] = fetchForRead(d, [&] { return c.qv->TeamMembersApi.GetMember(c.ctx, id); });
  if (isNotFound(err))
    return goneOnRead(d, qvapi::Sprintf("failed to find member with id %q, removing from state", id));
  if (err) return qvapi::Sprintf("failed to get member with id %q: %v", id, err);

  setMember(d, member);
  return std::nullopt;
}

}  // namespace

void setMember(plugin::ResourceData& d, const qvapi::Member& member) {
  d.setId(member.Id);
  d.set("email", member.Email);
  d.set("first_name", member.FirstName);
  d.set("last_name", member.LastName);
  d.set("role", member.Role.value_or(""));
  d.set("custom_roles", member.CustomRoles);
}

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

// As in the read, the gone case is settled before err is looked at, so deleting a member that no
// longer exists succeeds.
plugin::Error resourceTeamMemberDelete(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string id = d.id();
  qvapi::logLine(qvapi::Sprintf("[DEBUG] deleting team member with id %q", id));
  auto [resp, err] = c.qv->TeamMembersApi.DeleteMember(c.ctx, id);
  if (deleteGone(d, resp, qvapi::Sprintf("team member with id %q", id))) return std::nullopt;
  if (err) return qvapi::Sprintf("failed to delete team member with id %q: %s", id, handleQvapiErr(err));
  return std::nullopt;
}

std::pair<bool, plugin::Error> resourceTeamMemberExists(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string memberId = d.id();
  // The refresh asks exists first, so this is where a member removed outside is noticed.
  return foundOnService(
      c.qv->TeamMembersApi.GetMember(c.ctx, memberId), &d,
      [&](const qvapi::error& err) {
        return qvapi::Sprintf("failed to get team member with id %q: %v", memberId, err);
      },
      qvapi::Sprintf("[WARN] failed to find member with id %q, removing from state", memberId));
}

// Hands over the builder function, not a built resource, during static initialisation.
const plugin::TypeRegistration kRegistration{"quorvel_team_member", resourceTeamMember};
}  // namespace

}  // namespace quorvel
