/*
 * Handles the archived state of a feature flag over its life: the patch for an update, the destroy
 * that archives, the plan check for replacements and the hint after a refused create. They share
 * one fact: an archived flag still holds its key. That is why a destroy that archives rules out a
 * new flag under the same key, and why both messages lead the user to an import by "project/key".
 */
#include "quorvel/resources/feature_flag_archive.h"

#include <vector>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/diagnostics.h"
#include "quorvel/helper.h"

namespace quorvel {

std::optional<qvapi::PatchOperation> archivedPatch(const plugin::ResourceData& d) {
  if (!d.hasChange("archived")) return std::nullopt;
  // Works in both directions: true archives the flag, false brings it back.
  return patchReplace("/archived", d.getBool("archived"));
}

plugin::Error archiveOnDestroy(plugin::ResourceData& d, const Client& c, const std::string& projectKey,
                               const std::string& key) {
  const std::string what = qvapi::Sprintf("feature flag %q in project %q", key, projectKey);
  qvapi::PatchComment comment;
  comment.Comment = "Terraform";
  // A fixed replace, not a toggle, so sending it again after a conflict gives the same result.
  comment.Patch = {patchReplace("/archived", true)};
  qvapi::logLine(qvapi::Sprintf("[DEBUG] archive_on_destroy: archiving %s instead of deleting it", what));
  auto result = repeatUntilNoConflict(
      [&] { return c.qv->FeatureFlagsApi.PatchFeatureFlag(c.ctx, projectKey, key, comment); }, c.ctx);
  // Has to come before the error check: a flag that is already gone counts as destroyed, but its
  // reply would otherwise be reported as a failed archive.
  if (deleteGone(d, result.resp, what)) return std::nullopt;
  if (result.err)
    return qvapi::Sprintf("failed to archive flag %q in project %q: %s", key, projectKey, handleQvapiErr(result.err));
  const std::string id = projectKey + "/" + key;
  qvapi::logLine(qvapi::Sprintf("[WARN] %s was archived, not deleted (archive_on_destroy)", what));
  d.addWarning(qvapi::Sprintf("%s was archived, not deleted", what),
               "archive_on_destroy is true: the service keeps the flag, its variations, targeting and history, "
               "and its key stays taken. To bring it back, import it with the ID " +
                   plugin::quote(id) + " and apply with archived = false.");
  // No error means the destroy succeeded, so the resource leaves the state although the flag still
  // exists; the warning above is what tells the user so.
  return std::nullopt;
}

plugin::Diagnostics archivedReplacementCheck(const plugin::Value& prior, const plugin::Value& planned) {
  // A null prior is a create and a null planned a destroy, so neither is a replacement. The
  // setting is read from the prior value because the destroy half of a replacement works from the
  // state, not from the new configuration.
  if (prior.isNull() || planned.isNull() || !prior.get("archive_on_destroy").asBool()) return {};
  for (const char* key : {"project_key", "key"}) {
    const plugin::Value &before = prior.get(key), &after = planned.get(key);
    // A changed key avoids the clash, as from "banner" to "banner2", and one unknown until apply
    // cannot be judged yet, so neither is an error.
    if (!after.isKnown() || before.asString() != after.asString()) return {};
  }
  const plugin::Value& type = planned.get("variation_type");
  if (!type.isKnown() || type.asString() == prior.get("variation_type").asString()) return {};
  return {plugin::errorDiag(
      qvapi::Sprintf("changing variation_type replaces flag %q in project %q, but archive_on_destroy is true in the "
                     "state: the old flag would be archived and keep its key, so the new one could not be created. "
                     "Set archive_on_destroy = false and apply first, or give the flag another key",
                     planned.get("key").asString(), planned.get("project_key").asString()),
      plugin::AttributePath{plugin::PathStep::attr("variation_type")})};
}

std::optional<std::string> archivedKeyMessage(const Client& c, const std::string& projectKey, const std::string& key,
                                              const std::shared_ptr<qvapi::Response>& resp, const std::string& failed) {
  if (!resp || resp->StatusCode != 409) return std::nullopt;
  auto [flag, getResp, err] = c.qv->FeatureFlagsApi.GetFeatureFlag(c.ctx, projectKey, key);
  // A failed lookup is not reported: the caller then gives its own message for the create. A flag
  // that holds the key but is not archived ends here too.
  if (err || !flag.Archived) return std::nullopt;
  const std::string id = projectKey + "/" + key;
  return failed + "\n\nAn archived flag holds the key " + plugin::quote(key) +
         ". To bring it back under this configuration, import it and apply with archived = false (the default): "
         "the plan shows everything the configuration changes on it before anything is sent.\n" +
         importHint("quorvel_feature_flag", id);
}

}  // namespace quorvel
