/*
 * Manages a custom role through create, read, update, delete, exists and import functions that
 * resourceCustomRole ties to a schema, and registers the type under its name. The role's key
 * doubles as the resource ID, so the functions address the service by it. Create and update finish
 * with a read, so the state holds what the service returned and not what was sent. Policies can be
 * written in two blocks but the service keeps one list: policyToSend picks the block on the way
 * out, and the read picks where the list goes on the way back.
 */
#include "quorvel/resources/resource_quorvel_custom_role.h"

#include <vector>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/registration.h"
#include "quorvel/blocks/policies_helper.h"
#include "quorvel/blocks/policy_statements_helper.h"
#include "quorvel/helper.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

namespace {

// Declared ahead because resourceCustomRole, which stands before their definitions, stores them in
// the resource.
plugin::Error resourceCustomRoleCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceCustomRoleRead(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceCustomRoleUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceCustomRoleDelete(plugin::ResourceData& d, const plugin::Meta& meta);
std::pair<bool, plugin::Error> resourceCustomRoleExists(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceCustomRoleImport(plugin::ResourceData& d, const plugin::Meta& meta);

}  // namespace

using plugin::Schema;
using plugin::ValueType;

namespace {

constexpr const char* kPolicyDeprecation =
    "'policy' is now deprecated. Please migrate to 'policy_statements' to maintain future compatability.";

// The statements win when there are any; otherwise the legacy blocks are sent.
std::pair<std::vector<qvapi::Policy>, plugin::Error> policyToSend(const plugin::ResourceData& d) {
  std::vector<qvapi::Policy> legacy = policiesFromResourceData(d);
  auto [statements, err] = policyStatementsFromResourceData(d);
  // An error in the statements ends here instead of falling back to the legacy blocks, which would
  // send a policy other than the one intended.
  if (err) return {{}, err};
  // The two sources are not merged: with one statement and two legacy blocks, only the statement
  // is sent, converted to the same type as the legacy policies.
  if (!statements.empty()) return {statementsToPolicies(statements), std::nullopt};
  return {std::move(legacy), std::nullopt};
}

}  // namespace

plugin::Diagnostics validateCustomRoleConfig(const plugin::Value& config) {
  plugin::Diagnostics out = policyStatementsDiagnostics(config, "policy_statements");
  const plugin::Value& statements = config.get("policy_statements");
  const plugin::Value& legacy = config.get("policy");
  // Both lists must be known before they are judged: one that depends on values known only at
  // apply may still turn out to have entries. The result is a warning and does not replace the
  // diagnostics already collected for the statements.
  if (statements.isKnown() && legacy.isKnown() && statements.asList().empty() && legacy.asList().empty()) {
    out.push_back(configWarning("policy_statements",
                                "a custom role needs at least one statement: add a policy_statements block"));
  }
  return out;
}

plugin::Resource resourceCustomRole() {
  plugin::Resource r;
  r.description = "A custom role of the Quorvel account.";
  // Changing the key forces a new role because the key is the ID and the update has no operation
  // for it.
  r.schema["key"] = Schema{.type = ValueType::String,
                           .required = true,
                           .forceNew = true,
                           .description = "The custom role key; also the resource ID. Changing it replaces the role.",
                           .validateFunc = validateKey()};
  r.schema["name"] = Schema{.type = ValueType::String,
                            .required = true,
                            .description = "The custom role name.",
                            .validateFunc = plugin::nonEmptyRule()};
  r.schema["description"] =
      Schema{.type = ValueType::String, .optional = true, .description = "A description of the custom role."};
  // Both blocks stay in the schema, so configurations that still use the legacy one keep working,
  // with the deprecation text attached to it.
  r.schema["policy"] = policySchema(kPolicyDeprecation);
  r.schema["policy_statements"] = policyStatementsSchema();
  r.create = resourceCustomRoleCreate;
  r.read = resourceCustomRoleRead;
  r.update = resourceCustomRoleUpdate;
  r.del = resourceCustomRoleDelete;
  r.exists = resourceCustomRoleExists;
  // A single attribute, matching the resource ID, which is the bare key without a project in
  // front.
  r.identity = {.attributes = {{"key", "The custom role's key"}}};
  r.importer = resourceCustomRoleImport;
  r.validateResource = validateCustomRoleConfig;
  return r;
}

namespace {

plugin::Error resourceCustomRoleCreate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string key = d.getString("key");
  const std::string name = d.getString("name");
  auto [policy, policyErr] = policyToSend(d);
  // Checked before anything is sent, so a bad statement creates nothing.
  if (policyErr) return policyErr;

  qvapi::CustomRoleBody body;
  body.Name = name;
  body.Description = d.getString("description");
  body.Key = key;
  body.Policy = std::move(policy);
  qvapi::logLine(qvapi::Sprintf("[DEBUG] creating custom role with key %q", key));
  // Gets the create and a lookup of the same key, so that a role already there can be told from
  // one this call makes. What the lookup saw is passed on as `seen` for the import hint in the
  // error.
  auto [created, seen] = createUnlessThere([&] { return c.qv->CustomRolesApi.PostCustomRole(c.ctx, body); },
                                           [&] { return c.qv->CustomRolesApi.GetCustomRole(c.ctx, key); }, c.ctx);
  auto& [role, resp, err] = created;
  if (err) {
    return withImportHint(qvapi::Sprintf("failed to create custom role with name %q: %s", name, handleQvapiErr(err)),
                          seen, resp, "quorvel_custom_role", key);
  }
  // Set only once the create has succeeded, and before the read, which takes the ID from here to
  // fetch the role.
  d.setId(key);
  return resourceCustomRoleRead(d, meta);
}

plugin::Error resourceCustomRoleRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string id = d.id();
  auto [role, resp, err] = fetchForRead(d, [&] { return c.qv->CustomRolesApi.GetCustomRole(c.ctx, id); });
  // Must come before the general error check: a missing role is also an error, but it removes the
  // resource from the state so that the next plan can create it again, where the check below would
  // make the refresh fail.
  if (isNotFound(err))
    return goneOnRead(d, qvapi::Sprintf("failed to find custom role with id %q, removing from state", id));
  if (err) return qvapi::Sprintf("failed to get custom role with id %q: %s", id, handleQvapiErr(err));

  // The key is written from the reply too, so the state has it whether the read follows a create,
  // an update or an import.
  d.set("key", role.Key);
  d.set("name", role.Name);
  d.set("description", role.Description);
  // The service keeps one policy list. It goes back where it came from: into the statements when
  // they are configured (they are what was sent), else into a configured legacy set, else (after
  // an import) into the statements. Writing it into the legacy set while statements are configured
  // would make every plan propose to change that set back.
  if (d.getOk("policy").second && !d.getOk("policy_statements").second) {
    d.set("policy", policiesToResourceData(role.Policy));
  } else {
    // The service returns policies, so they are turned into statements first, the reverse of what
    // policyToSend does. After an import neither block is set, and the list lands here.
    d.set("policy_statements", policyStatementsToResourceData(policiesToStatements(role.Policy)));
  }
  return std::nullopt;
}

plugin::Error resourceCustomRoleUpdate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string key = d.getString("key");
  // The lambda below uses only the policies from policyToSend and drops its error, so the error
  // has to be caught here; otherwise a bad statement would put an empty policy list into the
  // patch.
  if (auto policyErr = policyToSend(d).second) return policyErr;
  // The lambda lists an operation for every field that can be updated, and changedOperations keeps
  // those that changed: with only a new description, just "/description" is sent. Its parameter
  // hides the outer d and nothing is captured, so it describes whichever data it is called with. A
  // new field that can be updated needs its operation here, or its changes are not sent.
  auto patch = changedOperations(d, [](const plugin::ResourceData& d) {
    return std::vector<qvapi::PatchOperation>{
        patchReplace("/name", d.getString("name")),
        patchReplace("/description", d.getString("description")),
        patchReplace("/policy", policyToSend(d).first),
    };
  });
  if (patch.empty()) return resourceCustomRoleRead(d, meta);  // nothing the service holds changed
  qvapi::logLine(qvapi::Sprintf("[DEBUG] updating custom role with key %q", key));
  // The patch is built once and sent unchanged on a repeat. That works because its operations
  // replace whole values and do not build on what the service held before.
  auto result = repeatUntilNoConflict([&] { return c.qv->CustomRolesApi.PatchCustomRole(c.ctx, key, patch); }, c.ctx);
  if (result.err) {
    return qvapi::Sprintf("failed to update custom role with key %q: %s", key, handleQvapiErr(result.err));
  }
  return resourceCustomRoleRead(d, meta);
}

