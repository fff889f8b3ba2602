#include "quorvel/resources/resource_quorvel_project.h"

#include <vector>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/registration.h"
#include "quorvel/blocks/environments_helper.h"
#include "quorvel/blocks/tags_helper.h"
#include "quorvel/helper.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

namespace {

plugin::Error resourceProjectCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceProjectRead(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceProjectUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceProjectDelete(plugin::ResourceData& d, const plugin::Meta& meta);
std::pair<bool, plugin::Error> resourceProjectExists(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceProjectImport(plugin::ResourceData& d, const plugin::Meta& meta);

}  // namespace

using plugin::Schema;
using plugin::ValueType;

namespace {

constexpr const char* kEnvironmentsDeprecation =
    "The 'environments' attribute is now deprecated. Please use the quorvel_environment resource to maintain "
    "future compatability.";

// Sends the managed fields of every listed environment; stops at the first failure. Environments
// are only patched, never created or deleted: the list names existing ones.
plugin::Error patchNestedEnvironments(plugin::ResourceData& d, const Client& c, const std::string& projectKey) {
  auto build = [](const plugin::Value& env) {
    return std::vector<qvapi::PatchOperation>{
        patchReplace("/name", env.get("name").asString()),
        patchReplace("/color", env.get("color").asString()),
        patchReplace("/defaultTtl", env.get("default_ttl").asInt()),
        patchReplace("/secureMode", env.get("secure_mode").asBool()),
        patchReplace("/defaultTrackEvents", env.get("default_track_events").asBool()),
        patchReplace("/tags", stringsFromSchemaSet(env.get("tags"))),
        patchReplace("/requireComments", env.get("require_comments").asBool()),
        patchReplace("/confirmChanges", env.get("confirm_changes").asBool()),
    };
  };
  // Each listed environment sends only what differs from its stored element (all on create).
  const plugin::Value prior = d.getChange("environments").first;
  const plugin::Value::List stored = prior.isNull() ? plugin::Value::List{} : prior.asList();
  for (const auto& env : d.getList("environments")) {
    const std::string envKey = env.get("key").asString();
    auto patch = build(env);
    for (const auto& was : stored)
      if (was.get("key").asString() == envKey) patch = dropUnchanged(std::move(patch), build(was));
    if (patch.empty()) continue;
    auto result = repeatUntilNoConflict(
        [&] { return c.qv->EnvironmentsApi.PatchEnvironment(c.ctx, projectKey, envKey, patch); }, c.ctx);
    if (result.err) {
      return qvapi::Sprintf("failed to update environment with key %q for project: %q: %+v", envKey, projectKey,
                            result.err);
    }
  }
  return std::nullopt;
}

// The service's environments as the nested list shows them. A list that already names
// environments keeps to those, in its order (dropping any the service no longer has): a shorter,
// reordered or re-keyed list then plans quietly instead of showing the others as removed forever.
// An empty list takes every environment of the project, in the service's order.
std::vector<qvapi::Environment> listedEnvironments(const plugin::Value::List& listed,
                                                   const std::vector<qvapi::Environment>& service) {
  if (listed.empty()) return service;
  std::vector<qvapi::Environment> out;
  for (const auto& want : listed) {
    const std::string key = want.get("key").asString();
    for (const auto& env : service) {
      if (env.Key == key) {
        out.push_back(env);
        break;
      }
    }
  }
  return out;
}

}  // namespace

plugin::Resource resourceProject() {
  plugin::Resource r;
  r.description = "A Quorvel project: its key, name and tags. Manage its environments with quorvel_environment.";
  r.schema["key"] = Schema{.type = ValueType::String,
                           .required = true,
                           .forceNew = true,
                           .description =
                               "The project key, unique in the account: letters, digits, '.', '_' or '-', "
                               "starting with a letter or digit",
                           .validateFunc = validateKey()};
  r.schema["name"] = Schema{.type = ValueType::String,
                            .required = true,
                            .description = "The project's human-readable name",
                            .validateFunc = plugin::nonEmptyRule()};
  r.schema["tags"] = tagsSchema();
  // A nested environment is only ever patched, so changing its key must not replace the project
  // (and delete every flag in it): only the project's own key does.
  plugin::SchemaMap nested = environmentSchema();
  nested["key"].forceNew = false;
  r.schema["environments"] = Schema{.type = ValueType::List,
                                    .optional = true,
                                    .computed = true,
                                    .description =
                                        "The settings of existing environments of the project, patched in "
                                        "place; never creates or deletes an environment",
                                    .deprecated = kEnvironmentsDeprecation,
                                    .elemResource = plugin::blockOf(std::move(nested))};
  r.create = resourceProjectCreate;
  r.read = resourceProjectRead;
  r.update = resourceProjectUpdate;
  r.del = resourceProjectDelete;
  r.exists = resourceProjectExists;
  r.identity = {.attributes = {{"key", "The project's key"}}};
  r.importer = resourceProjectImport;
  return r;
}

namespace {

plugin::Error resourceProjectCreate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string key = d.getString("key");
  const std::string name = d.getString("name");
  qvapi::ProjectBody body;
  body.Name = name;
  body.Key = key;
  body.Environments = environmentPostsFromResourceData(d);

  qvapi::logLine(qvapi::Sprintf("[DEBUG] creating project with key %q", key));
  auto [created, seen] = createUnlessThere([&] { return c.qv->ProjectsApi.PostProject(c.ctx, body); },
                                           [&] { return c.qv->ProjectsApi.GetProject(c.ctx, key); }, c.ctx);
  auto& [project, resp, err] = created;
  if (err) {
    // No ID: a project that failed to be created (e.g. one that already exists) must not end
    // up tracked, or the next apply would replace, and so delete, somebody else's project.
    return withImportHint(qvapi::Sprintf("failed to create project with name %s and projectKey %s: %v",
                                         qvapi::shortText(name), qvapi::shortText(key), handleQvapiErr(err)),
                          seen, resp, "quorvel_project", key);
  }
  // From here on the project exists: keep it tracked even if the follow-up patch fails.
  d.setId(key);
  if (auto updateErr = resourceProjectUpdate(d, meta)) {
    return qvapi::Sprintf("failed to update project with name %s and projectKey %s: %v", qvapi::shortText(name),
                          qvapi::shortText(key), *updateErr);
  }
  return std::nullopt;
}

plugin::Error resourceProjectUpdate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string key = d.getString("key");
  auto patch = changedOperations(d, [](const plugin::ResourceData& d) {
    return std::vector<qvapi::PatchOperation>{
        patchReplace("/name", d.getString("name")),
        patchReplace("/tags", stringsFromResourceData(d, "tags")),
    };
  });
  if (!patch.empty()) {  // empty when only the nested list (or nothing the service holds) changed
    auto result = repeatUntilNoConflict([&] { return c.qv->ProjectsApi.PatchProject(c.ctx, key, patch); }, c.ctx);
    if (result.err) {
      return qvapi::Sprintf("failed to update project with key %q: %s", key, handleQvapiErr(result.err));
    }
  }
  // Only a list that changed is sent. A list left out of the configuration plans as it was last
  // read, and re-sending that would revert changes made through quorvel_environment meanwhile.
  if (d.hasChange("environments")) {
    if (auto err = patchNestedEnvironments(d, c, key)) return err;
  }
  return resourceProjectRead(d, meta);
}

plugin::Error resourceProjectRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  // The read that completes an import (nothing but the key known yet) leaves the deprecated list
  // empty, so configuration generated from the import holds no deprecated block; the next
  // refresh fills it.
  const bool importing = d.getString("name").empty() && d.getList("environments").empty();
  // With omit_project_environments, a list the plan or state holds empty (no block configured)
  // stays empty. A list kept in the state before stays: the host holds the plan to it.
  const bool omitted = clientOf(meta).omitProjectEnvironments && d.getList("environments").empty();
  return projectRead(d, meta, !importing && !omitted);
}

}  // namespace

