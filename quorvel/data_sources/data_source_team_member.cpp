// The `quorvel_team_member` data source: a team member looked up by e-mail address, across every
// page of the service's member list.
#include <string>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/registration.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/resource_data.h"
#include "quorvel/config.h"
#include "quorvel/resources/resource_quorvel_team_member.h"

namespace quorvel {

namespace {

// Declared early for `r.read` below. Unnamed namespaces in one source file are the same namespace,
// so the definition further down matches this declaration although the block is closed and
// reopened in between.
plugin::Error dataSourceTeamMemberRead(plugin::ResourceData& d, const plugin::Meta& meta);

}  // namespace

using plugin::Schema;
using plugin::ValueType;

namespace {

// Writes its schema out attribute by attribute, unlike a lookup that borrows the resource's. The
// e-mail address is the one input; the rest is computed, so an attribute the read fills in must
// also be listed here.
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
  // A set, because the order of the role keys carries no meaning; its element schema makes each
  // entry a string.
  Schema roles{.type = ValueType::Set, .computed = true, .description = "Keys of the custom roles given to the member"};
  roles.elem = plugin::elemOf(Schema{.type = ValueType::String});
  r.schema["custom_roles"] = roles;
  r.read = dataSourceTeamMemberRead;
  return r;
}

// Looks the member up first and writes to `d` only on success, so a failed lookup returns its
// error unchanged and this function has stored nothing. The address is passed on exactly as
// configured.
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
