/*
 * Maps one user segment of the service onto the `quorvel_segment` resource type and registers that
 * type with the plugin host. The handlers keep no state of their own: what they know comes from
 * the resource data, and the service client comes from the meta argument. Control runs as a chain:
 * create posts a minimal segment, sets the ID and calls update, update patches what changed, and
 * both end in the read that copies the service's values back. Project key, environment key and
 * segment key together address a segment in each call, and joined by slashes they form the ID that
 * import takes apart again.
 */
#include "quorvel/resources/resource_quorvel_segment.h"

#include <algorithm>
#include <vector>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/registration.h"
#include "quorvel/blocks/segment_rule_helper.h"
#include "quorvel/blocks/tags_helper.h"
#include "quorvel/config.h"
#include "quorvel/helper.h"
#include "quorvel/resources/resource_quorvel_environment.h"
#include "quorvel/resources/resource_quorvel_project.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

namespace {

// Declared ahead because resourceSegment() stores pointers to these handlers before their
// definitions appear. Both unnamed namespace blocks are the same namespace, so the later
// definitions match. The read handler is not among them: it has external linkage and is declared
// in the header.
plugin::Error resourceSegmentCreate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceSegmentUpdate(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceSegmentDelete(plugin::ResourceData& d, const plugin::Meta& meta);
std::pair<bool, plugin::Error> resourceSegmentExists(plugin::ResourceData& d, const plugin::Meta& meta);
plugin::Error resourceSegmentImport(plugin::ResourceData& d, const plugin::Meta& meta);

}  // namespace

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

namespace {

Schema userList(const char* description) {
  return Schema{.type = ValueType::List,
                .optional = true,
                .description = description,
                .elem = plugin::elemOf(Schema{.type = ValueType::String})};
}

// The order and the separator must match what resourceSegmentImport splits: keys web, prod and
// beta give "web/prod/beta". The import hint of a failed create uses the same string.
std::string segmentId(const plugin::ResourceData& d) {
  return d.getString("project_key") + "/" + d.getString("env_key") + "/" + d.getString("key");
}

}  // namespace

// Compares the two user lists and returns warnings, not errors, for users named in both. With
// included [a, b] and excluded [b, c] the result is a single warning on "excluded.0".
plugin::Diagnostics validateSegmentConfig(const plugin::Value& config) {
  plugin::Diagnostics out;
  const Value& included = config.get("included");
  const Value& excluded = config.get("excluded");
  // A list whose value is not known yet cannot be compared, so there is nothing to report for now.
  if (!included.isKnown() || !excluded.isKnown()) return out;
  const auto& in = included.asList();
  const auto& ex = excluded.asList();
  for (size_t i = 0; i < ex.size(); ++i) {
    // The index i still counts skipped entries, so the path in a warning matches the position in
    // the configuration.
    if (!ex[i].isKnown() || ex[i].isNull()) continue;
    for (const auto& user : in) {
      if (user != ex[i]) continue;
      out.push_back(configWarning(
          "excluded." + std::to_string(i),
          qvapi::Sprintf("user %q is in both included and excluded; a user can be in only one", ex[i].asString())));
      // One warning per excluded entry is enough, even if included repeats the user. A user
      // repeated in excluded is still reported at each of its positions.
      break;
    }
  }
  return out;
}

plugin::Resource resourceSegment() {
  plugin::Resource r;
  r.description =
      "A user segment of one environment: its name, description, tags, the users always in or never in it, "
      "and its rules.";
  // This key and the next two force a replacement because they make up the ID and the address of
  // the segment. Update uses them only to find the segment and never patches them.
  r.schema["project_key"] = Schema{.type = ValueType::String,
                                   .required = true,
                                   .forceNew = true,
                                   .description = "The key of the project that holds the segment",
                                   .validateFunc = validateKey()};
  r.schema["env_key"] = Schema{.type = ValueType::String,
                               .required = true,
                               .forceNew = true,
                               .description = "The key of the environment that holds the segment",
                               .validateFunc = validateKey()};
  r.schema["key"] = Schema{.type = ValueType::String,
                           .required = true,
                           .forceNew = true,
                           .description = "The segment's key, unique within the environment",
                           .validateFunc = validateKey()};
  r.schema["name"] = Schema{.type = ValueType::String,
                            .required = true,
                            .description = "The human-readable name of the segment",
                            .validateFunc = plugin::nonEmptyRule()};
  r.schema["description"] =
      Schema{.type = ValueType::String, .optional = true, .description = "The segment's description"};
  Schema tags = tagsSchema();
  tags.description = "Tags of the segment";
  r.schema["tags"] = tags;
  r.schema["included"] = userList("The keys of the users always in the segment, in order");
  r.schema["excluded"] = userList("The keys of the users never in the segment, in order");
  r.schema["rules"] = segmentRulesSchema();
  r.create = resourceSegmentCreate;
  r.read = resourceSegmentRead;
  r.update = resourceSegmentUpdate;
  r.del = resourceSegmentDelete;
  r.exists = resourceSegmentExists;
  r.identity = {.attributes = {{"project_key", "The key of the segment's project"},
                               {"env_key", "The key of the segment's environment"},
                               {"key", "The segment's key"}}};
  r.importer = resourceSegmentImport;
  // Hooked to the whole resource rather than to an attribute, since the rule needs included and
  // excluded together.
  r.validateResource = validateSegmentConfig;
  return r;
}

namespace {

// Checks the parents first, so that a missing project or environment is reported by its key before
// anything is posted. The post carries only name, key, description and tags; included, excluded
// and rules reach the service through the update called at the end.
plugin::Error resourceSegmentCreate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  // No `keep` argument here: the resource data belongs to the segment, not to its project.
  auto [projectFound, projectErr] = projectExists(projectKey, c);
  if (projectErr) return projectErr;
  if (!projectFound) return qvapi::Sprintf("failed to find project with key %q", projectKey);
  auto [envFound, envErr] = environmentExists(projectKey, envKey, c);
  if (envErr) return envErr;
  if (!envFound) return qvapi::Sprintf("failed to find environment with key %q", envKey);