plugin::Error projectRead(plugin::ResourceData& d, const plugin::Meta& meta, bool showEnvironments) {
  const Client& c = clientOf(meta);
  const std::string key = d.getString("key");
  auto [project, resp, err] = fetchForRead(d, [&] { return c.qv->ProjectsApi.GetProject(c.ctx, key); });
  if (isNotFound(err))
    return goneOnRead(d, qvapi::Sprintf("failed to find project with key %q, removing from state", key));
  if (err) return qvapi::Sprintf("failed to get project with key %q: %v", key, err);

  d.set("key", project.Key);
  d.set("name", project.Name);
  const auto shown = showEnvironments ? listedEnvironments(d.getList("environments"), project.Environments)
                                      : std::vector<qvapi::Environment>{};
  d.set("environments", environmentsToResourceData(shown));
  d.set("tags", project.Tags);
  return std::nullopt;
}

namespace {

plugin::Error resourceProjectDelete(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string key = d.getString("key");
  auto [resp, err] = c.qv->ProjectsApi.DeleteProject(c.ctx, key);
  if (deleteGone(d, resp, "project " + plugin::quote(key))) return std::nullopt;
  if (err) return qvapi::Sprintf("failed to delete project with key %q: %s", key, handleQvapiErr(err));
  return std::nullopt;
}

std::pair<bool, plugin::Error> resourceProjectExists(plugin::ResourceData& d, const plugin::Meta& meta) {
  return projectExists(d.getString("key"), clientOf(meta), &d);
}

}  // namespace

std::pair<bool, plugin::Error> projectExists(const std::string& projectKey, const Client& c,
                                             plugin::ResourceData* keep) {
  return foundOnService(
      c.qv->ProjectsApi.GetProject(c.ctx, projectKey), keep,
      [&](const qvapi::error& err) { return qvapi::Sprintf("failed to get project with key %q: %v", projectKey, err); },
      "got 404 when getting project. returning false.");
}

namespace {

plugin::Error resourceProjectImport(plugin::ResourceData& d, const plugin::Meta&) {
  if (!isKey(d.id())) {
    return qvapi::Sprintf(
        "found unexpected project id format: %q expected format: 'project_key' (letters, digits, "
        "'.', '-' or '_', starting with a letter or digit)",
        d.id());
  }
  d.set("key", d.id());
  return std::nullopt;
}

const plugin::TypeRegistration kRegistration{"quorvel_project", resourceProject};
}  // namespace

}  // namespace quorvel
