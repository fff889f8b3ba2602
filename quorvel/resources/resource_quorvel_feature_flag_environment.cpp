/*
 * Manages the targeting of one flag in one environment. It neither creates nor deletes anything on
 * the service: create and update share applyTargeting(), which patches the fields that differ, and
 * a destroy patches them back to a plain, switched-off state. The methods that talk to the service
 * take their keys from flag_id and env_key, and create and update finish with the read, which
 * turns the service's answer into state. At plan time the variation indexes are checked against
 * the count the flag's own plan left on the client, or else against the service's.
 */
#include "quorvel/resources/resource_quorvel_feature_flag_environment.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/registration.h"
#include "quorvel/blocks/fallthrough_helper.h"
#include "quorvel/blocks/prerequisite_helper.h"
#include "quorvel/blocks/rule_helper.h"
#include "quorvel/blocks/target_helper.h"
#include "quorvel/blocks/variation_references.h"
#include "quorvel/config.h"
#include "quorvel/helper.h"
#include "quorvel/resources/resource_quorvel_environment.h"
#include "quorvel/resources/resource_quorvel_feature_flag.h"
#include "quorvel/resources/resource_quorvel_project.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

namespace {

plugin::Error resourceFeatureFlagEnvironmentCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceFeatureFlagEnvironmentRead(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceFeatureFlagEnvironmentUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceFeatureFlagEnvironmentDelete(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceFeatureFlagEnvironmentImport(plugin::ResourceData& d, const plugin::Meta& meta);

}  // namespace

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

namespace {

constexpr const char* kComment = "Terraform";

// The indexes the plan names, against the variations the flag will have: as this plan's flag
// noted them, else as the service holds them. A flag not known yet (created by this apply, or its
// variations unknown until then) is checked by the service at apply.
plugin::Diagnostics variationIndexCheck(const Value& prior, const Value& planned, const plugin::Meta& meta) {
  const Value id = planned.get("flag_id");
  // An ID still unknown at plan time belongs to a flag that cannot be looked up yet, so there is
  // nothing to check against.
  if (!id.isKnown() || id.isNull()) return {};
  // Indexes the service took before and keeps cost no request (the flag's own plan checks a
  // change of its variations against them).
  if (!prior.isNull() && prior.get("flag_id") == id) {
    // Both the same flag and the same four attributes are needed to skip the check, since an index
    // fit for one flag may be out of range on another. A change of track_events or
    // targeting_enabled alone sends no request.
    bool same = true;
    for (const char* a : {"off_variation", "user_targets", "flag_fallthrough", "rules"})
      same = same && prior.get(a) == planned.get(a);
    if (same) return {};
  }
  auto [project, flag, idErr] = flagIdToKeys(id.asString());
  // A malformed ID yields no finding here, because validateFlagID() is the rule that reports it.
  if (idErr) return {};
  const Client& c = clientOf(meta);
  std::optional<size_t> count;
  // Two optionals are nested here. The outer one tells whether the flag's plan left a note; the
  // inner one is empty when that plan could not give a count. In that case the service is not
  // asked, as its count may be out of date after the apply.
  if (auto noted = c.planNotes->variations(id.asString())) {
    count = *noted;
  } else {
    auto [got, resp, err] = c.qv->FeatureFlagsApi.GetFeatureFlag(c.ctx, project, flag);
    // A failed lookup leaves the count empty and the check is skipped, so it does not fail the
    // plan.
    if (!err) count = got.Variations.size();
  }
  if (!count) return {};
  return variationIndexDiagnostics(planned, *count, id.asString());
}

// Filled by keysOf() and used for requests and messages alike. The fields do not follow the order
// of the resource ID, which puts the environment before the flag.
struct Keys {
  std::string project;
  std::string flag;
  std::string env;
};

plugin::Error keysOf(const plugin::ResourceData& d, Keys& k) {
  plugin::Error err;
  // On an error flagIdToKeys() returns empty keys, so `k` then holds no usable project or flag and
  // callers must return before using it.
  std::tie(k.project, k.flag, err) = flagIdToKeys(d.getString("flag_id"));
  if (err) return err;
  k.env = d.getString("env_key");
  return std::nullopt;
}

// Checks that the project and the environment exist. `missing` tells a project or environment
// that is gone apart from a failed lookup.
plugin::Error prepare(const Client& c, const Keys& k, bool* missing = nullptr) {
  // The project is checked first, so a missing project is named as such and not reported as a
  // missing environment. `missing` is set to true but not reset, so the caller has to start it at
  // false; passing no pointer is allowed.
  auto [projectFound, projectErr] = projectExists(k.project, c);
  if (projectErr) return projectErr;
  if (!projectFound) {
    if (missing) *missing = true;
    return qvapi::Sprintf("Cannot find project with key %q", k.project);
  }
  auto [envFound, envErr] = environmentExists(k.project, k.env, c);
  if (envErr) return envErr;
  if (!envFound) {
    if (missing) *missing = true;
    return qvapi::Sprintf("failed to find environment with key %q", k.env);
  }
  return std::nullopt;
}

// Gives the patch path of a field in this environment: env_key "prod" and field "offVariation"
// make "/environments/prod/offVariation". The key goes in as it is, so a "/" in it would change
// the path's depth.
std::string patchFlagEnvPath(const plugin::ResourceData& d, const std::string& field) {
  return "/environments/" + d.getString("env_key") + "/" + field;
}

// The seven replacements of create and update, built before anything is sent.
std::pair<qvapi::PatchComment, plugin::Error> targetingPatch(const plugin::ResourceData& d) {
  // `d` may be the plan's data or the stored state, since changedOperations() calls this for both.
  // Rules and the fallthrough are the two conversions that can fail, and either failure returns an
  // empty patch with the error.
  const bool on = d.getBool("targeting_enabled");
  auto [rules, rulesErr] = rulesFromResourceData(d);
  if (rulesErr) return {{}, rulesErr};
  const bool trackEvents = d.getBool("track_events");
  const std::vector<qvapi::Prerequisite> prerequisites = prerequisitesFromResourceData(d);
  const int64_t offVariation = d.getInt("off_variation");
  const std::vector<qvapi::Target> targets = targetsFromResourceData(d);
  auto [fallthrough, fallthroughErr] = fallthroughFromResourceData(d);
  if (fallthroughErr) return {{}, fallthroughErr};
  qvapi::PatchComment comment;
  comment.Comment = kComment;
  // Lists are replaced as a whole, not element by element, so a rule or target that the
  // configuration no longer has disappears from the service too.
  comment.Patch = {
      patchReplace(patchFlagEnvPath(d, "on"), on),
      patchReplace(patchFlagEnvPath(d, "rules"), rules),
      patchReplace(patchFlagEnvPath(d, "trackEvents"), trackEvents),
      patchReplace(patchFlagEnvPath(d, "prerequisites"), prerequisites),
      patchReplace(patchFlagEnvPath(d, "offVariation"), offVariation),
      patchReplace(patchFlagEnvPath(d, "targets"), targets),
      patchReplace(patchFlagEnvPath(d, "fallthrough"), fallthrough),
  };
  return {std::move(comment), std::nullopt};
}

// Builds the state a destroy leaves behind: targeting off, no rules, targets or prerequisites, the
// fallthrough on the first variation and the off variation on the last. With 3 variations these
// are the indexes 0 and 2, which is why the caller has to fetch the flag for its count.
qvapi::PatchComment resetPatch(const plugin::ResourceData& d, size_t variationCount) {
  fallthroughModel fallthrough;
  fallthrough.Variation = 0;
  qvapi::PatchComment comment;
  comment.Comment = kComment;
  comment.Patch = {
      patchReplace(patchFlagEnvPath(d, "on"), false),
      patchReplace(patchFlagEnvPath(d, "rules"), std::vector<rule>{}),
      patchReplace(patchFlagEnvPath(d, "trackEvents"), false),
      patchReplace(patchFlagEnvPath(d, "prerequisites"), std::vector<qvapi::Prerequisite>{}),
      patchReplace(patchFlagEnvPath(d, "offVariation"), static_cast<int64_t>(variationCount) - 1),
      patchReplace(patchFlagEnvPath(d, "targets"), std::vector<qvapi::Target>{}),
      patchReplace(patchFlagEnvPath(d, "fallthrough"), fallthrough),
  };
  return comment;
}

// An archived flag keeps its targeting as it was archived (the service refuses to change it), so
// the resource leaves the state without a reset.
plugin::Error leaveArchived(plugin::ResourceData& d, const Keys& k) {
  const std::string message = qvapi::Sprintf(
      "flag %q in project %q is archived: its targeting in environment %q "
      "stays as it was, removing from state",
      k.flag, k.project, k.env);
  // Written to the log and added as a warning, so the user also learns that the targeting was left
  // in place although the destroy succeeds.
  qvapi::logLine("[WARN] " + message);
  d.addWarning(message);
  return std::nullopt;
}

// The shared steps of create and update. The configuration is converted before the existence
// checks, so one that cannot be sent sends nothing. A conversion or check error is returned;
// the patch's own error goes to `patchErr` for the caller's message.
plugin::Error applyTargeting(const plugin::ResourceData& d, const Client& c, Keys& k, qvapi::error& patchErr) {
  // `k` is filled for the caller as well, which needs the keys for its error message, its ID and
  // the read that follows.
  if (auto err = keysOf(d, k)) return err;
  // This first build serves to find conversion errors. Its operations are replaced below by the
  // filtered list, whose builder drops the error, so the check on the next line has to stay ahead
  // of it.
  auto [patch, err] = targetingPatch(d);
  if (err) return err;
  qvapi::PatchComment comment = std::move(patch);  // a lambda captures a variable, not a structured binding (clang 14)
  // Only the fields whose values change; a create (no stored state) sends all seven.
  comment.Patch = changedOperations(d, [](const plugin::ResourceData& v) { return targetingPatch(v).first.Patch; });
  if (comment.Patch.empty()) return std::nullopt;  // nothing the service holds changed: the read follows
  qvapi::logLine(qvapi::Sprintf("[DEBUG] %+v\n", comment));
  // Comes after the test for an empty patch, so an update that changes nothing makes no existence
  // lookups.
  if (auto prepErr = prepare(c, k)) return prepErr;
  // A failed patch still returns no error from this function: the caller must look at `patchErr`
  // as well before it goes on.
  patchErr = repeatUntilNoConflict(
                 [&] { return c.qv->FeatureFlagsApi.PatchFeatureFlag(c.ctx, k.project, k.flag, comment); }, c.ctx)
                 .err;
  return std::nullopt;
}

}  // namespace

plugin::ValidateFunc validateFlagID() {
  return [](const Value& v, const std::string& path) {
    plugin::ValidateResult r;
    const std::string& text = v.asString();
    // The count guarantees that the find below meets the one slash, so both halves are well
    // defined: "web/beta" passes this test, while "web" and "web/beta/x" are refused.
    if (std::count(text.begin(), text.end(), '/') != 1) {
      r.errors.push_back(
          qvapi::Sprintf("%q must be in the format 'project_key/flag_key'. Got: %s", path, qvapi::shortText(text)));
      return r;
    }
    const auto slash = text.find('/');
    // Both halves must pass the rule for keys. The first that fails decides the result, reported
    // under the path of the whole attribute.
    for (const std::string& part : {text.substr(0, slash), text.substr(slash + 1)}) {
      auto partResult = validateKey()(Value::string(part), path);
      if (!partResult.errors.empty()) return partResult;
    }
    return r;
  };
}

plugin::Resource resourceFeatureFlagEnvironment() {
  plugin::Resource r;
  r.description =
      "The targeting of one existing feature flag in one environment: on or off, user targets, rules, "
      "prerequisites, the fallthrough, the off variation and event tracking. The flag itself is managed by "
      "quorvel_feature_flag.";
  // A new flag_id or env_key replaces the resource, so the old place is reset by the delete and
  // the new one patched by the create. The update can therefore leave the ID as it is.
  r.schema["flag_id"] = Schema{.type = ValueType::String,
                               .required = true,
                               .forceNew = true,
                               .description =
                                   "The feature flag's ID: its project key and flag key joined by "
                                   "\"/\" (the ID of the quorvel_feature_flag resource)",
                               .validateFunc = validateFlagID()};
  r.schema["env_key"] = Schema{.type = ValueType::String,
                               .required = true,
                               .forceNew = true,
                               .description = "The key of the environment within the flag's project",
                               .validateFunc = validateKey()};
  r.schema["targeting_enabled"] = Schema{.type = ValueType::Bool,
                                         .optional = true,
                                         .description =
                                             "Whether targeting is on in this environment; when off "
                                             "the flag serves off_variation"};
  r.schema["user_targets"] = targetsSchema();
  r.schema["rules"] = rulesSchema();
  r.schema["prerequisites"] = prerequisitesSchema();
  r.schema["flag_fallthrough"] = fallthroughSchema();
  r.schema["track_events"] = Schema{.type = ValueType::Bool,
                                    .optional = true,
                                    .description =
                                        "Whether the service records detailed events for this flag "
                                        "in this environment"};
  r.schema["off_variation"] = Schema{.type = ValueType::Int,
                                     .optional = true,
                                     .description =
                                         "The index of the variation served when targeting is off "
                                         "(0 is the first)",
                                     .validateFunc = plugin::intAtLeastRule(0)};
  // No exists callback is set: the read itself handles a flag or an environment that is gone.
  r.create = resourceFeatureFlagEnvironmentCreate;
  r.read = resourceFeatureFlagEnvironmentRead;
  r.update = resourceFeatureFlagEnvironmentUpdate;
  r.del = resourceFeatureFlagEnvironmentDelete;
  r.identity = {.attributes = {{"project_key", "The key of the flag's project"},
                               {"env_key", "The key of the environment"},
                               {"flag_key", "The flag's key"}}};
  r.importer = resourceFeatureFlagEnvironmentImport;
  r.planCheck = [](const Value& prior, const Value& planned, const plugin::Meta& meta) {
    // Findings on the rules and the fallthrough are gathered together, so the user sees both
    // before an error ends the check.
    plugin::Diagnostics out = rulesDiagnostics(planned.get("rules"));
    plugin::Diagnostics fallthrough = fallthroughDiagnostics(planned.get("flag_fallthrough"));
    out.insert(out.end(), fallthrough.begin(), fallthrough.end());
    if (plugin::hasError(out)) return out;  // refused already: no need to ask the service
    plugin::Diagnostics indexes = variationIndexCheck(prior, planned, meta);
    out.insert(out.end(), indexes.begin(), indexes.end());
    return out;
  };
  return r;
}

namespace {

// The flag already has a configuration for the environment, so creating this resource means
// patching that configuration and starting to track it.
plugin::Error resourceFeatureFlagEnvironmentCreate(plugin::ResourceData& d, const plugin::Meta& meta) {
  Keys k;
  qvapi::error patchErr;
  if (auto err = applyTargeting(d, clientOf(meta), k, patchErr)) return err;
  if (patchErr) {
    return qvapi::Sprintf("failed to update flag %q in project %q: %s", k.flag, k.project, handleQvapiErr(patchErr));
  }
  // The environment goes in the middle: flag_id "web/beta" and env_key "prod" give
  // "web/prod/beta", the form the import takes apart. It is set before the read, because the patch
  // has already been applied by then.
  d.setId(k.project + "/" + k.env + "/" + k.flag);
  return resourceFeatureFlagEnvironmentRead(d, meta);
}

plugin::Error resourceFeatureFlagEnvironmentUpdate(plugin::ResourceData& d, const plugin::Meta& meta) {
  Keys k;
  qvapi::error patchErr;
  if (auto err = applyTargeting(d, clientOf(meta), k, patchErr)) return err;
  if (patchErr) {
    return qvapi::Sprintf("failed to update flag %q in project %q, environment %q: %s", k.flag, k.project, k.env,
                          handleQvapiErr(patchErr));
  }
  // Reached with an empty patch too, so the state is refreshed even when nothing was sent.
  return resourceFeatureFlagEnvironmentRead(d, meta);
}

plugin::Error resourceFeatureFlagEnvironmentRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  Keys k;
  if (auto err = keysOf(d, k)) return err;
  auto [flag, resp, err] = c.qv->FeatureFlagsApi.GetFeatureFlag(c.ctx, k.project, k.flag);
  if (isNotFound(err))
    return goneOnRead(d,
                      qvapi::Sprintf("failed to find flag %q in project %q, removing from state", k.flag, k.project));
  if (err) return qvapi::Sprintf("failed to get flag %q of project %q: %s", k.flag, k.project, handleQvapiErr(err));
  // Searched with find(), so an environment the flag does not have is noticed and taken as gone,
  // just like a missing flag.
  auto env = flag.Environments.find(k.env);
  if (env == flag.Environments.end()) {
    return goneOnRead(d,
                      qvapi::Sprintf("failed to find environment %q for flag %q, removing from state", k.env, k.flag));
  }
  const qvapi::FeatureFlagConfig& config = env->second;
  // The conversions below are given the number of variations along with the service's data, since
  // the indexes they handle have meaning only against the flag's list.
  const size_t variations = flag.Variations.size();
  d.set("targeting_enabled", config.On);
  d.set("rules", rulesToResourceData(config.Rules, variations));
  d.set("user_targets", targetsToResourceData(config.Targets, variations));
  d.set("off_variation", static_cast<int64_t>(config.OffVariation));
  d.set("track_events", config.TrackEvents);
  d.set("prerequisites", prerequisitesToResourceData(config.Prerequisites));
  // Unlike the converters above, this one writes into `d` itself, so there is no value to set
  // here.
  fallthroughIntoResourceData(d, config.Fallthrough_, variations);
  return std::nullopt;
}

plugin::Error resourceFeatureFlagEnvironmentDelete(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  Keys k;
  if (auto err = keysOf(d, k)) return err;
  // Has to start as false: prepare() sets it only when the project or the environment is gone, and
  // that alone lets the destroy end without a reset.
  bool missing = false;
  if (auto err = prepare(c, k, &missing)) {
    // Without the project or the environment there is no targeting left to reset.
    if (!missing) return err;
    qvapi::logLine(qvapi::Sprintf("[WARN] %s, nothing to reset for flag %q", *err, k.flag));
    d.addWarning(qvapi::Sprintf("%s, nothing to reset for flag %q", *err, k.flag));
    return std::nullopt;
  }
  const auto failed = [&](const qvapi::error& e) {
    return qvapi::Sprintf("failed to update flag %q in project %q, environment %q: %s", k.flag, k.project, k.env,
                          handleQvapiErr(e));
  };
  // A flag that is gone has no targeting left to reset.
  const std::string what = qvapi::Sprintf("flag %q in project %q", k.flag, k.project);
  // The reset needs two things from the flag: whether it is archived, and how many variations it
  // has.
  auto [flag, resp, err] = c.qv->FeatureFlagsApi.GetFeatureFlag(c.ctx, k.project, k.flag);
  if (deleteGone(d, resp, what)) return std::nullopt;
  if (err) return failed(err);
  // Tested before the patch is built, as the service would refuse the reset and the destroy would
  // fail.
  if (flag.Archived) return leaveArchived(d, k);
  qvapi::PatchComment comment = resetPatch(d, flag.Variations.size());
  qvapi::logLine(qvapi::Sprintf("[DEBUG] %+v\n", comment));
  auto result = repeatUntilNoConflict(
      [&] { return c.qv->FeatureFlagsApi.PatchFeatureFlag(c.ctx, k.project, k.flag, comment); }, c.ctx);
  // Asked a second time because the flag can be deleted between the lookup and the patch, for
  // example by the same apply; that counts as done, not as a failure.
  if (deleteGone(d, result.resp, what)) return std::nullopt;
  if (result.err) return failed(result.err);
  return std::nullopt;
}

plugin::Error resourceFeatureFlagEnvironmentImport(plugin::ResourceData& d, const plugin::Meta&) {
  const std::string id = d.id();
  if (std::count(id.begin(), id.end(), '/') != 2) {
    return qvapi::Sprintf("found unexpected flag id format: %q expected format: 'project_key/env_key/flag_key'", id);
  }
  const auto first = id.find('/');
  const auto second = id.find('/', first + 1);
  // For "web/prod/beta" the slashes are at 3 and 8. The flag ID is "web" + "/" + the text from 9,
  // "web/beta", and the environment key is the 8 - 3 - 1 = 4 characters from 4, "prod". The read
  // needs just these two attributes to fill in the rest.
  d.set("flag_id", id.substr(0, first) + "/" + id.substr(second + 1));
  d.set("env_key", id.substr(first + 1, second - first - 1));
  return std::nullopt;
}

// Constructing this object pairs the type name with the function that builds the resource; nothing
// else here refers to it.
const plugin::TypeRegistration kRegistration{"quorvel_feature_flag_environment", resourceFeatureFlagEnvironment};
}  // namespace

}  // namespace quorvel
