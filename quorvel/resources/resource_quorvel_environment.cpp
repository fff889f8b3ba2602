/*
 * Implements an environment's lifecycle against the service, where the project key and the
 * environment key together address it and, joined by a slash, form its ID. A create posts the
 * basic settings, records the ID and goes through the update, which patches what the post does not
 * carry. Update and create both finish in the read, the one place that fills the state from a
 * reply. The delete and the two plan checks share a helper that asks the service what would
 * disappear along with the environment. Registration on the last line ties the type name to the
 * function that builds the resource.
 */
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

namespace {

// Declared ahead because `resourceEnvironment` takes the addresses of functions defined further
// down. The read is missing here since the header declares it for other users.
plugin::Error resourceEnvironmentCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceEnvironmentUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceEnvironmentDelete(plugin::ResourceData& d, const plugin::Meta& meta);
std::pair<bool, plugin::Error> resourceEnvironmentExists(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceEnvironmentImport(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Diagnostics environmentDestroyCheck(const plugin::Value& prior, const plugin::Value& planned,
                                            const plugin::Meta& meta);
plugin::Diagnostics environmentReplaceCheck(const plugin::Value& prior, const plugin::Value& planned,
                                            const plugin::Meta& meta);
plugin::Diagnostics environmentDeletesWarning(const std::string& projectKey, const std::string& key,
                                              const std::string& what, const plugin::Meta& meta);

}  // namespace

using plugin::Schema;
using plugin::ValueType;

// Collects the schema and the callbacks into one record for the host. `project_key` is added on
// top of the shared environment schema, and with `forceNew` a change to it replaces the
// environment instead of patching it.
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
  // The two checks cover different plans: this one a destroy, the next one a change of keys that
  // replaces the environment.
  r.destroyCheck = environmentDestroyCheck;
  r.planCheck = environmentReplaceCheck;
  r.exists = resourceEnvironmentExists;
  // The same two attributes that make up the ID, in the same order.
  r.identity = {.attributes = {{"project_key", "The key of the project the environment belongs to"},
                               {"key", "The environment's key"}}};
  r.importer = resourceEnvironmentImport;
  return r;
}

namespace {

// Works in three steps: post, patch, read. The ID is set between the first two, and the place
// matters: before it a failure means nothing is tracked, after it the environment stays in the
// state.
plugin::Error resourceEnvironmentCreate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  const std::string name = d.getString("name");
  // Carries the name, key, color and TTL. Secure mode, event tracking, tags, comments and change
  // confirmation are left to the patch in `resourceEnvironmentUpdate`.
  qvapi::EnvironmentPost post;
  post.Name = name;
  post.Key = key;
  post.Color = d.getString("color");
  post.DefaultTtl = static_cast<float>(d.getInt("default_ttl"));

  // The helper gets the create and a lookup of the same key. What the lookup saw comes back as
  // `seen` and is used below to word the error.
  auto [created, seen] =
      createUnlessThere([&] { return c.qv->EnvironmentsApi.PostEnvironment(c.ctx, projectKey, post); },
                        [&] { return c.qv->EnvironmentsApi.GetEnvironment(c.ctx, projectKey, key); }, c.ctx);
  auto& [env, resp, err] = created;
  if (err) {
    // The record is printed whole: each of its texts is cut, so a huge name buries nothing.
    qvapi::EnvironmentPost shown = post;
    // Works on the copy `shown`, so the cut texts reach the message but not the record that was
    // posted.
    for (auto* text : {&shown.Name, &shown.Key, &shown.Color}) *text = qvapi::shortText(*text);
    for (auto& tag : shown.Tags) tag = qvapi::shortText(tag);
    std::string message = qvapi::Sprintf("failed to create environment: [%+v] for project key: %s: %s", shown,
                                         qvapi::shortText(projectKey), handleQvapiErr(err));
    // The service makes these two with every project, so a create of either in a new one conflicts.
    if (isConflict(err) && (key == "production" || key == "test")) {
      message = qvapi::Sprintf(
          "failed to create environment %q for project key: %s: %s\n\nEvery new project already has the "
          "environments \"production\" and \"test\": this one was made with the project.",
          key, qvapi::shortText(projectKey), handleQvapiErr(err));
    }
    // The last argument has the form that `resourceEnvironmentImport` takes, such as "shop/prod".
    return withImportHint(message, seen, resp, "quorvel_environment", projectKey + "/" + key);
  }
  // The environment exists now: track it before the follow-up patch, so a failed patch leaves it
  // in the state (marked for replacement) instead of orphaned on the service.
  d.setId(projectKey + "/" + key);
  // Reuses the update to send the settings the post had no field for. Its error is wrapped, so the
  // user sees which environment exists but is not fully set up.
  if (auto updateErr = resourceEnvironmentUpdate(d, meta)) {
    return qvapi::Sprintf("failed to update environment with name %q key %q for projectKey %q: %v", name, key,
                          projectKey, *updateErr);
  }
  return resourceEnvironmentRead(d, meta);
}

// Sends the changed settings as one patch and then reads the result back. The keys come from the
// attributes and not from the ID, and the list below has no operation for either of them.
plugin::Error resourceEnvironmentUpdate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  // Lists an operation for each setting that can be patched, and the helper keeps those whose
  // value changed: a plan that changes just the color sends `/color` alone. The lambda's own `d`
  // hides the outer one, so the helper decides which data the list is built from. A setting added
  // here also needs its line in `resourceEnvironmentRead`, or the state would not follow the
  // service.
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
  // Sending the same patch again after a conflict does no harm, because each operation replaces a
  // value outright and adds nothing to what is there.
  auto result = repeatUntilNoConflict(
      [&] { return c.qv->EnvironmentsApi.PatchEnvironment(c.ctx, projectKey, key, patch); }, c.ctx);
  if (result.err) {
    return qvapi::Sprintf("failed to update environment with key %q for project: %q: %s", key, projectKey,
                          handleQvapiErr(result.err));
  }
  return resourceEnvironmentRead(d, meta);
}

}  // namespace

