/*
 * Serves the project endpoints and completes project objects with their defaults. Handlers look up
 * or validate first and change the store last, except that creation must store the project before
 * its environments and therefore undoes its work when one of them fails. Environments, flags,
 * segments and destinations live in collections of their own, keyed by project or by project and
 * environment, so deletion clears each of them separately. Replies that show a project go through
 * render, which works on a copy.
 */
#include "emulator/families.h"
#include "emulator/fields.h"
#include "emulator/paging.h"
#include "emulator/patch.h"

namespace emulator {
namespace {

const Fields& projectFields() {
  static const Fields fields = {
      {"_id", Type::String, "", false},
      {"key", Type::String, "", false},
      {"name", Type::String, ""},
      {"includeInSnippetByDefault", Type::Bool, false},
      {"tags", Type::StringList, Json::array()},
  };
  return fields;
}

// The creation body also takes the environments to create with the project.
const Fields& projectBodyFields() {
  static const Fields fields = [] {
    // Extends a copy, so projectFields, which patchProject checks against, stays without
    // "environments".
    Fields f = projectFields();
    f.push_back({"environments", Type::Array, Json::array()});
    return f;
  }();
  return fields;
}

const std::vector<std::string> kPostFields = {"name", "key", "includeInSnippetByDefault", "tags", "environments"};

// What the service gives a project created without environments.
const Json& defaultEnvironments() {
  static const Json envs = Json::array({
      {{"key", "production"}, {"name", "Production"}, {"color", "417505"}},
      {{"key", "test"}, {"name", "Test"}, {"color", "F5A623"}},
  });
  return envs;
}

// Environments are gathered from their own collection for each reply, and neither they nor the
// links are written back to the stored project.
Json render(Store& store, const Json& project) {
  const std::string key = project["key"].get<std::string>();
  Json out = project;
  out["environments"] = Json::array();
  for (const auto& e : listIn(store, "environments", key)) out["environments"].push_back(renderEnvironment(key, e));
  out["_links"] = selfLinks("/projects/" + key);
  return out;
}

Reply postProject(Call& call) {
  Store& store = *call.store;
  Json body = call.body();
  checkBody(body, projectBodyFields(), kPostFields, "project");
  if (!body.contains("name") || !body["name"].is_string() || body["name"] == "")
    throw badRequest("field \"name\" is required");
  // A missing key is handed over as null; the next line relies on checkKey having refused anything
  // but a string.
  checkKey(body.value("key", Json()), "project key");
  const std::string key = body["key"].get<std::string>();
  if (store.findProject(key) != nullptr) throw conflict("a project with key \"" + key + "\" already exists");

  Json project;
  // A null member is treated as absent, so completeProject can give it the default.
  for (const char* m : {"key", "name", "includeInSnippetByDefault", "tags"})
    if (body.contains(m) && !body[m].is_null()) project[m] = body[m];
  completeProject(store, project);
  store.addProject(std::move(project));
  // The project starts with an empty list of environments, which createEnvironment then fills one
  // by one.
  environmentsOf(store, key) = Json::array();

  const Json envs = body.value("environments", Json());
  // Absent, null and empty all lead to the two defaults. Both branches are const lvalues, so this
  // binds without a copy, and envs has to stay a named variable for the reference to remain valid.
  const Json& toCreate = envs.is_array() && !envs.empty() ? envs : defaultEnvironments();
  try {
    for (const auto& post : toCreate) createEnvironment(store, key, post);
  } catch (...) {
    // A bad or duplicate environment fails the whole create: take back what it added.
    store.eraseProject(key);
    store.data()["environments"].erase(key);
    store.data()["flags"].erase(key);
    throw;
  }
  // The local project was moved into the store, so it is looked up again by the separately copied
  // key.
  return created(render(store, *store.findProject(key)));
}

Reply getProject(Call& call) { return ok(render(*call.store, requireProject(*call.store, call.param(0)))); }

Reply listProjects(Call& call) {
  Json items = Json::array();
  for (const auto& p : call.store->data()["projects"]) items.push_back(render(*call.store, p));
  return ok(page(call, items));
}

Reply patchProject(Call& call) {
  Json& project = requireProject(*call.store, call.param(0));
  // The patch runs on a copy, and the stored project is replaced only after the checks, so a
  // refused patch changes nothing.
  Json patched = applyPatch(project, call.body());
  checkPatched(project, patched, projectFields(), "project");
  complete(patched, projectFields());
  project = std::move(patched);
  return ok(render(*call.store, project));
}

Reply deleteProject(Call& call) {
  Store& store = *call.store;
  // This reference points into the call's parameters and not into the stored project, so it
  // outlives the erasures below.
  const std::string& key = call.param(0);
  requireProject(store, key);
  store.eraseProject(key);
  store.data()["environments"].erase(key);
  store.data()["flags"].erase(key);
  // Scopes are "<projectKey>/<envKey>", sorted: this project's form one run of keys.
  const std::string prefix = key + "/";
  for (const char* collection : {"segments", "destinations"}) {
    auto& scoped = store.data()[collection].get_ref<Json::object_t&>();
    // The slash in the prefix keeps similar keys apart: deleting "app" removes "app/test" but not
    // "app2/test". erase returns the following entry, so the loop goes on with a valid iterator.
    auto it = scoped.lower_bound(prefix);
    while (it != scoped.end() && it->first.compare(0, prefix.size(), prefix) == 0) it = scoped.erase(it);
  }
  return deleted();
}

}  // namespace

void completeProject(Store& store, Json& project) {
  if (!project.is_object()) throw badRequest("a project must be a JSON object");
  checkKey(project.value("key", Json()), "project key");
  complete(project, projectFields());
  // The id is drawn after the shape and key checks, so a project refused by them uses none up.
  if (project["_id"] == "") project["_id"] = store.newId();
  if (project["name"] == "") project["name"] = project["key"];
}

void addProjectRoutes(Router& router) {
  router.add("GET", "/projects", listProjects);
  router.add("POST", "/projects", postProject);
  router.add("GET", "/projects/{}", getProject);
  router.add("PATCH", "/projects/{}", patchProject);
  router.add("DELETE", "/projects/{}", deleteProject);
}

}  // namespace emulator
