/*
 * Manages a feature flag on the service for a plugin host: schema, plan checks, create, read,
 * update, delete and import. A create posts the flag and then runs the update, which patches what
 * differs and ends in the read, where the service's answer is written into the state. The project
 * key and flag key address the requests and join into the ID; an import splits the ID back into
 * them, and the read relies on both being set. The plan check notes the planned number of
 * variations on the client, where the plan of the flag's targeting looks it up.
 */
#include "quorvel/resources/resource_quorvel_feature_flag.h"

#include <optional>
#include <vector>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/registration.h"
#include "quorvel/blocks/custom_properties_helper.h"
#include "quorvel/blocks/tags_helper.h"
#include "quorvel/blocks/variation_references.h"
#include "quorvel/blocks/variations_helper.h"
#include "quorvel/config.h"
#include "quorvel/helper.h"
#include "quorvel/resources/feature_flag_archive.h"
#include "quorvel/resources/resource_quorvel_project.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

namespace {

plugin::Error resourceFeatureFlagCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceFeatureFlagUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceFeatureFlagDelete(plugin::ResourceData& d, const plugin::Meta& meta);
std::pair<bool, plugin::Error> resourceFeatureFlagExists(plugin::ResourceData& d, const plugin::Meta& meta);

plugin::Error resourceFeatureFlagImport(plugin::ResourceData& d, const plugin::Meta& meta);

}  // namespace

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

namespace {

// The same text serves as the resource ID, as the key of the plan notes and in the import hint,
// and flagIdToKeys() takes it apart again: project "web" and flag "beta" give "web/beta". Neither
// key may contain a "/", or the split refuses the result.
std::string flagId(const std::string& projectKey, const std::string& key) { return projectKey + "/" + key; }

// The variations' values by index; nothing while any of them is unknown.
std::optional<std::vector<std::string>> variationValues(const Value& variations) {
  std::vector<std::string> out;
  // Null and unknown part ways here: a null list gives an empty vector, an unknown list gives no
  // value at all. Callers must test the optional before they look at the vector.
  if (variations.isUnknown()) return std::nullopt;
  if (variations.isNull()) return out;
  for (const auto& element : variations.asList()) {
    // One unknown element voids the whole result, since a list with a gap could not be compared
    // index by index.
    if (element.isUnknown() || element.get("value").isUnknown()) return std::nullopt;
    out.push_back(element.get("value").asString());
  }
  return out;
}

// An unknown value equals nothing, not even another unknown, so variationChangeCheck() treats a
// key that is settled only at apply as a changed one.
bool sameText(const Value& a, const Value& b) {
  return !a.isUnknown() && !b.isUnknown() && a.asString() == b.asString();
}

// What a change of the variations does to the environments that name them by index. The
// targeting is fetched only when the values change on a flag that stays the same object.
plugin::Diagnostics variationChangeCheck(const Value& prior, const Value& planned, const plugin::Meta& meta) {
  if (prior.isNull()) return {};
  for (const char* key : {"project_key", "key", "variation_type"})
    if (!sameText(prior.get(key), planned.get(key))) return {};  // replaced: no targeting survives
  // The comparison covers positions as well as contents: "a", "b" turned into "b", "a" is a
  // change, because targeting names a variation by index. Only the value of a variation enters the
  // lists, so a change in its other attributes leaves them equal and costs no request.
  auto before = variationValues(prior.get("variations"));
  auto after = variationValues(planned.get("variations"));
  if (!before || !after || before->empty() || *before == *after) return {};
  const std::string projectKey = planned.get("project_key").asString();
  const std::string key = planned.get("key").asString();
  const Client& c = clientOf(meta);
  qvapi::logLine(
      qvapi::Sprintf("[DEBUG] variations of flag %q in project %q change; reading its targeting", key, projectKey));
  auto [flag, resp, err] = c.qv->FeatureFlagsApi.GetFeatureFlag(c.ctx, projectKey, key);
  // With the flag gone from the service there is no targeting to upset, so the plan goes on.
  // Another failure becomes an error on the variations attribute, as the effect of the change
  // could not be determined.
  if (isNotFound(err)) return {};
  if (err) {
    return {plugin::errorDiag(qvapi::Sprintf("failed to read the targeting of flag %q in project %q to check the "
                                             "change of its variations: %s",
                                             key, projectKey, handleQvapiErr(err)),
                              plugin::AttributePath{plugin::PathStep::attr("variations")})};
  }
  return variationChangeDiagnostics(flagId(projectKey, key), *before, *after, variationReferences(flag));
}

plugin::Diagnostics featureFlagPlanCheck(const Value& prior, const Value& planned, const plugin::Meta& meta) {
  // For the plans of this flag's targeting: the variations it will have after the apply.
  const Value projectKey = planned.get("project_key"), key = planned.get("key"), variations = planned.get("variations");
  // The count is stored under the flag's ID in planNotes, reached through the client, and
  // variationIndexCheck() reads it there. A null, unknown or empty list is noted too, as a note
  // without a count, which differs from having no note at all. Without both keys there is no ID to
  // store it under.
  if (projectKey.isKnown() && key.isKnown() && !projectKey.isNull() && !key.isNull()) {
    clientOf(meta).planNotes->noteVariations(
        flagId(projectKey.asString(), key.asString()),
        variations.isKnown() && !variations.isNull() && !variations.asList().empty()
            ? std::optional<size_t>(variations.asList().size())
            : std::nullopt);
  }
  // These checks need only the planned values, so an error here ends the plan check before
  // variationChangeCheck() can send a request. Later diagnostics are appended, which keeps any
  // warnings found here.
  plugin::Diagnostics out = variationValueDiagnostics(planned.get("variation_type"), planned.get("variations"));
  if (plugin::hasError(out)) return out;
  plugin::Diagnostics change = variationChangeCheck(prior, planned, meta);
  out.insert(out.end(), change.begin(), change.end());
  plugin::Diagnostics archive = archivedReplacementCheck(prior, planned);
  out.insert(out.end(), archive.begin(), archive.end());
  return out;
}

}  // namespace

