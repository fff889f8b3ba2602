/*
 * Manages a data-export destination through its whole life: schema, create, read, update, delete,
 * existence check and import. The ID in the state has the form project_key/env_key/destination_id,
 * and the methods that work on an existing destination split it first and stop if it is malformed.
 * Create and update finish by calling the read, so what ends up in the state comes from the
 * service's reply. The exception is the credentials: the service returns them obscured, so the
 * read merges its reply with the values already in the state.
 */
#include "quorvel/resource_quorvel_destination.h"

#include <string>
#include <vector>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "quorvel/config.h"
#include "quorvel/destination_helper.h"
#include "quorvel/helper.h"
#include "quorvel/tags_helper.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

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

// Ties the schema to the functions below. Changing project_key, env_key or kind replaces the
// destination, because those attributes are forceNew; name, config and enabled go through the
// update instead. An attribute added here also needs a place in the create body, the update patch
// and the read, or it will not follow the service.
plugin::Resource resourceDestination() {
  plugin::Resource r;
  r.description =
      "A data-export destination of a project's environment: kinesis, google-pubsub, mparticle or segment.";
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
                            .validateFunc = nonEmptyRule()};
  r.schema["kind"] = Schema{
      .type = ValueType::String,
      .required = true,
      .forceNew = true,
      .description = "The data export destination type - must be 'kinesis', 'google-pubsub', 'mparticle', or 'segment'",
      .validateFunc = oneOfRule({"kinesis", "google-pubsub", "mparticle", "segment"}, false)};
  Schema config{.type = ValueType::Map,
                .optional = true,
                .sensitive = true,
                .description =
                    "The destination's settings, by kind: kinesis `region`, `role_arn`, `stream_name`; "
                    "google-pubsub `project`, `topic`; mparticle `api_key`, `secret`, `user_identity`, "
                    "`environment`; segment `write_key`. Sensitive: it holds credentials, which the service "
                    "returns obscured; the configured values are kept in the state, and a credential changed on the service "
                    "(its readable last characters differ) shows as a change that apply restores."};
  // Every value in the map is a string, whatever the kind, which matches configValueOf writing
  // each entry back as a string.
  config.elem = plugin::elemOf(Schema{.type = ValueType::String});
  r.schema["config"] = config;
  r.schema["enabled"] = Schema{.type = ValueType::Bool,
                               .optional = true,
                               .description = "Whether the destination receives exported data (default false)"};
  // Starts from the shared tags schema and replaces only the description. Create and update leave
  // tags out of what they send, and the read does not set them, so the configured value stays as
  // it is.
  Schema tags = tagsSchema();
  tags.description = "Tags kept in the Terraform state only; they are not sent to the service";
  r.schema["tags"] = tags;
  r.create = resourceDestinationCreate;
  r.read = resourceDestinationRead;
  r.update = resourceDestinationUpdate;
  r.del = resourceDestinationDelete;
  r.exists = resourceDestinationExists;
  r.importer = resourceDestinationImport;
  r.validateResource = destinationConfigDiagnostics;
  return r;
}

// Builds the config first, so a configuration error returns before any request is sent. After the
// POST it stores the ID and lets the read fill in the rest. If that read fails, its error is
// returned with the ID already set, so the new destination is still known to the state.
plugin::Error resourceDestinationCreate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  auto [config, configErr] = destinationConfigFromResourceData(d);
  if (configErr) return configErr;

  qvapi::DestinationBody body;
  body.Name = d.getString("name");
  body.Kind = d.getString("kind");
  body.Config = std::move(config);
  // Sent on every create, false included, so the destination's state does not depend on a default
  // of the service.
  body.On = d.getBool("enabled");
  qvapi::logLine(qvapi::Sprintf("[DEBUG] creating %s destination %q in project %q, environment %q", body.Kind,
                                body.Name, projectKey, envKey));
  auto [destination, resp, err] = c.qv->DataExportDestinationsApi.PostDestination(c.ctx, projectKey, envKey, body);
  if (err) {
    // An empty ID tells the host that there is no object to keep in the state after the failed
    // request.
    d.setId("");
    return qvapi::Sprintf("failed to create destination with project key %q and env key %q: %s", projectKey, envKey,
                          handleQvapiErr(err));
  }
  // The service returns only its own part of the ID. With keys "proj" and "production" and the
  // returned Id "5f0c", the state holds "proj/production/5f0c", the form destinationImportIDtoKeys
  // splits again.
  d.setId(projectKey + "/" + envKey + "/" + destination.Id);
  return resourceDestinationRead(d, meta);
}

