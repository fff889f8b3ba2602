/*
 * Defines the attributes of an environment and converts between lists of them and the service's
 * records. Outgoing, each element of the `environments` list becomes a post carrying its name,
 * key, color and, when configured, its default TTL. Incoming, each service record becomes an
 * object with a value for every attribute in the schema, including the SDK keys that the service
 * assigns. An attribute added to the schema therefore needs a matching entry in the incoming
 * conversion too.
 */
#include "quorvel/blocks/environments_helper.h"

#include "quorvel/blocks/tags_helper.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

// `key` carries `forceNew`, so changing it replaces the environment, while `name` and `color` can
// be updated in place. The three identifiers set by the service are computed, and sensitive so
// that the host hides them in its output. The color rule is wrapped in `warningRule`, so a
// malformed color is reported as a warning and does not block the plan.
plugin::SchemaMap environmentSchema() {
  return {
      {"key", Schema{.type = ValueType::String,
                     .required = true,
                     .forceNew = true,
                     .description = "The environment key, unique within the project: letters, digits, '.', '_' or '-', "
                                    "starting with a letter or digit",
                     .validateFunc = validateKey()}},
      {"name", Schema{.type = ValueType::String,
                      .required = true,
                      .description = "The environment's human-readable name",
                      .validateFunc = plugin::nonEmptyRule()}},
      {"api_key", Schema{.type = ValueType::String,
                         .computed = true,
                         .sensitive = true,
                         .description = "The environment's server-side SDK key, set by the service"}},
      {"mobile_key", Schema{.type = ValueType::String,
                            .computed = true,
                            .sensitive = true,
                            .description = "The environment's mobile SDK key, set by the service"}},
      {"client_side_id",
       Schema{.type = ValueType::String,
              .computed = true,
              .sensitive = true,
              .description = "The environment's client-side ID (its identifier on the service), set by the service"}},
      {"color",
       Schema{
           .type = ValueType::String,
           .required = true,
           .description =
               "The color shown for the environment in the service's UI, as six hexadecimal digits (e.g. \"ff00ff\")",
           .validateFunc = plugin::warningRule(plugin::colorRule())}},
      {"default_ttl", Schema{.type = ValueType::Int,
                             .optional = true,
                             .description = "How long SDKs may cache flag values, in minutes, from 0 to 60",
                             .validateFunc = plugin::intRangeRule(0, 60)}},
      {"secure_mode", Schema{.type = ValueType::Bool,
                             .optional = true,
                             .description = "Whether client-side SDKs must send a secure hash of the user key"}},
      {"default_track_events",
       Schema{.type = ValueType::Bool,
              .optional = true,
              .description = "Whether new flags in the environment send detailed events by default"}},
      {"require_comments", Schema{.type = ValueType::Bool,
                                  .optional = true,
                                  .description = "Whether changes to flags in the environment need a comment"}},
      {"confirm_changes", Schema{.type = ValueType::Bool,
                                 .optional = true,
                                 .description = "Whether changes to flags in the environment must be confirmed"}},
      {"tags", tagsSchema()},
  };
}

// Posts keep the order of the configured list, one per element; an empty list gives no posts.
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
  // Null is tested rather than zero, because 0 is a valid TTL: a configured 0 is assigned, while a
  // missing one leaves the field as the record initializes it. The schema's range of 0 to 60
  // converts to float exactly.
  if (!env.get("default_ttl").isNull()) post.DefaultTtl = static_cast<float>(env.get("default_ttl").asInt());
  return post;
}

Value environmentsToResourceData(const std::vector<qvapi::Environment>& envs) {
  Value::List out;
  for (const auto& e : envs) {
    // `client_side_id` is filled from the record's `Id`, not from a field of its own. Optional
    // attributes are written even when off, so a disabled `secure_mode` reads as false and not as
    // null. The cast to an integer drops any fraction of the TTL: 30.0 becomes 30 and 5.9 would
    // become 5.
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
  // No environments gives an empty list, not a null value.
  return Value::list(std::move(out));
}

}  // namespace quorvel