  const std::string key = d.getString("key");
  const std::string name = d.getString("name");
  qvapi::UserSegmentBody body;
  body.Name = name;
  body.Key = key;
  body.Description = d.getString("description");
  body.Tags = stringsFromResourceData(d, "tags");
  auto [created, seen] =
      createUnlessThere([&] { return c.qv->UserSegmentsApi.PostUserSegment(c.ctx, projectKey, envKey, body); },
                        [&] { return c.qv->UserSegmentsApi.GetUserSegment(c.ctx, projectKey, envKey, key); }, c.ctx);
  auto& [segment, resp, err] = created;
  // Returning before setId leaves the resource without an ID, so a segment that this create did
  // not make is not tracked as its own.
  if (err) {
    return withImportHint(
        qvapi::Sprintf("failed to create segment %q in project %q: %s", key, projectKey, handleQvapiErr(err)), seen,
        resp, "quorvel_segment", segmentId(d));
  }
  // The segment exists from here on: track it before the follow-up patch, so a failed patch
  // leaves it in the state (to be replaced) instead of orphaned on the service.
  d.setId(segmentId(d));
  // The update ends with the read, so the segment is read back once.
  if (auto updateErr = resourceSegmentUpdate(d, meta)) {
    return qvapi::Sprintf("failed to update segment with name %q key %q for projectKey %q: %s", name, key, projectKey,
                          *updateErr);
  }
  return std::nullopt;
}

plugin::Error resourceSegmentUpdate(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string key = d.getString("key");
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  // The lambda captures nothing and its parameter hides the outer d, so the operations depend only
  // on the data it is handed. Each operation replaces a whole field: going from included [a] to
  // [a, b] sends both users, not just b.
  auto patch = changedOperations(d, [](const plugin::ResourceData& d) {
    return std::vector<qvapi::PatchOperation>{
        patchReplace("/name", d.getString("name")),
        patchReplace("/description", d.getString("description")),
        patchReplace("/tags", stringsFromResourceData(d, "tags")),
        patchReplace("/included", d.get("included").asStrings()),
        patchReplace("/excluded", d.get("excluded").asStrings()),
        patchReplace("/rules", segmentRulesFromResourceData(d, "rules")),
    };
  });
  if (patch.empty()) return resourceSegmentRead(d, meta);  // nothing the service holds changed
  // The call may be repeated after a conflict with the same patch. That works because the
  // operations set complete values instead of adding to what is there.
  auto result = repeatUntilNoConflict(
      [&] { return c.qv->UserSegmentsApi.PatchUserSegment(c.ctx, projectKey, envKey, key, patch); }, c.ctx);
  if (result.err) {
    return qvapi::Sprintf("failed to update segment %q in project %q: %s", key, projectKey, handleQvapiErr(result.err));
  }
  // Reading back puts the service's values in the state rather than the ones sent. A failure of
  // this read is returned as the update's own, and through it as the create's.
  return resourceSegmentRead(d, meta);
}

}  // namespace