// Refreshes the state from the service. A destination that is gone is not an error: the ID is
// cleared and the read succeeds, so the host plans to create it again. Any other failure is
// returned before an attribute is set, leaving the state as it was.
plugin::Error resourceDestinationRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  auto [idProject, idEnv, destinationId, idErr] = destinationImportIDtoKeys(d.id());
  if (idErr) return idErr;
  // The request takes both keys from the attributes and only the last part from the ID. That is
  // why the import has to fill in these two attributes before a read can work.
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  auto [destination, resp, err] = c.qv->DataExportDestinationsApi.GetDestination(c.ctx, projectKey, envKey, destinationId);
  // Tested before err, so that a 404 means removal from the state and is not returned as a failed
  // read.
  if (isStatusNotFound(resp)) {
    qvapi::logLine(qvapi::Sprintf(
        "[WARN] failed to find destination with id: %q in project %q, environment: %q, removing from state",
        destinationId, projectKey, envKey));
    d.setId("");
    return std::nullopt;
  }
  if (err) return qvapi::Sprintf("failed to get destination with id %q: %s", destinationId, handleQvapiErr(err));

  // The first argument is the config held before this read, so it must be taken from d before the
  // set below replaces it. Storing the service's reply unmerged would put obscured credentials in
  // the state, and the next update would send them back as if they were real.
  ConfigMap config = preserveObfuscatedConfigAttributes(configMapOf(d.get("config")),
                                                        destinationConfigToMap(destination.Kind, destination.Config));
  (void)d.set("name", destination.Name);
  (void)d.set("kind", destination.Kind);
  (void)d.set("config", configValueOf(config));
  (void)d.set("enabled", destination.On);
  d.setId(projectKey + "/" + envKey + "/" + destination.Id);
  return std::nullopt;
}

// Sends every updatable field in each patch instead of working out which ones changed, then reads
// the result back. A bad ID or config returns before anything is sent.
plugin::Error resourceDestinationUpdate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  auto [idProject, idEnv, destinationId, idErr] = destinationImportIDtoKeys(d.id());
  if (idErr) return idErr;
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  auto [config, configErr] = destinationConfigFromResourceData(d);
  if (configErr) return configErr;
  // The credentials go in every patch: the state holds the configured values, not the obscured ones.
  std::vector<qvapi::PatchOperation> patch = {
      patchReplace("/name", d.getString("name")),
      patchReplace("/kind", d.getString("kind")),
      patchReplace("/on", d.getBool("enabled")),
      patchReplace("/config", config),
  };
  qvapi::logLine(qvapi::Sprintf("[DEBUG] updating destination with id %q in project %q, environment %q",
                                destinationId, projectKey, envKey));
  const std::string& id = destinationId;  // a lambda captures a variable, not a structured binding (clang 14)
  // The call may run more than once when the service reports a conflict. Repeating it is harmless
  // because each operation replaces a whole value: a second run sets the same name, kind, state
  // and config again. The lambda captures by reference, which is fine as it is used only within
  // this statement.
  auto result = repeatUntilNoConflict([&] {
    return c.qv->DataExportDestinationsApi.PatchDestination(c.ctx, projectKey, envKey, id, patch);
  });
  if (result.err) {
    return qvapi::Sprintf("failed to update destination with id %q: %s", destinationId, handleQvapiErr(result.err));
  }
  return resourceDestinationRead(d, meta);
}

// Uses the ID for the destination and the attributes for the project and environment, as the read
// does. The ID is not cleared here on success; the host drops the object when no error is
// returned.
plugin::Error resourceDestinationDelete(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  auto [idProject, idEnv, destinationId, idErr] = destinationImportIDtoKeys(d.id());
  if (idErr) return idErr;
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  qvapi::logLine(qvapi::Sprintf("[DEBUG] deleting destination with id %q in project %q, environment %q",
                                destinationId, projectKey, envKey));
  auto [resp, err] = c.qv->DataExportDestinationsApi.DeleteDestination(c.ctx, projectKey, envKey, destinationId);
  // Comes before the err check: when deleteGone reports the destination as gone, the delete has
  // reached its goal and err is not looked at. The text passed in names the destination by its ID
  // and keys, without its config.
  if (deleteGone(resp, qvapi::Sprintf("destination with id %q in project %q, environment %q", destinationId,
                                      projectKey, envKey))) {
    return std::nullopt;
  }
  if (err) return qvapi::Sprintf("failed to delete destination with id %q: %s", destinationId, handleQvapiErr(err));
  return std::nullopt;
}

// Makes the same request as the read but changes nothing in d: a missing destination gives false
// with no error. Any other failure also gives false, together with an error, so a caller must look
// at the error before believing the false.
std::pair<bool, plugin::Error> resourceDestinationExists(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  auto [idProject, idEnv, destinationId, idErr] = destinationImportIDtoKeys(d.id());
  if (idErr) return {false, idErr};
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  auto [destination, resp, err] =
      c.qv->DataExportDestinationsApi.GetDestination(c.ctx, projectKey, envKey, destinationId);
  if (isStatusNotFound(resp)) {
    // The refresh asks exists first, so this is where a destination removed outside is noticed.
    qvapi::logLine(qvapi::Sprintf(
        "[WARN] failed to find destination with id: %q in project %q, environment: %q, removing from state",
        destinationId, projectKey, envKey));
    return {false, std::nullopt};
  }
  if (err) {
    return {false, qvapi::Sprintf("failed to get destination with id %q: %s", destinationId, handleQvapiErr(err))};
  }
  return {true, std::nullopt};
}

// Splits an ID such as "proj/production/5f0c" and stores the first two parts as attributes,
// leaving the ID itself unchanged. No request is made; the remaining attributes come from the read
// that follows an import, which needs these two keys.
plugin::Error resourceDestinationImport(plugin::ResourceData& d, const plugin::Meta&) {
  auto [projectKey, envKey, destinationId, err] = destinationImportIDtoKeys(d.id());
  if (err) return err;
  (void)d.set("project_key", projectKey);
  (void)d.set("env_key", envKey);
  return std::nullopt;
}

}  // namespace quorvel
