/*
 * Serves the member endpoints and gives other code a way to complete a member or look one up by
 * id. Invitations arrive as a list and are handled in two passes, validating them all into a
 * temporary array and then storing them. Patches are applied to a copy, which replaces the stored
 * member once it passes the checks. Role checks read the store's custom roles, so those must exist
 * before a member can refer to them.
 */
#include "emulator/families.h"
#include "emulator/fields.h"
#include "emulator/paging.h"
#include "emulator/patch.h"

#include <set>

namespace emulator {
namespace {

// Id, email and the pending mark are read-only to patches; an invitation may still set the email,
// because checkBody goes by kPostFields.
const Fields& memberFields() {
  static const Fields fields = {
      {"_id", Type::String, "", false},   {"role", Type::String, ""},
      {"email", Type::String, "", false}, {"firstName", Type::String, ""},
      {"lastName", Type::String, ""},     {"_pendingInvite", Type::Bool, true, false},
      {"isBeta", Type::Bool, false},      {"customRoles", Type::StringList, Json::array()},
  };
  return fields;
}

// An invitation: the member's own fields plus statements of a role given inline.
const Fields& invitationFields() {
  // The lambda runs once, extending a copy of the member table. "inlineRole" is kept out of
  // memberFields, so a patch cannot add it to a member.
  static const Fields fields = [] {
    Fields f = memberFields();
    f.push_back({"inlineRole", Type::Array, Json::array()});
    return f;
  }();
  return fields;
}

const std::vector<std::string> kPostFields = {"email", "firstName", "lastName", "role", "customRoles", "inlineRole"};

void checkEmail(const Json& email) {
  if (!email.is_string()) throw badRequest("field \"email\" is required");
  const std::string& s = email.get_ref<const std::string&>();
  auto at = s.find('@');
  // Wants exactly one '@' with something on either side and no whitespace: "a@b" passes, "a@" and
  // "a@b@c" do not.
  if (at == std::string::npos || at == 0 || at + 1 >= s.size() || s.find('@', at + 1) != std::string::npos ||
      s.find_first_of(" \t\r\n") != std::string::npos)
    throw badRequest("\"" + s + "\" is not a valid e-mail address");
}

// Needs a completed member, since it indexes "role" and "customRoles" without testing that they
// exist. An empty role is valid and means none was given.
void checkAccess(Store& store, const Json& member) {
  const Json& role = member["role"];
  if (role != "" && role != "reader" && role != "writer" && role != "admin" && role != "owner")
    throw badRequest("role must be one of reader, writer, admin");
  for (const auto& key : member["customRoles"]) {
    Json& roles = store.data()["roles"];
    const std::string k = key.get<std::string>();
    // A custom role may be named by its key or by its id.
    if (findBy(roles, "key", k) == nullptr && findBy(roles, "_id", k) == nullptr)
      throw badRequest("custom role \"" + k + "\" does not exist");
  }
}

Json render(const Json& member) {
  Json out = member;
  if (out["role"] == "") out.erase("role");  // a member given only custom roles has no role
  out["_links"] = selfLinks("/members/" + member["_id"].get<std::string>());
  return out;
}

// Returns a reference into the store, through which patchMember replaces the member.
Json& requireMember(Call& call) {
  Json* m = findBy(call.store->data()["members"], "_id", call.param(0));
  if (m == nullptr) throw notFound("member \"" + call.param(0) + "\" not found");
  return *m;
}

Reply postMembers(Call& call) {
  Store& store = *call.store;
  Json body = call.body();
  if (!body.is_array() || body.empty()) throw badRequest("the body must be a non-empty JSON array of invitations");
  std::set<std::string> seen;
  Json invited = Json::array();
  for (const auto& invitation : body) {
    checkBody(invitation, invitationFields(), kPostFields, "invitation");
    checkEmail(invitation.value("email", Json()));
    const std::string email = invitation["email"].get<std::string>();
    // The store does not yet hold earlier invitations of this request, so seen catches an address
    // repeated within the list.
    if (findBy(store.data()["members"], "email", email) != nullptr || !seen.insert(email).second)
      throw conflict("a member with email \"" + email + "\" already exists");
    if (invitation.contains("inlineRole") && !invitation["inlineRole"].is_null())
      checkStatements(invitation["inlineRole"], "inlineRole");
    Json member = Json::object();
    // Nulls are dropped so that complete supplies the defaults. The inline statements are checked
    // above but not kept in the member.
    for (const auto& [name, value] : invitation.items())
      if (!value.is_null() && name != "inlineRole") member[name] = value;
    // Must come before checkAccess, which relies on the filled-in members.
    complete(member, memberFields());
    checkAccess(store, member);
    completeMember(store, member);
    invited.push_back(member);
  }
  // Stored only once every invitation passed: one bad invitation invites nobody.
  Json createdItems = Json::array();
  for (auto& member : invited) {
    // Rendered first, because the next statement moves the member away.
    createdItems.push_back(render(member));
    store.data()["members"].push_back(std::move(member));
  }
  return created(Json{{"_links", selfLinks("/members")}, {"items", createdItems}});
}

Reply listMembers(Call& call) {
  Json items = Json::array();
  for (const auto& m : call.store->data()["members"]) items.push_back(render(m));
  return ok(page(call, items));
}

Reply getMember(Call& call) { return ok(render(requireMember(call))); }

Reply patchMember(Call& call) {
  Json& member = requireMember(call);
  Json patched = applyPatch(member, call.body());
  // Runs before complete, so that removing a read-only member is noticed rather than repaired.
  checkPatched(member, patched, memberFields(), "member");
  complete(patched, memberFields());
  checkAccess(*call.store, patched);
  member = std::move(patched);
  return ok(render(member));
}

Reply deleteMember(Call& call) {
  // Raises the 404 for an unknown id; the result is not needed.
  requireMember(call);
  eraseBy(call.store->data()["members"], "_id", call.param(0));
  return deleted();
}

}  // namespace

// An id already present is kept, and only an empty one is replaced by a new id. Roles are not
// checked here; callers that need it use checkAccess.
void completeMember(Store& store, Json& member) {
  if (!member.is_object()) throw badRequest("a member must be a JSON object");
  checkEmail(member.value("email", Json()));
  complete(member, memberFields());
  if (member["_id"] == "") member["_id"] = store.newId();
}

// Returns a rendered copy with links, or null for an empty or unknown id; flag code tests for that
// null to refuse or omit a maintainer.
Json memberById(Store& store, const std::string& id) {
  if (id.empty()) return Json();
  Json* m = findBy(store.data()["members"], "_id", id);
  return m == nullptr ? Json() : render(*m);
}

void addMemberRoutes(Router& router) {
  router.add("GET", "/members", listMembers);
  router.add("POST", "/members", postMembers);
  router.add("GET", "/members/{}", getMember);
  router.add("PATCH", "/members/{}", patchMember);
  router.add("DELETE", "/members/{}", deleteMember);
}

}  // namespace emulator
