// Test helpers for the targeting blocks: resource data over a block's schema, wire JSON of a
// value, and records decoded from JSON texts.
#pragma once

#include <ostream>
#include <string>

#include "api-client/record.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/resource_data.h"

namespace plugin {
// Readable values in test failures.
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.debugString(); }
}  // namespace plugin

namespace quorvel::testing {

// Resource data whose planned state holds `attrs` under `schema`.
class BlockData {
 public:
  BlockData(plugin::SchemaMap schema, plugin::Value::Fields attrs)
      : schema_(plugin::withImplicitId(schema)),
        d_(&schema_, plugin::Value(), plugin::Value::object(std::move(attrs))) {}
  plugin::ResourceData& d() { return d_; }

 private:
  plugin::SchemaMap schema_;
  plugin::ResourceData d_;
};

// A configuration value written as JSON: objects, lists, texts, whole numbers, booleans, null.
inline plugin::Value cfg(const nlohmann::json& j) {
  if (j.is_object()) {
    plugin::Value::Fields f;
    for (const auto& [k, v] : j.items()) f.emplace(k, cfg(v));
    return plugin::Value::object(std::move(f));
  }
  if (j.is_array()) {
    plugin::Value::List l;
    for (const auto& v : j) l.push_back(cfg(v));
    return plugin::Value::list(std::move(l));
  }
  if (j.is_string()) return plugin::Value::string(j.get<std::string>());
  if (j.is_boolean()) return plugin::Value::boolean(j.get<bool>());
  if (j.is_number()) return plugin::Value::integer(j.get<int64_t>());
  return plugin::Value();
}
inline plugin::Value cfg(const char* json) { return cfg(nlohmann::json::parse(json)); }

template <class T>
std::string wire(const T& v) {
  std::string out;
  (void)qvapi::encodeJson(v, out);
  if (!out.empty()) out.pop_back();
  return out;
}

template <class T>
T fromWire(const std::string& json) {
  T v;
  (void)qvapi::decodeJson(json, v);
  return v;
}

}  // namespace quorvel::testing