plugin::Resource resourceFeatureFlag() {
  plugin::Resource r;
  r.description = "A feature flag of a Quorvel project: its variations, tags, custom properties and maintainer.";
  // Both keys force a replacement because they address the flag in the requests and the update has
  // no operation for them. variationChangeCheck() counts on this when it takes a changed key to
  // mean a new flag.
  r.schema["project_key"] = Schema{.type = ValueType::String,
                                   .required = true,
                                   .forceNew = true,
                                   .description = "The feature flag's project key",
                                   .validateFunc = validateKey()};
  r.schema["key"] = Schema{.type = ValueType::String,
                           .required = true,
                           .forceNew = true,
                           .description = "The feature flag's key, unique within the project",
                           .validateFunc = validateKey()};
  r.schema["name"] = Schema{.type = ValueType::String,
                            .required = true,
                            .description = "The human-readable name of the feature flag",
                            .validateFunc = plugin::nonEmptyRule()};
  // Computed, so that a maintainer the service holds (an imported flag's, or one chosen outside
  // Terraform) is read into the state instead of showing as a change on every plan.
  r.schema["maintainer_id"] = Schema{.type = ValueType::String,
                                     .optional = true,
                                     .computed = true,
                                     .description =
                                         "The 24-hexadecimal-digit ID of the team member who maintains "
                                         "the flag. Left out, the service's maintainer is kept",
                                     .validateFunc = validateID()};
  r.schema["description"] =
      Schema{.type = ValueType::String, .optional = true, .description = "The feature flag's description"};
  // The type has no field in the creation body. The read derives it from the values of the
  // variations the service returns.
  r.schema["variation_type"] = variationTypeSchema();
  r.schema["variations"] = variationsSchema();
  r.schema["temporary"] = Schema{.type = ValueType::Bool,
                                 .optional = true,
                                 .defaultValue = Value::boolean(false),
                                 .description = "Whether the flag is marked as temporary"};
  r.schema["include_in_snippet"] = Schema{.type = ValueType::Bool,
                                          .optional = true,
                                          .defaultValue = Value::boolean(false),
                                          .description = "Whether the flag is made available to client-side code"};
  Schema tags = tagsSchema();
  tags.description = "Tags of the flag: 1 to 64 letters, digits, '.', '-' or '_' each";
  r.schema["tags"] = tags;
  r.schema["custom_properties"] = customPropertiesSchema();
  r.schema["archived"] = Schema{.type = ValueType::Bool,
                                .optional = true,
                                .defaultValue = Value::boolean(false),
                                .description =
                                    "Whether the flag is archived: kept by the service with its history, "
                                    "but retired. Setting it archives or restores the flag"};
  // Never sent: it decides what a destroy does, from the state at that time.
  r.schema["archive_on_destroy"] = Schema{.type = ValueType::Bool,
                                          .optional = true,
                                          .defaultValue = Value::boolean(false),
                                          .description =
                                              "Whether destroying the resource archives the flag instead "
                                              "of deleting it"};
  r.create = resourceFeatureFlagCreate;
  r.read = resourceFeatureFlagRead;
  r.update = resourceFeatureFlagUpdate;
  r.del = resourceFeatureFlagDelete;
  r.exists = resourceFeatureFlagExists;
  // The import ID carries the same two attributes in the same order, joined by "/".
  r.identity = {
      .attributes = {{"project_key", "The key of the project the flag belongs to"}, {"key", "The flag's key"}}};
  r.importer = resourceFeatureFlagImport;
  // Values are checked against the type at validation (so `validate` tells), and again at plan,
  // where values only then known are in.
  r.validateResource = [](const Value& config) {
    return variationValueDiagnostics(config.get("variation_type"), config.get("variations"));
  };
  r.planCheck = featureFlagPlanCheck;
  return r;
}

