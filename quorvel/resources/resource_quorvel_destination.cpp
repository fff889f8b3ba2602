/*
 * Manages a data-export destination of one project environment, from schema to service calls,
 * under an ID of the form project/environment/destination. Create and update end in the read,
 * which writes the service's answer to the state but keeps configured credentials, because the
 * service returns them obscured. When a create may have landed without a clear reply, a
 * placeholder takes the last part of the ID. Read, update, delete and exists must first resolve
 * that placeholder by searching the service's list, and go on only with a real ID.
 */
#include "quorvel/resources/resource_quorvel_destination.h"

#include <string>
#include <vector>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/registration.h"
#include "quorvel/blocks/destination_helper.h"
#include "quorvel/blocks/tags_helper.h"
#include "quorvel/config.h"
#include "quorvel/helper.h"
#include "quorvel/lost_create_helper.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

namespace {

plugin::Error resourceDestinationCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceDestinationRead(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceDestinationUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceDestinationDelete(plugin::ResourceData& d, const plugin::Meta& meta);
std::pair<bool, plugin::Error> resourceDestinationExists(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceDestinationImport(plugin::ResourceData& d, const plugin::Meta& meta);

plugin::Error resolveUnconfirmedDestination(plugin::ResourceData& d, const Client& c);
std::pair<std::vector<std::string>, plugin::Error> destinationsLike(const Client& c, const std::string& projectKey,
                                                                    const std::string& envKey, const std::string& kind,
                                                                    const std::string& name);

}  // namespace

using plugin::Schema;
using plugin::ValueType;

namespace {

// Never put the wire config, a DestinationBody or a Destination into a message or a log line:
// they hold the credentials. Messages name the destination by its keys and _id only.

plugin::Value configValueOf(const ConfigMap& m) {
  plugin::Value::Fields fields;
  for (const auto& [k, v] : m) fields[k] = plugin::Value::string(v);
  return plugin::Value::map(std::move(fields));
}

}  // namespace

// Builds the schema and ties the functions below to it. Project, environment and kind force a new
// destination when they change; the name, the settings and the switch are updated in place.
plugin::Resource resourceDestination() {
  plugin::Resource r;
  r.description = "A data-export destination of a project's environment: kinesis, google-pubsub, mparticle or segment.";
  r.schema["project_key"] = Schema{.type = ValueType::String,
                                   .required = true,
                                   .forceNew = true,
                                   .description = "The Quorvel project key",
                                   .validateFunc = validateKey()};
  r.schema["env_key"] = Schema{.type = ValueType::String,
                               .required = true,
                               .forceNew = true,
                               .description = "The Quorvel environment key",
                               .validateFunc = validateKey()};
  r.schema["name"] = Schema{.type = ValueType::String,
                            .required = true,
                            .description = "a human-readable name for your data export destination",
                            .validateFunc = plugin::nonEmptyRule()};
  r.schema["kind"] = Schema{
      .type = ValueType::String,
      .required = true,
      .forceNew = true,
      .description = "The data export destination type - must be 'kinesis', 'google-pubsub', 'mparticle', or 'segment'",
      .validateFunc = plugin::oneOfRule({"kinesis", "google-pubsub", "mparticle", "segment"}, false)};
  Schema config{
      .type = ValueType::Map,
      .optional = true,
      .sensitive = true,
      .description =
          "The destination's settings, by kind: kinesis `region`, `role_arn`, `stream_name`; "
          "google-pubsub `project`, `topic`; mparticle `api_key`, `secret`, `user_identity`, "
          "`environment`; segment `write_key`. Sensitive: it holds credentials, which the service "
          "returns obscured; the configured values are kept in the state, and a credential changed on the service "
          "(its readable last characters differ) shows as a change that apply restores. `config_wo` keeps them "
          "out of the state."};
  config.elem = plugin::elemOf(Schema{.type = ValueType::String});
  // `config` and `config_wo` exclude each other, so the settings have a single source. Both fields
  // name the other one.
  config.conflictsWith = {"config_wo"};
  r.schema["config"] = config;
  Schema configWo{.type = ValueType::Map,
                  .optional = true,
                  .sensitive = true,
                  .description =
                      "The destination's settings as a write-only value, never stored in the plan or the "
                      "state; the same keys as `config`. Sent on create, and on update only when "
                      "`config_wo_version` changes.",
                  .writeOnly = true,
                  .conflictsWith = {"config"}};
  configWo.elem = plugin::elemOf(Schema{.type = ValueType::String});
  r.schema["config_wo"] = configWo;
  // An ordinary stored number, unlike `config_wo` itself, so the update can compare old and new:
  // going from 1 to 2 sends the settings again, while editing `config_wo` and leaving the version
  // at 1 does not.
  r.schema["config_wo_version"] = Schema{.type = ValueType::Int,
                                         .optional = true,
                                         .description =
                                             "Change it to send `config_wo` again: the way to rotate the "
                                             "write-only settings."};
  r.schema["enabled"] = Schema{.type = ValueType::Bool,
                               .optional = true,
                               .description = "Whether the destination receives exported data (default false)"};
  // Create and update never send the tags and the read never sets them, so the state keeps what
  // was configured.
  Schema tags = tagsSchema();
  tags.description = "Tags kept in the Terraform state only; they are not sent to the service";
  r.schema["tags"] = tags;
  r.create = resourceDestinationCreate;
  r.read = resourceDestinationRead;
  r.update = resourceDestinationUpdate;
  r.del = resourceDestinationDelete;
  r.exists = resourceDestinationExists;
  r.identity = {
      .attributes = {{"project_key", "The key of the destination's project"},
                     {"env_key", "The key of the destination's environment"},
                     {"id", "The destination's ID on the service (24 hexadecimal digits)", false, validateID()}}};
  r.importer = resourceDestinationImport;
  r.validateResource = destinationConfigDiagnostics;
  return r;
}

namespace {

// Posts the destination and hands over to the read once it has an ID. A failure ends in one of two
// ways: the ID is cleared when the create certainly failed, or a placeholder is kept when it may
// have worked.
plugin::Error resourceDestinationCreate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  // The settings are worked out first, so that an error in them stops the create before a request
  // is sent.
  auto [config, configErr] = destinationConfigFromResourceData(d);
  if (configErr) return configErr;

  qvapi::DestinationBody body;
  body.Name = d.getString("name");
  body.Kind = d.getString("kind");
  body.Config = std::move(config);
  body.On = d.getBool("enabled");
  qvapi::logLine(qvapi::Sprintf("[DEBUG] creating %s destination %q in project %q, environment %q", body.Kind,
                                body.Name, projectKey, envKey));
  auto [destination, resp, err] = c.qv->DataExportDestinationsApi.PostDestination(c.ctx, projectKey, envKey, body);
  if (err) {
    const std::string failed = qvapi::Sprintf("failed to create destination with project key %q and env key %q: %s",
                                              projectKey, envKey, handleQvapiErr(err));
    // A destination has no key that would make a second POST meet 409: a create that may have
    // landed stays in the state, so the next refresh finds it instead of a second create.
    if (createMayHaveLanded(resp, err)) {
      // The placeholder stands where the destination's own ID would, so project and environment
      // keep their places in the ID. No error is returned, as the create is treated as done for
      // now; the failure text is passed along instead.
      keepUnconfirmed(d, projectKey + "/" + envKey + "/" + std::string(kUnconfirmedId), "destination", failed);
      return std::nullopt;
    }
    // Nothing was made, so the empty ID keeps the resource out of the state and the next apply
    // creates it.
    d.setId("");
    return failed;
  }
  // With project web, environment prod and destination 5f0c, the ID becomes web/prod/5f0c. It must
  // be set before the read, which takes the destination's part from it.
  d.setId(projectKey + "/" + envKey + "/" + destination.Id);
  return resourceDestinationRead(d, meta);
}

// Refreshes the state from the service. The destination's own ID comes from the resource ID, but
// project and environment come from their fields, which is why an import has to fill those two
// first.
plugin::Error resourceDestinationRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  if (isUnconfirmedId(d.id())) {
    // Stops on an error, and also when the search emptied the ID: then the create never landed and
    // there is nothing to read. Otherwise d.id() now holds the real ID, which is split below.
    if (auto err = resolveUnconfirmedDestination(d, c); err || d.id().empty()) return err;
  }
  auto [idProject, idEnv, destinationId, idErr] = destinationImportIDtoKeys(d.id());
  if (idErr) return idErr;
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  const std::string& id = destinationId;  // a lambda captures a variable, not a structured binding (clang 14)
  auto [destination, resp, err] =
      fetchForRead(d, [&] { return c.qv->DataExportDestinationsApi.GetDestination(c.ctx, projectKey, envKey, id); });
  if (isNotFound(err)) {
    return goneOnRead(
        d, qvapi::Sprintf("failed to find destination with id: %q in project %q, environment: %q, removing from state",
                          destinationId, projectKey, envKey));
  }
  if (err) return qvapi::Sprintf("failed to get destination with id %q: %s", destinationId, handleQvapiErr(err));

  // The service returns credentials obscured. Stored as they come, they would differ from the
  // configuration on each refresh, so the configured values are put back where they still fit the
  // reply.
  ConfigMap config = preserveObfuscatedConfigAttributes(configMapOf(d.get("config")),
                                                        destinationConfigToMap(destination.Kind, destination.Config));
  // Settings given write-only stay out of the state; an import (no kind yet) reads them.
  const bool keepConfig = !configMapOf(d.get("config")).empty() || d.getString("kind").empty();
  // keepConfig has to be worked out before these calls. An import is recognised by its empty kind,
  // and once kind is set it would look like a destination with write-only settings, whose `config`
  // is left alone.
  d.set("name", destination.Name);
  d.set("kind", destination.Kind);
  // Written when the state already holds settings or on an import. Skipped when `config` is empty
  // but the kind is known, as with `config_wo`; writing it then would put the write-only settings
  // into the state.
  if (keepConfig) d.set("config", configValueOf(config));
  d.set("enabled", destination.On);
  d.setId(projectKey + "/" + envKey + "/" + destination.Id);
  return std::nullopt;
}

// Sends a patch with the changed fields, then reads the result back. An unconfirmed destination is
// resolved first and gets its fields without a comparison to the state.
plugin::Error resourceDestinationUpdate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  // A destination whose create was not confirmed got only what the create sent: its state is no
  // record of the service, so every field goes.
  const bool unconfirmed = isUnconfirmedId(d.id());
  if (unconfirmed) {
    if (auto err = resolveUnconfirmedDestination(d, c)) return err;
    // An update cannot make the destination, so a search that found nothing is an error here,
    // while read and delete return quietly. The ID is already empty.
    if (d.id().empty())
      return "the destination whose create was not confirmed is not on the service; apply again to create it";
  }
  auto [idProject, idEnv, destinationId, idErr] = destinationImportIDtoKeys(d.id());
  if (idErr) return idErr;
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  // Run before anything is sent, so that unusable settings stop the update. The lambda below drops
  // the error of the same call and relies on this check for the planned values.
  auto [config, configErr] = destinationConfigFromResourceData(d);
  if (configErr) return configErr;
  // Write-only settings go again only with a new version: the host cannot tell they changed. A
  // new version sends the settings whatever the state says (the stored state holds none of the
  // write-only ones); without write-only settings, the configured values (which the state holds,
  // not the obscured ones) go when they differ from the stored ones.
  const bool writeOnly = !d.getWriteOnly("config_wo").isNull();
  // Three cases follow. `config_wo` with an unchanged version sends no settings, a changed version
  // always sends them, and a plain `config` with an unchanged version goes through the comparison.
  // Moving from `config_wo` to `config` and dropping the version counts as a change too.
  const bool newVersion = d.hasChange("config_wo_version");
  // Lists the fields in the order in which they are patched. Kind is included although a change of
  // it forces a new destination, because the full list is used for an unconfirmed one.
  auto fields = [&](const plugin::ResourceData& v) {
    std::vector<qvapi::PatchOperation> ops = {
        patchReplace("/name", v.getString("name")),
        patchReplace("/kind", v.getString("kind")),
        patchReplace("/on", v.getBool("enabled")),
    };
    // Left out when the version changed, since /config is then added once further down; otherwise
    // the patch could hold it twice.
    if (!writeOnly && !newVersion) ops.push_back(patchReplace("/config", destinationConfigFromResourceData(v).first));
    return ops;
  };
  std::vector<qvapi::PatchOperation> patch = unconfirmed ? fields(d) : changedOperations(d, fields);
  if (newVersion) patch.push_back(patchReplace("/config", config));
  // A change to the tags alone ends here, as does an edited `config_wo` with the same version.
  if (patch.empty()) return resourceDestinationRead(d, meta);  // nothing the service holds changed
  qvapi::logLine(qvapi::Sprintf("[DEBUG] updating destination with id %q in project %q, environment %q", destinationId,
                                projectKey, envKey));
  const std::string& id = destinationId;  // a lambda captures a variable, not a structured binding (clang 14)
  // The patch consists of replace operations with fixed values, so sending the same one again
  // after a conflict gives the same result.
  auto result = repeatUntilNoConflict(
      [&] { return c.qv->DataExportDestinationsApi.PatchDestination(c.ctx, projectKey, envKey, id, patch); }, c.ctx);
  if (result.err) {
    return qvapi::Sprintf("failed to update destination with id %q: %s", destinationId, handleQvapiErr(result.err));
  }
  return resourceDestinationRead(d, meta);
}

