/*
 * Converts a project's nested environments between their forms: the schema that describes them,
 * the creation requests built from configured values, and the values built from the service's
 * records. The attribute names are the link between the three, so a name added or changed in the
 * schema has to be matched in the conversions.
 */
#include "quorvel/environments_helper.h"

#include "quorvel/tags_helper.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

// A key is marked forceNew, so a changed key calls for a replacement and not an update. The two
// SDK keys and the client-side ID come from the service and are marked sensitive.
plugin::SchemaMap environmentSchema() {
  return {
      {"key", Schema{.type = ValueType::String, .required = true, .forceNew = true, .validateFunc = validateKey()}},
      {"name", Schema{.type = ValueType::String, .required = true}},
      {"api_key", Schema{.type = ValueType::String, .computed = true, .sensitive = true}},
      {"mobile_key", Schema{.type = ValueType::String, .computed = true, .sensitive = true}},
      {"client_side_id", Schema{.type = ValueType::String, .computed = true, .sensitive = true}},
      {"color", Schema{.type = ValueType::String, .required = true}},
      {"default_ttl", Schema{.type = ValueType::Int, .optional = true, .validateFunc = intRangeRule(0, 60)}},
      {"secure_mode", Schema{.type = ValueType::Bool, .optional = true}},
      {"default_track_events", Schema{.type = ValueType::Bool, .optional = true}},
      {"require_comments", Schema{.type = ValueType::Bool, .optional = true}},
      {"confirm_changes", Schema{.type = ValueType::Bool, .optional = true}},
      {"tags", tagsSchema()},
  };
}

// Yields one post per element in list order; an empty list gives no posts.
std::vector<qvapi::EnvironmentPost> environmentPostsFromResourceData(const plugin::ResourceData& d) {
  std::vector<qvapi::EnvironmentPost> posts;
  for (const auto& env : d.getList("environments")) posts.push_back(environmentPostFromResourceData(env));
  return posts;
}

qvapi::EnvironmentPost environmentPostFromResourceData(const Value& env) {
  qvapi::EnvironmentPost post;
  post.Name = env.get("name").asString();
  post.Key = env.get("key").asString();
  post.Color = env.get("color").asString();
  // A null TTL leaves the post's field at its initial state, while an explicit 0 is assigned,
  // which keeps unset apart from zero.
  if (!env.get("default_ttl").isNull()) post.DefaultTtl = static_cast<float>(env.get("default_ttl").asInt());
  return post;
}

// Keeps the order of the records and fills every attribute that environmentSchema declares. The
// client-side ID is the record's Id, and the cast to an integer drops any fraction of the TTL, so
// 5.0 becomes 5.
Value environmentsToResourceData(const std::vector<qvapi::Environment>& envs) {
  Value::List out;
  for (const auto& e : envs) {
    out.push_back(Value::object({
        {"key", Value::string(e.Key)},
        {"name", Value::string(e.Name)},
        {"api_key", Value::string(e.ApiKey)},
        {"mobile_key", Value::string(e.MobileKey)},
        {"client_side_id", Value::string(e.Id)},
        {"color", Value::string(e.Color)},
        {"default_ttl", Value::integer(static_cast<int64_t>(e.DefaultTtl))},
        {"secure_mode", Value::boolean(e.SecureMode)},
        {"default_track_events", Value::boolean(e.DefaultTrackEvents)},
        {"tags", Value::strings(e.Tags)},
        {"require_comments", Value::boolean(e.RequireComments)},
        {"confirm_changes", Value::boolean(e.ConfirmChanges)},
    }));
  }
  return Value::list(std::move(out));
}

}  // namespace quorvel