namespace {

// Converts, looks up the project, posts, then patches, in that order: a failure before the post
// leaves nothing on the service, and a failure after it is answered by deleting the new flag.
plugin::Error resourceFeatureFlagCreate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  const std::string name = d.getString("name");

  // Checked before any request: a value the service cannot take must not cost a lookup first.
  auto [variations, variationsErr] = variationsFromResourceData(d);
  if (variationsErr) return qvapi::Sprintf("invalid variations: %v", *variationsErr);

  // Looked up so that a missing project gets a message of its own. A failed lookup is returned as
  // it came and is not mistaken for a missing project.
  auto [exists, existsErr] = projectExists(projectKey, c);
  if (existsErr) return existsErr;
  if (!exists) return qvapi::Sprintf("Cannot find project with key %q", projectKey);

  qvapi::FeatureFlagBody body;
  body.Name = name;
  body.Key = key;
  body.Description = d.getString("description");
  body.Variations = std::move(variations);
  body.Temporary = d.getBool("temporary");
  body.Tags = stringsFromResourceData(d, "tags");
  body.IncludeInSnippet = d.getBool("include_in_snippet");
  // The two callbacks are the post and a lookup of the same key. `posted` holds the post's answer,
  // while `seen` tells the error branch below what was learned about the key after a conflict.
  auto [posted, seen] =
      createUnlessThere([&] { return c.qv->FeatureFlagsApi.PostFeatureFlag(c.ctx, projectKey, body); },
                        [&] { return c.qv->FeatureFlagsApi.GetFeatureFlag(c.ctx, projectKey, key); }, c.ctx);
  auto& [created, resp, err] = posted;
  if (err) {
    const std::string failed =
        qvapi::Sprintf("failed to create flag %q in project %q: %s", key, projectKey, handleQvapiErr(err));
    // A key held by an archived flag calls for a different message than the import hint. When
    // archivedKeyMessage() returns no text, the code falls through to the hint, which carries the
    // ID in the form the import expects.
    if (seen == SeenAfterConflict::There) {
      if (auto archived = archivedKeyMessage(c, projectKey, key, resp, failed)) return *archived;
    }
    return withImportHint(failed, seen, resp, "quorvel_feature_flag", flagId(projectKey, key));
  }