// Fills the state from the service; create and update call it as their last step. It stands
// outside the unnamed namespace because the header offers it to other code.
plugin::Error resourceEnvironmentRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  auto [env, resp, err] = fetchForRead(d, [&] { return c.qv->EnvironmentsApi.GetEnvironment(c.ctx, projectKey, key); });
  // Has to come before the general check: a 404 is an error as well, and would otherwise fail the
  // refresh instead of removing the environment from the state.
  if (isNotFound(err)) {
    return goneOnRead(d, qvapi::Sprintf("failed to find environment with key %q in project %q, removing from state",
                                        key, projectKey));
  }
  if (err) {
    return qvapi::Sprintf("failed to get environment with key %q for project key: %q: %v", key, projectKey,
                          handleQvapiErr(err));
  }
  // Rebuilt from the two keys on each read, so the ID and the attributes cannot drift apart.
  d.setId(projectKey + "/" + key);
  d.set("key", env.Key);
  d.set("name", env.Name);
  // The two keys and the client-side ID are made by the service. The last is the environment's own
  // `Id` under another name.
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

namespace {

// Treats an environment that is already gone as deleted, so a repeated destroy succeeds.
plugin::Error resourceEnvironmentDelete(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  // Has to be gathered before the delete, since the segments and the targeting cannot be listed
  // once the environment is gone. The result is held back until the delete has worked.
  plugin::Diagnostics deletes = environmentDeletesWarning(projectKey, key, "Deleting", meta);
  auto [resp, err] = c.qv->EnvironmentsApi.DeleteEnvironment(c.ctx, projectKey, key);
  // Looked at before `err`, because a 404 arrives as an error too. On this path the gathered
  // warnings are dropped: this call removed nothing.
  if (deleteGone(d, resp, "environment " + plugin::quote(key) + " in project " + plugin::quote(projectKey)))
    return std::nullopt;
  if (err) {
    return qvapi::Sprintf("failed to delete environment with key %q from project %q: %s", key, projectKey,
                          handleQvapiErr(err));
  }
  // Reached just after a successful delete, so a failed one does not claim that anything was
  // removed.
  for (const auto& w : deletes) d.addWarning(w.summary, w.detail);
  return std::nullopt;
}

std::pair<bool, plugin::Error> resourceEnvironmentExists(plugin::ResourceData& d, const plugin::Meta& meta) {
  return environmentExists(d.getString("project_key"), d.getString("key"), clientOf(meta), &d);
}

}  // namespace

// Shared by this resource, which passes its own data as `keep`, and by callers that have just the
// two keys and leave it null. The lambda does no more than word the error.
std::pair<bool, plugin::Error> environmentExists(const std::string& projectKey, const std::string& key, const Client& c,
                                                 plugin::ResourceData* keep) {
  return foundOnService(
      c.qv->EnvironmentsApi.GetEnvironment(c.ctx, projectKey, key), keep, [&](const qvapi::error& err) {
        return qvapi::Sprintf("failed to get environment with key %q for project %q: %s", key, projectKey, err);
      });
}

