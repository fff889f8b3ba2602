/*
 * Builds the provider value that the host works with. Provider() first fills the configuration
 * schema, then adds the types that registered themselves, and last attaches the functions and the
 * configure and stop hooks. It only describes the settings: their values reach the code through
 * providerConfigure, which is stored here and not called.
 */
#include "quorvel/provider.h"

#include "plugin/framework/registration.h"
#include "plugin/framework/rules.h"
#include "quorvel/config.h"
#include "quorvel/functions/functions.h"

namespace quorvel {

// Returns a new value on each call. Types enter the registry through objects at namespace scope in
// their own files, so call this once static initialization is over: the order of initialization
// between files is not fixed, and an earlier call could miss some of them.
plugin::Provider Provider() {
  plugin::Provider p;
  // Tokens are credentials: the host must never show them in plans or output.
  p.schema["access_token"] =
      plugin::Schema{.type = plugin::ValueType::String,
                     .optional = true,
                     .sensitive = true,
                     .defaultFunc = plugin::envDefaultFunc("QUORVEL_ACCESS_TOKEN"),
                     .description =
                         "The Quorvel access token (API key) requests authenticate with; default: the "
                         "environment variable `QUORVEL_ACCESS_TOKEN`. Set this or "
                         "`oauth_token`."};
  // Either token is enough, so both are optional, and the schema alone accepts a configuration
  // with both or with none.
  p.schema["oauth_token"] = plugin::Schema{.type = plugin::ValueType::String,
                                           .optional = true,
                                           .sensitive = true,
                                           .defaultFunc = plugin::envDefaultFunc("QUORVEL_OAUTH_TOKEN"),
                                           .description =
                                               "An OAuth access token, sent as a bearer token instead of "
                                               "`access_token`; default: the environment variable "
                                               "`QUORVEL_OAUTH_TOKEN`. Wins when both are set."};
  // Unlike the tokens, this default has a fallback: with the environment variable unset the value
  // is kPublicHost. The description quotes the same constant, so the text and the default stay in
  // step.
  p.schema["api_host"] =
      plugin::Schema{.type = plugin::ValueType::String,
                     .optional = true,
                     .defaultFunc = plugin::envDefaultFunc("QUORVEL_API_HOST", plugin::Value::string(kPublicHost)),
                     .description = std::string("The service's address, scheme and host (and port), without a path; "
                                                "default: the environment variable `QUORVEL_API_HOST`, else ") +
                                    kPublicHost + "."};
  // Float lets a rate with a fraction be written; which numbers are accepted is up to
  // validateRequestsPerSecond.
  p.schema["requests_per_second"] =
      plugin::Schema{.type = plugin::ValueType::Float,
                     .optional = true,
                     .description =
                         "The most requests per second this provider sends, for pipelines that split the account's "
                         "rate limit between them. Unset: no cap beyond the limit the service reports",
                     .validateFunc = validateRequestsPerSecond};
  p.schema["omit_project_environments"] =
      plugin::Schema{.type = plugin::ValueType::Bool,
                     .optional = true,
                     .description =
                         "Keep the deprecated `environments` list of a quorvel_project out of the state when the "
                         "project has no `environments` block: smaller states and faster plans for many projects, but "
                         "no environment keys through the project. Default false"};
  // There is no defaultFunc, so the schema does not fill in an unset value. The constant appears
  // here only in the text, and the code that reads the setting has to apply it. The range excludes
  // 0, so 0 cannot be used to switch retries off.
  p.schema["max_retry_wait_seconds"] = plugin::Schema{
      .type = plugin::ValueType::Int,
      .optional = true,
      .description =
          "How long a request that keeps failing (5xx, 429, a dropped or stalled connection) is retried, "
          "in seconds, attempts and pauses together, from 1 to 3600. Default: " +
          std::to_string(kDefaultMaxRetryWaitSeconds) +
          ". After 10 s of failing, each retry is logged "
          "as a warning and the call ends with a warning that says how long it waited",
      .validateFunc = plugin::intRangeRule(1, 3600)};
  // Limits a single attempt, while max_retry_wait_seconds covers attempts and pauses together.
  // With 60 here and 300 there, five attempts that each run out would use up the whole retry time
  // even without pauses.
  p.schema["request_timeout_seconds"] =
      plugin::Schema{.type = plugin::ValueType::Int,
                     .optional = true,
                     .description =
                         "The longest one request may take, in seconds, however steadily its reply trickles in (a "
                         "GET that runs out is retried), from 1 to 3600. Default: " +
                         std::to_string(kDefaultRequestTimeoutSeconds),
                     .validateFunc = plugin::intRangeRule(1, 3600)};
  // Resources, data sources and ephemeral resources register themselves in their own files.
  plugin::addRegisteredTypes(p);
  p.functions = providerFunctions();
  p.configureFunc = providerConfigure;
  p.stopFunc = providerStop;
  return p;
}

}  // namespace quorvel