  // Maintainer and custom properties are not part of the creation body: the update sends them.
  // Its read fills in the state; a failed update removes the half-made flag again.
  qvapi::logLine(
      qvapi::Sprintf("[DEBUG] created flag %q in project %q; patching the remaining fields", key, projectKey));
  // The update also returns the error of its closing read, so a patch that went through but could
  // not be read back leads to the clean-up as well.
  if (auto updateErr = resourceFeatureFlagUpdate(d, meta)) {
    // Cleared before the delete, so that a flag removed here, or one already gone, leaves nothing
    // tracked. The ID is put back only when the delete itself fails.
    d.setId("");
    qvapi::logLine(qvapi::Sprintf("[WARN] follow-up patch of new flag %q in project %q failed; deleting the flag", key,
                                  projectKey));
    auto [delResp, delErr] = c.qv->FeatureFlagsApi.DeleteFeatureFlag(c.ctx, projectKey, key);
    if (delErr && !isNotFound(delErr)) {
      // The flag is still on the service (a Stop cancels the clean-up too): keep it in the state,
      // where the host marks it tainted, rather than leave it behind unmanaged.
      d.setId(flagId(projectKey, key));
      return qvapi::Sprintf("failed to delete flag %q from project %q: %s", key, projectKey, handleQvapiErr(delErr));
    }
    // Reached once the flag is gone again, so the message carries the update's error, which is the
    // cause.
    return qvapi::Sprintf("failed to update flag with name %q key %q for projectKey %q: %s", name, key, projectKey,
                          *updateErr);
  }
  d.setId(flagId(projectKey, key));
  return std::nullopt;
}

}  // namespace

// Looks the flag up by the project_key and key attributes rather than by splitting the ID, so both
// must be in `d` beforehand; the import sets them for that. A create arrives here through the
// update.
plugin::Error resourceFeatureFlagRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  auto [flag, resp, err] =
      fetchForRead(d, [&] { return c.qv->FeatureFlagsApi.GetFeatureFlag(c.ctx, projectKey, key); });
  // This test has to come before the general one, since not found is an error too: the other way
  // round, a flag deleted elsewhere would fail the read instead of leaving the state.
  if (isNotFound(err))
    return goneOnRead(d,
                      qvapi::Sprintf("feature flag %q in project %q not found, removing from state", key, projectKey));
  if (err) return qvapi::Sprintf("failed to get flag %q of project %q: %s", key, projectKey, handleQvapiErr(err));

  // The service's values replace those in the state, so a change made elsewhere shows up in the
  // next plan. project_key is left alone because it was an input of the lookup, and
  // archive_on_destroy because the service does not hold it.
  d.set("key", flag.Key);
  d.set("name", flag.Name);
  d.set("description", flag.Description);
  d.set("include_in_snippet", flag.IncludeInSnippet);
  d.set("temporary", flag.Temporary);
  d.set("archived", flag.Archived);
  // No maintainer is null, not "": an empty ID is no value the configuration may give.
  d.set("maintainer_id", flag.MaintainerId.empty() ? plugin::Value::null() : plugin::Value::string(flag.MaintainerId));

  // The type comes first because variationsToResourceData() needs it to convert the values. Either
  // step can fail, and a failure ends the read before the variations, tags, custom properties and
  // ID are set.
  auto [variationType, typeErr] = variationsToVariationType(flag.Variations);
  if (typeErr) return qvapi::Sprintf("failed to determine variation type on flag with key %q: %v", flag.Key, *typeErr);
  d.set("variation_type", variationType);
  auto [variations, parseErr] = variationsToResourceData(flag.Variations, variationType);
  if (parseErr) return qvapi::Sprintf("failed to parse variations on flag with key %q: %v", flag.Key, *parseErr);
  d.set("variations", variations);
  d.set("tags", flag.Tags);
  d.set("custom_properties", customPropertiesToResourceData(flag.CustomProperties));

  d.setId(flagId(projectKey, key));
  return std::nullopt;
}