// Deletes the destination and treats one that is already gone as success, so that a destroy can be
// run again.
plugin::Error resourceDestinationDelete(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  if (isUnconfirmedId(d.id())) {
    // An empty ID without an error means that the create never landed: the delete is then done
    // without a request. A failed search is returned, since the destination may still exist.
    if (auto err = resolveUnconfirmedDestination(d, c); err || d.id().empty()) return err;
  }
  auto [idProject, idEnv, destinationId, idErr] = destinationImportIDtoKeys(d.id());
  if (idErr) return idErr;
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  qvapi::logLine(qvapi::Sprintf("[DEBUG] deleting destination with id %q in project %q, environment %q", destinationId,
                                projectKey, envKey));
  auto [resp, err] = c.qv->DataExportDestinationsApi.DeleteDestination(c.ctx, projectKey, envKey, destinationId);
  // Looked at before `err`: for a destination already gone the service answers with an error, yet
  // the goal of the delete is met.
  if (deleteGone(
          d, resp,
          qvapi::Sprintf("destination with id %q in project %q, environment %q", destinationId, projectKey, envKey))) {
    return std::nullopt;
  }
  if (err) return qvapi::Sprintf("failed to delete destination with id %q: %s", destinationId, handleQvapiErr(err));
  return std::nullopt;
}