namespace {

// Accepts an ID with exactly one slash. "shop/prod" splits at position 4 into project "shop" and
// key "prod", while "shop" and "shop/prod/d1" are refused. No request is sent here; the settings
// come with the read that follows.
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

// The service deletes an environment's segments and destinations with it, and every flag's
// targeting there; resources that manage them keep claiming them until a refresh. Named from the
// service, so the plan says what goes.
plugin::Diagnostics environmentDeletesWarning(const std::string& projectKey, const std::string& key,
                                              const std::string& what, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  std::vector<std::string> segments, flags;
  auto [segs, segResp, segErr] = c.qv->UserSegmentsApi.GetUserSegments(c.ctx, projectKey, key);
  if (segErr) return {};  // gone already, or unreadable: nothing to tell that is sure
  for (const auto& s : segs.Items) segments.push_back(plugin::quote(s.Key));
  qvapi::GetFeatureFlagsOpts opts;
  // Names the environment in the request, as just the flags' settings there matter.
  opts.Env = key;
  auto [list, flagResp, flagErr] = c.qv->FeatureFlagsApi.GetFeatureFlags(c.ctx, projectKey, &opts);
  if (flagErr) return {};
  for (const auto& f : list.Items) {
    // A flag without an entry for this environment has no targeting here to lose.
    auto it = f.Environments.find(key);
    if (it == f.Environments.end()) continue;
    const auto& t = it->second;
    // A flag counts if it is on or if it has rules, targets or prerequisites here. One that is off
    // and has none of these would lose nothing and is not named.
    if (t.On || !t.Rules.empty() || !t.Targets.empty() || !t.Prerequisites.empty())
      flags.push_back(plugin::quote(f.Key));
  }
  // Destinations are not looked up, so they do not bring about a warning by themselves; the text
  // below mentions them without names.
  if (segments.empty() && flags.empty()) return {};
  // Puts the separator before each entry but the first: two quoted keys give `"a", "b"`, and an
  // empty list gives an empty text.
  auto join = [](const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
  };
  std::string detail = "The service deletes with environment " + plugin::quote(key) + " of project " +
                       plugin::quote(projectKey) + " everything in it:";
  if (!segments.empty()) detail += "\n  segments: " + join(segments);
  if (!flags.empty()) detail += "\n  the targeting of flags: " + join(flags);
  detail +=
      "\n  and its data-export destinations.\nResources that manage them (quorvel_segment, "
      "quorvel_feature_flag_environment, quorvel_destination) keep claiming them until the next refresh, which "
      "creates them again. To have them follow in the same apply, add to each\n  lifecycle { replace_triggered_by "
      "= [quorvel_environment.<name>] }";
  // `what` is the first word of the summary, as in: Replacing environment "shop/prod" deletes what
  // is in it on the service.
  plugin::Diagnostic w = plugin::warningDiag(what + " environment " + plugin::quote(projectKey + "/" + key) +
                                             " deletes what is in it on the service");
  w.detail = std::move(detail);
  return {w};
}

// Uses the prior value, which describes the environment that is about to go; the planned one is
// left unnamed because it is not needed.
plugin::Diagnostics environmentDestroyCheck(const plugin::Value& prior, const plugin::Value&,
                                            const plugin::Meta& meta) {
  return environmentDeletesWarning(prior.get("project_key").asString(), prior.get("key").asString(), "Destroying",
                                   meta);
}

// A replace the plan shows by new keys: the old environment goes. (A replace the host forces,
// -replace or a taint, plans the create half with no prior state, and the hosts drop that call's
// warnings: the delete tells it at apply.)
plugin::Diagnostics environmentReplaceCheck(const plugin::Value& prior, const plugin::Value& planned,
                                            const plugin::Meta& meta) {
  // A null prior is a create, with nothing to lose. Equal keys mean an update in place, so a new
  // color costs no extra requests while planning. A key changed from "prod" to "live" goes on to
  // the lookup, for the old "prod".
  if (prior.isNull() ||
      (prior.get("project_key") == planned.get("project_key") && prior.get("key") == planned.get("key")))
    return {};
  return environmentDeletesWarning(prior.get("project_key").asString(), prior.get("key").asString(), "Replacing", meta);
}

// Constructing this object at program start registers the type; nothing else in the file refers to
// it.
const plugin::TypeRegistration kRegistration{"quorvel_environment", resourceEnvironment};
}  // namespace

}  // namespace quorvel
