/*
 * Serves the create, read, list, patch and delete requests for the environments of a project, and
 * offers the create, complete and render steps to other families. One field table drives
 * validation and defaults throughout. A create checks everything before it draws identifiers,
 * stores the environment and then gives each flag of the project a configuration for it; a delete
 * undoes this and also drops the segments and destinations kept under the environment. Replies are
 * rendered from copies, so links do not enter the store.
 */
#include "emulator/families.h"
#include "emulator/fields.h"
#include "emulator/paging.h"
#include "emulator/patch.h"

namespace emulator {
namespace {

// Built once, on first use. The empty defaults of _id, apiKey, mobileKey and name also act as
// markers: completeEnvironment replaces them with generated values or, for the name, with the key.
const Fields& environmentFields() {
  static const Fields fields = {
      {"_id", Type::String, "", false},
      {"key", Type::String, "", false},
      {"name", Type::String, ""},
      {"apiKey", Type::String, "", false},
      {"mobileKey", Type::String, "", false},
      {"color", Type::String, ""},
      {"defaultTtl", Type::Number, 0},
      {"secureMode", Type::Bool, false},
      {"defaultTrackEvents", Type::Bool, false},
      {"tags", Type::StringList, Json::array()},
      {"requireComments", Type::Bool, false},
      {"confirmChanges", Type::Bool, false},
  };
  return fields;
}

// The identifier and the two generated keys are left out, so a create cannot choose them.
const std::vector<std::string> kPostFields = {
    "name",          "key", "color", "defaultTtl", "secureMode", "defaultTrackEvents", "tags", "requireComments",
    "confirmChanges"};

std::string path(const std::string& projectKey, const std::string& envKey) {
  return "/projects/" + projectKey + "/environments/" + envKey;
}

// Reads the field as a number without checking for it, so complete must have run first. Zero is
// allowed.
void checkTtl(const Json& env) {
  if (env["defaultTtl"].get<double>() < 0) throw badRequest("field \"defaultTtl\" must not be negative");
}

Reply postEnvironment(Call& call) {
  Json body = call.body();
  return created(renderEnvironment(call.param(0), createEnvironment(*call.store, call.param(0), body)));
}

Reply getEnvironment(Call& call) {
  return ok(renderEnvironment(call.param(0), requireEnvironment(*call.store, call.param(0), call.param(1))));
}

Reply listEnvironments(Call& call) {
  // Without this an unknown project would not be told apart from one with no environments.
  requireProject(*call.store, call.param(0));
  Json items = Json::array();
  for (const auto& e : listIn(*call.store, "environments", call.param(0)))
    items.push_back(renderEnvironment(call.param(0), e));
  return ok(page(call, items));
}

Reply patchEnvironment(Call& call) {
  // This refers to the stored object itself. The patch works on a copy that is assigned only after
  // every check, so a refused patch leaves the store as it was.
  Json& env = requireEnvironment(*call.store, call.param(0), call.param(1));
  Json patched = applyPatch(env, call.body());
  checkPatched(env, patched, environmentFields(), "environment");
  // Puts back defaults for fields the patch removed, which checkTtl needs.
  complete(patched, environmentFields());
  checkTtl(patched);
  env = std::move(patched);
  return ok(renderEnvironment(call.param(0), env));
}

Reply deleteEnvironment(Call& call) {
  Store& store = *call.store;
  const std::string& projectKey = call.param(0);
  const std::string& envKey = call.param(1);
  // Throws for an unknown project or environment before anything is erased.
  requireEnvironment(store, projectKey, envKey);
  eraseBy(environmentsOf(store, projectKey), "key", envKey);
  removeEnvironmentFromFlags(store, projectKey, envKey);
  // Segments and destinations are filed under a joined key such as "demo/test". Left behind, they
  // would turn up again in a new environment with the same key.
  store.data()["segments"].erase(projectKey + "/" + envKey);
  store.data()["destinations"].erase(projectKey + "/" + envKey);
  return deleted();
}

}  // namespace

// Generates only what is empty, so identifiers and keys already present in a loaded document are
// kept. The object check comes first because value() throws its own error on anything else.
void completeEnvironment(Store& store, Json& env) {
  if (!env.is_object()) throw badRequest("an environment must be a JSON object");
  checkKey(env.value("key", Json()), "environment key");
  complete(env, environmentFields());
  if (env["_id"] == "") env["_id"] = store.newId();
  if (env["apiKey"] == "") env["apiKey"] = store.newKey("sdk");
  if (env["mobileKey"] == "") env["mobileKey"] = store.newKey("mob");
  if (env["name"] == "") env["name"] = env["key"];
}

Json createEnvironment(Store& store, const std::string& projectKey, const Json& post) {
  requireProject(store, projectKey);
  checkBody(post, environmentFields(), kPostFields, "environment");
  if (!post.contains("name") || !post["name"].is_string() || post["name"] == "")
    throw badRequest("field \"name\" is required");
  checkKey(post.value("key", Json()), "environment key");
  Json env;
  // Null members are skipped so that complete gives them their defaults.
  for (const auto& [name, value] : post.items())
    if (!value.is_null()) env[name] = value;
  complete(env, environmentFields());
  checkTtl(env);
  const std::string key = env["key"].get<std::string>();
  // Checked before completeEnvironment, so a conflict uses up no identifiers.
  if (findIn(store, "environments", projectKey, "key", key) != nullptr)
    throw conflict("an environment with key \"" + key + "\" already exists in project \"" + projectKey + "\"");
  completeEnvironment(store, env);
  environmentsOf(store, projectKey).push_back(env);
  addEnvironmentToFlags(store, projectKey, key);
  return env;
}

Json renderEnvironment(const std::string& projectKey, const Json& env) {
  Json out = env;
  out["_links"] = selfLinks(path(projectKey, env["key"].get<std::string>()));
  return out;
}

void addEnvironmentRoutes(Router& router) {
  router.add("POST", "/projects/{}/environments", postEnvironment);
  router.add("GET", "/projects/{}/environments", listEnvironments);
  router.add("GET", "/projects/{}/environments/{}", getEnvironment);
  router.add("PATCH", "/projects/{}/environments/{}", patchEnvironment);
  router.add("DELETE", "/projects/{}/environments/{}", deleteEnvironment);
}

}  // namespace emulator