// Tells whether the destination is on the service. The error must be read before the flag, because
// false also comes with a failed lookup.
std::pair<bool, plugin::Error> resourceDestinationExists(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  if (isUnconfirmedId(d.id())) {
    // A failed search must not pass for a missing destination, or the host would drop it from the
    // state and make a second one.
    if (auto err = resolveUnconfirmedDestination(d, c)) return {false, err};
    if (d.id().empty()) return {false, std::nullopt};
  }
  auto [idProject, idEnv, destinationId, idErr] = destinationImportIDtoKeys(d.id());
  if (idErr) return {false, idErr};
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  const std::string& id = destinationId;  // a lambda captures a variable, not a structured binding (clang 14)
  // The refresh asks exists first, so this is where a destination removed outside is noticed.
  return foundOnService(
      c.qv->DataExportDestinationsApi.GetDestination(c.ctx, projectKey, envKey, id), &d,
      [&](const qvapi::error& err) { return qvapi::Sprintf("failed to get destination with id %q: %s", id, err); },
      qvapi::Sprintf(
          "[WARN] failed to find destination with id: %q in project %q, environment: %q, removing from state",
          destinationId, projectKey, envKey));
}

// Finds destinations by kind and name, then keeps those in the given environment and returns their
// full project/environment/destination IDs. Names need not be unique, so several can come back and
// the caller has to choose.
std::pair<std::vector<std::string>, plugin::Error> destinationsLike(const Client& c, const std::string& projectKey,
                                                                    const std::string& envKey, const std::string& kind,
                                                                    const std::string& name) {
  qvapi::logLine(
      qvapi::Sprintf("[DEBUG] looking for the %s destination named %q in project %q, environment %q whose "
                     "create was not confirmed",
                     kind, name, projectKey, envKey));
  // The list holds the whole account's destinations; each names its environment in its self link.
  const std::string scope = "/destinations/" + qvapi::pathEscape(projectKey) + "/" + qvapi::pathEscape(envKey) + "/";
  // Filled by the callback below. Returning nullopt there moves on to the next destination, while
  // a text is the reason why the search failed.
  std::vector<std::string> ids;
  auto why = walkListPages<qvapi::GetDestinationsOpts>(
      "destination",
      [&](const qvapi::GetDestinationsOpts* page) {
        return c.qv->DataExportDestinationsApi.GetDestinations(c.ctx, page);
      },
      [&](const qvapi::Destination& dest) -> std::optional<std::string> {
        // Kind and name are compared first because they need no request; the lookup further down
        // is then made just for real candidates.
        if (dest.Kind != kind || dest.Name != name || dest.Id.empty()) return std::nullopt;
        const std::string self = dest.Links && dest.Links->Self ? dest.Links->Self->Href : "";
        // Searches from the end, so whatever stands before the last /destinations/ is ignored:
        // /api/destinations/web/prod/5f0c is compared from /destinations/web on.
        const size_t at = self.rfind("/destinations/");
        // Another slash after /destinations/ shows that the link names an environment. A link such
        // as /destinations/5f0c has none and falls through to the lookup.
        if (at != std::string::npos &&
            self.find('/', at + std::string_view("/destinations/").size()) != std::string::npos) {
          // The whole rest of the link must match, so environment prod does not match prod-eu. A
          // link to another environment settles the matter, and the destination is skipped without
          // a request.
          if (self.compare(at, std::string::npos, scope + qvapi::pathEscape(dest.Id)) == 0)
            ids.push_back(projectKey + "/" + envKey + "/" + dest.Id);
          return std::nullopt;
        }
        // No link to tell the environment by: ask the environment for it.
        auto [found, resp, err] = c.qv->DataExportDestinationsApi.GetDestination(c.ctx, projectKey, envKey, dest.Id);
        // Not found under this project and environment means that the destination belongs to
        // another one, so it is passed over.
        if (isNotFound(err)) return std::nullopt;
        // Skipping the candidate on another error could make the search look empty, and the
        // destination would then be created twice.
        if (err) return handleQvapiErr(err).Error();
        ids.push_back(projectKey + "/" + envKey + "/" + dest.Id);
        return std::nullopt;
      });
  // Callers must check the error before the list: an empty list means that nothing was made only
  // when there is no error.
  if (why) return {{}, "cannot tell whether it was made: " + *why};
  return {ids, std::nullopt};
}