namespace {

// Builds the operations, drops the unchanged ones, sends the rest and reads the flag back. In a
// create there is no stored state to compare with, so fields already in the post are sent again
// beside the maintainer and custom properties.
plugin::Error resourceFeatureFlagUpdate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  plugin::Error variationErr;
  bool planned = true;  // the first build is the plan's; the stored state's values were valid
  // changedOperations() runs this builder on the plan's data and on the stored state and keeps
  // what differs. The parameter `d` hides the outer one, so each run reads the data it is given;
  // reading the outer `d` here would make both runs equal and lose the change.
  auto patch = changedOperations(d, [&](const plugin::ResourceData& d) {
    std::vector<qvapi::PatchOperation> patch = {
        patchReplace("/name", d.getString("name")),
        patchReplace("/description", d.getString("description")),
        patchReplace("/tags", stringsFromResourceData(d, "tags")),
        patchReplace("/includeInSnippet", d.getBool("include_in_snippet")),
        patchReplace("/temporary", d.getBool("temporary")),
        patchReplace("/customProperties", customPropertiesFromResourceData(d)),
    };
    // The builder has no way to return an error, so it leaves through the captured variationErr.
    // Without the `planned` test, the run on the stored state would overwrite the plan's error
    // with its own result.
    auto [variationOps, err] = variationPatchesFromResourceData(d);
    if (planned) variationErr = err;
    planned = false;
    patch.insert(patch.end(), variationOps.begin(), variationOps.end());
    // With no maintainer set no operation is added, which is how the service's own maintainer
    // stays in place.
    if (auto [maintainer, set] = d.getOk("maintainer_id"); set) {
      patch.push_back(patchReplace("/maintainerId", maintainer.asString()));
    }
    return patch;
  });
  // Tested before anything is sent, so on an error the operations already built are dropped as a
  // whole and the flag is not half updated.
  if (variationErr) return qvapi::Sprintf("failed to build variation patches. %v", *variationErr);
  if (auto archived = archivedPatch(d)) patch.push_back(*archived);
  // A change of archive_on_destroy alone ends here: no operation stands for it, so the state is
  // read again without a patch.
  if (patch.empty()) return resourceFeatureFlagRead(d, meta);  // nothing the service holds changed

  qvapi::PatchComment comment;
  comment.Comment = "Terraform";
  comment.Patch = std::move(patch);
  // The callback builds nothing, so a repeat after a conflict sends the same patch again.
  auto result = repeatUntilNoConflict(
      [&] { return c.qv->FeatureFlagsApi.PatchFeatureFlag(c.ctx, projectKey, key, comment); }, c.ctx);
  if (result.err) {
    return qvapi::Sprintf("failed to update flag %q in project %q: %s", key, projectKey, handleQvapiErr(result.err));
  }
  return resourceFeatureFlagRead(d, meta);
}

// The flags whose targeting names `key` as a prerequisite, as "flag \"a\" in environment \"prod\"".
std::pair<std::vector<std::string>, plugin::Error> prerequisiteOf(const Client& c, const std::string& projectKey,
                                                                  const std::string& key) {
  // The search below walks the environments and prerequisites of the listed flags, so the summary
  // form is turned off.
  qvapi::GetFeatureFlagsOpts opts;
  opts.Summary = false;
  auto [list, resp, err] = c.qv->FeatureFlagsApi.GetFeatureFlags(c.ctx, projectKey, &opts);
  if (isNotFound(err)) return {};  // the project is gone, and its flags with it
  if (err) return {{}, handleQvapiErr(err).Error()};
  std::vector<std::string> named;
  for (const auto& f : list.Items) {
    if (f.Key == key) continue;
    // Each place gives an entry: a flag "a" that names the key in "prod" and in "test" is listed
    // twice, so the final message shows both places to change.
    for (const auto& [env, config] : f.Environments)
      for (const auto& p : config.Prerequisites)
        if (p.Key == key) named.push_back(qvapi::Sprintf("flag %q in environment %q", f.Key, env));
  }
  return {named, std::nullopt};
}