plugin::Error resourceCustomRoleDelete(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  // Uses the ID, which create and import make equal to the key.
  const std::string id = d.id();
  qvapi::logLine(qvapi::Sprintf("[DEBUG] deleting custom role with key %q", id));
  auto [resp, err] = c.qv->CustomRolesApi.DeleteCustomRole(c.ctx, id);
  // Comes before the error check so that a role already deleted elsewhere counts as a successful
  // delete.
  if (deleteGone(d, resp, qvapi::Sprintf("custom role %q", id))) return std::nullopt;
  if (err) return qvapi::Sprintf("failed to delete custom role with key %q: %s", id, handleQvapiErr(err));
  return std::nullopt;
}

std::pair<bool, plugin::Error> resourceCustomRoleExists(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string key = d.id();
  // The same request as the read, but it answers only whether the role is there. The lambda
  // supplies the message for a lookup that failed, which is different from a role that was not
  // found.
  return foundOnService(c.qv->CustomRolesApi.GetCustomRole(c.ctx, key), &d, [&](const qvapi::error& err) {
    return qvapi::Sprintf("failed to get custom role with key %q: %s", key, err);
  });
}

plugin::Error resourceCustomRoleImport(plugin::ResourceData& d, const plugin::Meta&) {
  // The ID is what the user typed, so its form is checked before it is used in a request. An ID
  // such as "shop/ops", in the form used for objects within a project, is refused because of the
  // slash.
  if (!isKey(d.id())) {
    return qvapi::Sprintf(
        "found unexpected custom role id format: %q expected format: 'custom_role_key' (letters, "
        "digits, '.', '-' or '_', starting with a letter or digit)",
        d.id());
  }
  // No request is made here: the import only sets the key, and the read that follows finds the
  // role by its ID and fills in the rest.
  d.set("key", d.id());
  return std::nullopt;
}

// Constructed during static initialization, which is what adds the type to the registry. No other
// code refers to it, so the file has to be linked in for the type to exist. The name is the one
// that configurations and the import hint above use.
const plugin::TypeRegistration kRegistration{"quorvel_custom_role", resourceCustomRole};
}  // namespace

}  // namespace quorvel