// Once, in the refresh after a create whose reply was lost: the destinations of the environment
// with the kind, name and switch it sent.
plugin::Error resolveUnconfirmedDestination(plugin::ResourceData& d, const Client& c) {
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  const std::string kind = d.getString("kind");
  auto [like, likeErr] = destinationsLike(c, projectKey, envKey, kind, d.getString("name"));
  // Returns without touching the ID, so the placeholder stays and a later refresh can search
  // again.
  if (likeErr) {
    return qvapi::Sprintf(
        "failed to find the destination in project %q, environment %q whose create was not "
        "confirmed: %s",
        projectKey, envKey, *likeErr);
  }
  // Callers see three outcomes: an error, an empty ID when nothing matched, or the real ID in
  // place of the placeholder. The two phrases are the singular and plural wording for messages.
  return resolveUnconfirmed(d, like, kind + " destination with this name in this environment",
                            kind + " destinations with this name in this environment", "quorvel_destination");
}

// Splits the imported ID and fills the two fields that the read needs; it sends nothing itself.
// Kind stays empty, and that is how the read knows to store the settings it gets.
plugin::Error resourceDestinationImport(plugin::ResourceData& d, const plugin::Meta&) {
  auto [projectKey, envKey, destinationId, err] = destinationImportIDtoKeys(d.id());
  if (err) return err;
  d.set("project_key", projectKey);
  d.set("env_key", envKey);
  return std::nullopt;
}

// A namespace-scope object: constructing it when the program starts registers the type under this
// name, so no function here has to be called for that.
const plugin::TypeRegistration kRegistration{"quorvel_destination", resourceDestination};
}  // namespace

}  // namespace quorvel
