/*
 * Serves the custom role endpoints and completes role objects with their defaults. Roles sit in
 * one array in the store, and requireRole finds one there by key or by id for the handlers that
 * address a single role. Creating and patching both validate the finished object, policy included,
 * before the array is changed. render adds the links to a copy, so they are never stored.
 */
#include "emulator/families.h"
#include "emulator/fields.h"
#include "emulator/paging.h"
#include "emulator/patch.h"

namespace emulator {
namespace {

const Fields& roleFields() {
  static const Fields fields = {
      {"_id", Type::String, "", false},  {"key", Type::String, "", false},       {"name", Type::String, ""},
      {"description", Type::String, ""}, {"policy", Type::Array, Json::array()},
  };
  return fields;
}

const std::vector<std::string> kPostFields = {"name", "description", "key", "policy"};

Json& requireRole(Call& call) {
  Json& roles = call.store->data()["roles"];
  Json* r = findBy(roles, "key", call.param(0));
  // The key is tried first, so if one role's key equals another's id, the role with that key is
  // returned.
  if (r == nullptr) r = findBy(roles, "_id", call.param(0));
  if (r == nullptr) throw notFound("custom role \"" + call.param(0) + "\" not found");
  return *r;
}

Json render(const Json& role) {
  Json out = role;
  out["_links"] = selfLinks("/roles/" + role["key"].get<std::string>());
  return out;
}

Reply postRole(Call& call) {
  Json body = call.body();
  checkBody(body, roleFields(), kPostFields, "custom role");
  if (!body.contains("name") || !body["name"].is_string() || body["name"] == "")
    throw badRequest("field \"name\" is required");
  checkKey(body.value("key", Json()), "custom role key");
  const std::string key = body["key"].get<std::string>();
  if (findBy(call.store->data()["roles"], "key", key) != nullptr)
    throw conflict("a custom role with key \"" + key + "\" already exists");
  Json role = Json::object();
  // Null members are dropped, so completeRole sees them as absent and applies the defaults.
  for (const auto& [name, value] : body.items())
    if (!value.is_null()) role[name] = value;
  completeRole(*call.store, role);
  call.store->data()["roles"].push_back(role);
  return created(render(role));
}

Reply listRoles(Call& call) {
  Json items = Json::array();
  for (const auto& r : call.store->data()["roles"]) items.push_back(render(r));
  return ok(page(call, items));
}

Reply getRole(Call& call) { return ok(render(requireRole(call))); }

Reply patchRole(Call& call) {
  Json& role = requireRole(call);
  Json patched = applyPatch(role, call.body());
  checkPatched(role, patched, roleFields(), "custom role");
  complete(patched, roleFields());
  // Runs after complete so that a default policy is in place even if the patch removed the field,
  // and before the stored role is replaced, so a bad statement leaves it as it was.
  checkStatements(patched["policy"], "custom role policy");
  role = std::move(patched);
  return ok(render(role));
}

Reply deleteRole(Call& call) {
  Json& role = requireRole(call);
  // The key is copied because role refers into the array that eraseBy changes. It comes from the
  // role and not from the path, since the path may have held an id.
  const std::string key = role["key"].get<std::string>();
  eraseBy(call.store->data()["roles"], "key", key);
  return deleted();
}

}  // namespace

void completeRole(Store& store, Json& role) {
  if (!role.is_object()) throw badRequest("a custom role must be a JSON object");
  checkKey(role.value("key", Json()), "custom role key");
  complete(role, roleFields());
  checkStatements(role["policy"], "custom role policy");
  // Drawn only after the policy has been checked, so a refused role uses up no id.
  if (role["_id"] == "") role["_id"] = store.newId();
  // postRole already insists on a name, so this fallback serves roles that arrive here by another
  // way.
  if (role["name"] == "") role["name"] = role["key"];
}

void addRoleRoutes(Router& router) {
  router.add("GET", "/roles", listRoles);
  router.add("POST", "/roles", postRole);
  router.add("GET", "/roles/{}", getRole);
  router.add("PATCH", "/roles/{}", patchRole);
  router.add("DELETE", "/roles/{}", deleteRole);
}

}  // namespace emulator