plugin::Error resourceFeatureFlagDelete(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  // Decided before a delete is sent, so a flag that is to be archived does not enter the loop
  // below.
  if (d.getBool("archive_on_destroy")) return archiveOnDestroy(d, c, projectKey, key);
  // The service refuses (409) to delete a flag that other flags' targeting still names as a
  // prerequisite: deleted, their targeting would name no flag, which it then refuses to update.
  // Only a refusal is looked into, so an ordinary delete is one request. The same apply may be
  // removing those names in parallel (a flag retired), so a refusal waits for that.
  for (int pauses = 0;; ++pauses) {
    auto [resp, err] = c.qv->FeatureFlagsApi.DeleteFeatureFlag(c.ctx, projectKey, key);
    // Tested before `err`, because a flag that is already gone can come back as a failed request
    // although the wanted end is reached.
    if (deleteGone(d, resp, qvapi::Sprintf("feature flag %q in project %q", key, projectKey))) return std::nullopt;
    if (!err) return std::nullopt;
    // Waiting can only help against a conflict, so another error is returned at once.
    if (!isConflict(err))
      return qvapi::Sprintf("failed to delete flag %q from project %q: %s", key, projectKey, handleQvapiErr(err));
    // Asked again after each refusal, so the final message lists the flags that still name this
    // one, not those found at the start.
    auto [named, namedErr] = prerequisiteOf(c, projectKey, key);
    if (namedErr) {
      return qvapi::Sprintf(
          "failed to delete flag %q from project %q: %s; cannot tell which flags name it as a prerequisite: %s", key,
          projectKey, handleQvapiErr(err), *namedErr);
    }
    // `pauses` counts the waits already made. The first refusal sees 0 and the eleventh sees 10,
    // so there are at most 11 attempts with 10 waits between them. The limit is tested after the
    // lookup because the message needs the names.
    if (pauses == 10) {
      // With no flag naming this one, advice about prerequisites would mislead, so the service's
      // own error is passed on.
      if (named.empty())
        return qvapi::Sprintf("failed to delete flag %q from project %q: %s", key, projectKey, handleQvapiErr(err));
      std::string which;
      for (const auto& n : named) which += "\n  " + n;
      return qvapi::Sprintf(
          "flag %q in project %q is still a prerequisite of:%s\nso the service refuses to delete it: their "
          "targeting would name no flag.\n\nRemove it from those prerequisites first "
          "and apply, then delete the flag; or name it there as quorvel_feature_flag.<name>.key, so the host "
          "updates them before it deletes the flag.",
          key, projectKey, which);
    }
    // Also reached when no names were found: the last one may have been removed between the
    // refusal and the lookup, and the next attempt can then succeed.
    qvapi::logLine(
        qvapi::Sprintf("[DEBUG] deleting flag %q was refused (409) while it is a prerequisite of %d; waiting", key,
                       static_cast<int64_t>(named.size())));
    randomRetrySleep(c.ctx);
  }
}

// Leaves the verdict to foundOnService(), which is given the lookup's result, the wording for a
// failed check and the warning for a missing flag, so that a failed check is told apart from an
// absent flag.
std::pair<bool, plugin::Error> resourceFeatureFlagExists(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  return foundOnService(
      c.qv->FeatureFlagsApi.GetFeatureFlag(c.ctx, projectKey, key), &d,
      [&](const qvapi::error& err) {
        return qvapi::Sprintf("failed to check if flag %q exists in project %q: %s", key, projectKey, err);
      },
      qvapi::Sprintf("[WARN] feature flag %q in project %q not found, removing from state", key, projectKey));
}

// Sends no request. It sets the two attributes the read looks up by, and the read supplies what
// the service holds. A malformed ID is returned as an error before anything is set.
plugin::Error resourceFeatureFlagImport(plugin::ResourceData& d, const plugin::Meta&) {
  auto [projectKey, key, err] = flagIdToKeys(d.id());
  if (err) return err;
  d.set("project_key", projectKey);
  d.set("key", key);
  d.set("archive_on_destroy", false);  // its default, as a created flag has it
  return std::nullopt;
}

}  // namespace

std::tuple<std::string, std::string, plugin::Error> flagIdToKeys(const std::string& id) {
  const auto slash = id.find('/');
  // For "web/beta" the slash is at 3 and the search from 4 finds no other, giving "web" and
  // "beta"; "web" and "web/beta/x" are refused. The order of the tests matters, since npos + 1
  // would wrap to 0. An empty half is not refused here.
  if (slash == std::string::npos || id.find('/', slash + 1) != std::string::npos) {
    return {"", "", qvapi::Sprintf("found unexpected flag id format: %q expected format: 'project_key/flag_key'", id)};
  }
  return {id.substr(0, slash), id.substr(slash + 1), std::nullopt};
}

namespace {
// Nothing else here uses this object: constructing it pairs the type name with the function that
// builds the resource. The unnamed namespace lets other resources use the same constant name.
const plugin::TypeRegistration kRegistration{"quorvel_feature_flag", resourceFeatureFlag};
}  // namespace

}  // namespace quorvel