plugin::Error resourceSegmentRead(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  const std::string key = d.getString("key");
  auto [segment, resp, err] =
      fetchForRead(d, [&] { return c.qv->UserSegmentsApi.GetUserSegment(c.ctx, projectKey, envKey, key); });
  // Must come before the general error check, which would otherwise turn a segment that no longer
  // exists into a failed read.
  if (isNotFound(err)) {
    return goneOnRead(d, qvapi::Sprintf("failed to find segment %q in project %q, environment %q, removing from state",
                                        key, projectKey, envKey));
  }
  if (err) return qvapi::Sprintf("failed to get segment %q of project %q: %s", key, projectKey, handleQvapiErr(err));
  // Fields are set only after both checks, so a failed fetch does not overwrite them. The three
  // keys are not set, as the lookup has just used them from the same data.
  d.set("name", segment.Name);
  d.set("description", segment.Description);
  d.set("tags", segment.Tags);
  d.set("included", segment.Included);
  d.set("excluded", segment.Excluded);
  // Counterpart of segmentRulesFromResourceData in the update. The two conversions have to agree,
  // or unchanged rules would show up as a difference in the next plan.
  d.set("rules", segmentRulesToResourceData(segment.Rules));
  return std::nullopt;
}

namespace {

plugin::Error resourceSegmentDelete(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string envKey = d.getString("env_key");
  const std::string key = d.getString("key");
  auto [resp, err] = c.qv->UserSegmentsApi.DeleteUserSegment(c.ctx, projectKey, envKey, key);
  // Asked before err is looked at, so a segment found to be gone already counts as deleted even if
  // the call reported an error.
  if (deleteGone(d, resp, qvapi::Sprintf("segment %q in project %q, environment %q", key, projectKey, envKey)))
    return std::nullopt;
  if (err) {
    return qvapi::Sprintf("failed to delete segment %q from project %q: %s", key, projectKey, handleQvapiErr(err));
  }
  return std::nullopt;
}

std::pair<bool, plugin::Error> resourceSegmentExists(plugin::ResourceData& d, const plugin::Meta& meta) {
  const Client& c = clientOf(meta);
  const std::string projectKey = d.getString("project_key");
  const std::string key = d.getString("key");
  // Passing &d keeps the fetched reply with the resource data, for the read to use.
  return foundOnService(c.qv->UserSegmentsApi.GetUserSegment(c.ctx, projectKey, d.getString("env_key"), key), &d,
                        [&](const qvapi::error& err) {
                          return qvapi::Sprintf("failed to check if segment %q exists in project %q: %s", key,
                                                projectKey, err);
                        });
}

// Only splits the ID into the three keys and calls no service; the other fields are left to the
// read.
plugin::Error resourceSegmentImport(plugin::ResourceData& d, const plugin::Meta&) {
  const std::string id = d.id();
  // Exactly two slashes are required, so both searches below are sure to find one.
  if (std::count(id.begin(), id.end(), '/') != 2) {
    return qvapi::Sprintf("found unexpected segment id format: %q expected format: 'project_key/env_key/segment_key'",
                          id);
  }
  // For "web/prod/beta", first is 3 and second is 8: the project key is the 3 characters before
  // the first slash, the environment key is 8 - 3 - 1 = 4 characters from index 4, and the segment
  // key starts at index 9.
  const auto first = id.find('/');
  const auto second = id.find('/', first + 1);
  d.set("project_key", id.substr(0, first));
  d.set("env_key", id.substr(first + 1, second - first - 1));
  d.set("key", id.substr(second + 1));
  return std::nullopt;
}

// Nothing refers to this object by name; constructing it during static initialisation is what ties
// the type name to resourceSegment.
const plugin::TypeRegistration kRegistration{"quorvel_segment", resourceSegment};
}  // namespace

}  // namespace quorvel
