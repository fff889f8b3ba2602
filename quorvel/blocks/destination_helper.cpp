#include "quorvel/blocks/destination_helper.h"

#include <algorithm>
#include <vector>

#include "api-client/gofmt.h"

namespace quorvel {

namespace {

struct KeyPair {
  const char* config;
  const char* wire;
};

// The kinds whose config object holds a fixed set of keys; google-pubsub passes its map through.
const std::vector<KeyPair>* keysOf(const std::string& kind) {
  static const std::vector<KeyPair> kinesis = {
      {"region", "region"}, {"role_arn", "roleArn"}, {"stream_name", "streamName"}};
  static const std::vector<KeyPair> segment = {{"write_key", "writeKey"}};
  static const std::vector<KeyPair> mparticle = {
      {"api_key", "apiKey"}, {"secret", "secret"}, {"user_identity", "userIdentity"}, {"environment", "environment"}};
  if (kind == "kinesis") return &kinesis;
  if (kind == "segment") return &segment;
  if (kind == "mparticle") return &mparticle;
  return nullptr;
}

qvapi::Any objectOf(const ConfigMap& m) {
  qvapi::Any out = qvapi::Any::object();
  for (const auto& [k, v] : m) out[k] = v;
  return out;
}

// A reply value as the text kept in the map: texts as they are, anything else as its JSON.
std::string textOf(const qvapi::Any& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

}  // namespace

ConfigMap configMapOf(const plugin::Value& config) {
  ConfigMap out;
  if (config.kind() != plugin::Value::Kind::Map && config.kind() != plugin::Value::Kind::Object) return out;
  for (const auto& [k, v] : config.asMap()) out[k] = v.asString();
  return out;
}

std::pair<qvapi::Any, plugin::Error> destinationConfigFromResourceData(const plugin::ResourceData& d) {
  const std::string kind = d.getString("kind");
  const plugin::Value configWo = d.getWriteOnly("config_wo");
  const ConfigMap config = configMapOf(configWo.isNull() ? d.get("config") : configWo);
  if (kind == "google-pubsub") return {objectOf(config), std::nullopt};
  const auto* keys = keysOf(kind);
  if (keys == nullptr) {
    return {objectOf(config), qvapi::Sprintf("%q is not one of the supported destination kinds", kind)};
  }
  // A key the kind does not use is never sent nor read back, so it would show as a change on every
  // plan: refuse it (validation refuses it first, where the configuration is known).
  std::vector<std::string> names;
  for (const auto& [name, value] : config) names.push_back(name);
  if (auto unused = unusedConfigKey(kind, names, configWo.isNull() ? "config" : "config_wo"))
    return {qvapi::Any::object(), unused->second};
  qvapi::Any out = qvapi::Any::object();
  for (const auto& k : *keys) {
    auto it = config.find(k.config);
    out[k.wire] = it == config.end() ? qvapi::Any() : qvapi::Any(it->second);
  }
  return {out, std::nullopt};
}

ConfigMap destinationConfigToMap(const std::string& kind, const qvapi::Any& config) {
  static const qvapi::Any empty = qvapi::Any::object();
  const qvapi::Any& object = config.is_object() ? config : empty;
  ConfigMap out;
  if (kind == "google-pubsub") {
    for (const auto& [k, v] : object.items()) out[k] = textOf(v);
    return out;
  }
  const auto* keys = keysOf(kind);
  if (keys == nullptr) return out;
  for (const auto& k : *keys) {
    auto it = object.find(k.wire);
    out[k.config] = it == object.end() ? "" : textOf(*it);
  }
  return out;
}

std::optional<std::pair<std::string, std::string>> unusedConfigKey(const std::string& kind,
                                                                   const std::vector<std::string>& names,
                                                                   const std::string& attribute) {
  const auto* keys = keysOf(kind);
  if (keys == nullptr) return std::nullopt;
  for (const auto& name : names) {
    bool known = false;
    for (const auto& k : *keys) known = known || name == k.config;
    if (known) continue;
    std::string allowed;
    for (const auto& k : *keys) allowed += (allowed.empty() ? "" : ", ") + std::string(k.config);
    return std::make_pair(name, qvapi::Sprintf("%s key %q is not used by %s destinations; their keys are %s", attribute,
                                               name, kind, allowed));
  }
  return std::nullopt;
}

plugin::Diagnostics destinationConfigDiagnostics(const plugin::Value& config) {
  plugin::Diagnostics out;
  const plugin::Value& kind = config.get("kind");
  if (!kind.isKnown() || kind.isNull()) return out;
  // One diagnostic per unused key, naming the attribute and the key in its text but carrying no
  // path: with one the host shows the map's source lines, values (credentials) included.
  for (const char* attribute : {"config", "config_wo"}) {
    const plugin::Value& map = config.get(attribute);
    if (!map.isKnown() || map.isNull()) continue;
    for (const auto& [name, value] : map.asMap()) {
      if (auto unused = unusedConfigKey(kind.asString(), {name}, attribute))
        out.push_back(plugin::errorDiag(std::string(attribute) + ": " + unused->second));
    }
  }
  return out;
}

namespace {

// Whether an obscured reply can stand for `configured`: its readable end (after the last '*')
// is the end of the configured value. A reply obscured entirely tells nothing, so it agrees.
bool obscuredAgrees(const std::string& reply, const std::string& configured) {
  if (reply == configured) return true;
  const auto star = reply.rfind('*');
  if (star == std::string::npos) return false;  // a plain value that differs
  const std::string visible = reply.substr(star + 1);
  return configured.size() >= visible.size() &&
         configured.compare(configured.size() - visible.size(), visible.size(), visible) == 0;
}

}  // namespace

ConfigMap preserveObfuscatedConfigAttributes(const ConfigMap& prior, ConfigMap fromReply) {
  for (const char* key : {"api_key", "secret", "write_key"}) {
    auto have = fromReply.find(key);
    auto was = prior.find(key);
    if (have == fromReply.end() || was == prior.end()) continue;
    // An empty reply value is a key the reply lacks: nothing to compare, keep what is known.
    if (have->second.empty() || obscuredAgrees(have->second, was->second)) have->second = was->second;
  }
  return fromReply;
}

std::tuple<std::string, std::string, std::string, plugin::Error> destinationImportIDtoKeys(const std::string& id) {
  if (std::count(id.begin(), id.end(), '/') != 2) {
    return {"", "", "",
            qvapi::Sprintf("found unexpected destination import id format: %q expected format: "
                           "'project_key/env_key/destination_id'",
                           id)};
  }
  const auto first = id.find('/');
  const auto second = id.find('/', first + 1);
  return {id.substr(0, first), id.substr(first + 1, second - first - 1), id.substr(second + 1), std::nullopt};
}

}  // namespace quorvel
