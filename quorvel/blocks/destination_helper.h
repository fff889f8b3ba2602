// The `config` map of a destination: snake-case configuration keys to and from the service's
// camel-case config object per kind, credentials kept from local state, and the ID split.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api-client/json_text.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

using ConfigMap = std::map<std::string, std::string>;

// The wire config object for the configured kind, from `config_wo` when it is configured, else `config`. kinesis,
// segment and mparticle send exactly their own keys (null when not configured) and refuse any other key; google-pubsub
// sends the map unchanged.
std::pair<qvapi::Any, plugin::Error> destinationConfigFromResourceData(const plugin::ResourceData& d);
// The configuration keys of a reply's config object, by kind; a non-object reads as empty.
ConfigMap destinationConfigToMap(const std::string& kind, const qvapi::Any& config);
// `fromReply` with the credential keys it shares with `prior` taken from `prior` where the reply
// agrees with them: the service returns credentials obscured, their last characters readable. A
// reply whose readable end differs keeps its obscured text, so the plan shows the change; a
// credential the reply lacks or hides entirely keeps the prior value.
ConfigMap preserveObfuscatedConfigAttributes(const ConfigMap& prior, ConfigMap fromReply);
// The first configuration key the kind does not use, as an error naming the kind's keys (never
// a value: values may be credentials). Kinds without a fixed key list accept every key.
std::optional<std::pair<std::string, std::string>> unusedConfigKey(const std::string& kind,
                                                                   const std::vector<std::string>& keys,
                                                                   const std::string& attribute = "config");
// Configuration checks at validation: keys the kind does not use, each a diagnostic naming `config`
// or `config_wo` and the key, without a path (the host would show the map's lines, credentials included).
plugin::Diagnostics destinationConfigDiagnostics(const plugin::Value& config);
// A `config` attribute value as a map of texts (unset: empty).
ConfigMap configMapOf(const plugin::Value& config);

// "project_key/env_key/destination_id", split at exactly two slashes.
std::tuple<std::string, std::string, std::string, plugin::Error> destinationImportIDtoKeys(const std::string& id);

}  // namespace quorvel
