#include "quorvel/resources/resource_quorvel_environment.h"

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

static plugin::Error resourceEnvironmentCreate(plugin::ResourceData& d, const plugin::Meta& meta);
static plugin::Error resourceEnvironmentUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
static plugin::Error resourceEnvironmentDelete(plugin::ResourceData& d, const plugin::Meta& meta);
static std::pair<bool, plugin::Error> resourceEnvironmentExists(plugin::ResourceData& d, const plugin::Meta& meta);
static plugin::Error resourceEnvironmentImport(plugin::ResourceData& d, const plugin::Meta& meta);

using plugin::Schema;
using plugin::ValueType;

plugin::Resource resourceEnvironment() {
  plugin::Resource r;
  r.description = "An environment of a Quorvel project: its settings and the SDK keys the service generates.";
  r.schema = environmentSchema();
  // Required: without it every request would name an empty project ("/projects//environments").
  r.schema["project_key"] = Schema{.type = ValueType::String,
                                   .required = true,
                                   .forceNew = true,
                                   .description = "The key of the project the environment belongs to",
                                   .validateFunc = validateKey()};
  r.create = resourceEnvironmentCreate;
  r.read = resourceEnvironmentRead;
  r.update = resourceEnvironmentUpdate;
  r.del = resourceEnvironmentDelete;
  r.exists = resourceEnvironmentExists;
  r.identity = {.attributes = {{"project_key", "The key of the project the environment belongs to"},
                               {"key", "The environment's key"}}};
  r.importer = resourceEnvironmentImport;
  return r;
}

plugin::Error resourceEnvironmentCreate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  const std::string name = d.getString("name");
  qvapi::EnvironmentPost post;
  post.Name = name;
  post.Key = key;
  post.Color = d.getString("color");
  post.DefaultTtl = static_cast<float>(d.getInt("default_ttl"));

  auto [created, seen] =
      createUnlessThere([&] { return c.qv->EnvironmentsApi.PostEnvironment(c.ctx, projectKey, post); },
                        [&] { return c.qv->EnvironmentsApi.GetEnvironment(c.ctx, projectKey, key); }, c.ctx);
  auto& [env, resp, err] = created;
  if (err) {
    std::string message = qvapi::Sprintf("failed to create environment: [%+v] for project key: %s: %s", post,
                                         projectKey, handleQvapiErr(err));
    // The service makes these two with every project, so a create of either in a new one conflicts.
    if (resp && resp->StatusCode == 409 && (key == "production" || key == "test")) {
      message = qvapi::Sprintf(
          "failed to create environment %q for project key: %s: %s\n\nEvery new project already has the "
          "environments \"production\" and \"test\": this one was made with the project.",
          key, projectKey, handleQvapiErr(err));
    }
    return withImportHint(message, seen, resp, "quorvel_environment", projectKey + "/" + key);
  }
  // The environment exists now: track it before the follow-up patch, so a failed patch leaves it
  // in the state (marked for replacement) instead of orphaned on the service.
  d.setId(projectKey + "/" + key);
  if (auto updateErr = resourceEnvironmentUpdate(d, meta)) {
    return qvapi::Sprintf("failed to update environment with name %q key %q for projectKey %q: %v", name, key,
                          projectKey, *updateErr);
  }
  return resourceEnvironmentRead(d, meta);
}

plugin::Error resourceEnvironmentUpdate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  auto patch = changedOperations(d, [](const plugin::ResourceData& d) {
    return std::vector<qvapi::PatchOperation>{
        patchReplace("/name", d.getString("name")),
        patchReplace("/color", d.getString("color")),
        patchReplace("/defaultTtl", d.getInt("default_ttl")),
        patchReplace("/secureMode", d.getBool("secure_mode")),
        patchReplace("/defaultTrackEvents", d.getBool("default_track_events")),
        patchReplace("/tags", stringsFromResourceData(d, "tags")),
        patchReplace("/requireComments", d.getBool("require_comments")),
        patchReplace("/confirmChanges", d.getBool("confirm_changes")),
    };
  });
  if (patch.empty()) return resourceEnvironmentRead(d, meta);  // nothing the service holds changed
  auto result = repeatUntilNoConflict(
      [&] { return c.qv->EnvironmentsApi.PatchEnvironment(c.ctx, projectKey, key, patch); }, c.ctx);
  if (result.err) {
    return qvapi::Sprintf("failed to update environment with key %q for project: %q: %s", key, projectKey,
                          handleQvapiErr(result.err));
  }
  return resourceEnvironmentRead(d, meta);
}

plugin::Error resourceEnvironmentRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  auto [env, resp, err] = fetchForRead(d, [&] { return c.qv->EnvironmentsApi.GetEnvironment(c.ctx, projectKey, key); });
  if (isStatusNotFound(resp)) {
    return goneOnRead(d, qvapi::Sprintf("failed to find environment with key %q in project %q, removing from state",
                                        key, projectKey));
  }
  if (err) {
    return qvapi::Sprintf("failed to get environment with key %q for project key: %q: %v", key, projectKey,
                          handleQvapiErr(err));
  }
  d.setId(projectKey + "/" + key);
  d.set("key", env.Key);
  d.set("name", env.Name);
  d.set("api_key", env.ApiKey);
  d.set("mobile_key", env.MobileKey);
  d.set("client_side_id", env.Id);
  d.set("color", env.Color);
  d.set("default_ttl", static_cast<int64_t>(env.DefaultTtl));
  d.set("secure_mode", env.SecureMode);
  d.set("default_track_events", env.DefaultTrackEvents);
  d.set("tags", env.Tags);
  d.set("require_comments", env.RequireComments);
  d.set("confirm_changes", env.ConfirmChanges);
  return std::nullopt;
}

plugin::Error resourceEnvironmentDelete(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  auto [resp, err] = c.qv->EnvironmentsApi.DeleteEnvironment(c.ctx, projectKey, key);
  if (deleteGone(d, resp, "environment " + plugin::quote(key) + " in project " + plugin::quote(projectKey)))
    return std::nullopt;
  if (err) {
    return qvapi::Sprintf("failed to delete environment with key %q from project %q: %s", key, projectKey,
                          handleQvapiErr(err));
  }
  return std::nullopt;
}

std::pair<bool, plugin::Error> resourceEnvironmentExists(plugin::ResourceData& d, const plugin::Meta& meta) {
  return environmentExists(d.getString("project_key"), d.getString("key"), clientOf(meta), &d);
}

std::pair<bool, plugin::Error> environmentExists(const std::string& projectKey, const std::string& key, const Client& c,
                                                 plugin::ResourceData* keep) {
  return foundOnService(
      c.qv->EnvironmentsApi.GetEnvironment(c.ctx, projectKey, key), keep, [&](const qvapi::error& err) {
        return qvapi::Sprintf("failed to get environment with key %q for project %q: %s", key, projectKey, err);
      });
}

plugin::Error resourceEnvironmentImport(plugin::ResourceData& d, const plugin::Meta&) {
  const std::string id = d.id();
  const auto slash = id.find('/');
  if (slash == std::string::npos || id.find('/', slash + 1) != std::string::npos) {
    return qvapi::Sprintf("found unexpected environment id format: %q expected format: 'project_key/env_key'", id);
  }
  d.set("project_key", id.substr(0, slash));
  d.set("key", id.substr(slash + 1));
  return std::nullopt;
}

namespace {
const plugin::TypeRegistration kRegistration{"quorvel_environment", resourceEnvironment};
}  // namespace

}  // namespace quorvel
