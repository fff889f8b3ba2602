// Deeply nested values, from the configuration and from the service, for every flag type, through
// the provider server as the host drives it: each ends in the value kept or a clear error, never
// in a crash (the walks over a value recurse; the one depth bound keeps them within the stack).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/provider_server.h"
#include "quorvel/provider.h"
#include "tests/support/recording_server.h"

namespace {

using Json = nlohmann::json;

std::string nestedArrays(int n) { return std::string(n, '[') + std::string(n, ']'); }
std::string nestedObjects(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "{\"a\":";
  s += "1";
  s += std::string(n, '}');
  return s;
}

std::string describe(const plugin::Diagnostics& diags) {
  std::string out;
  for (const auto& d : diags) {
    out += (d.severity == plugin::Diagnostic::Severity::Error ? "error: " : "warning: ") + d.summary;
    if (d.attribute)
      for (const auto& s : *d.attribute) out += s.name.empty() ? "/" + std::to_string(s.index) : "/" + s.name;
    out += "\n";
  }
  return out;
}

class DeepInput : public ::testing::Test {
 protected:
  void SetUp() override {
    const plugin::Type providerType = plugin::impliedType(server_.provider().schema);
    plugin::Value config;
    ASSERT_FALSE(plugin::decodeJson(Json{{"access_token", "deep-token"}, {"api_host", service_.baseURL()}}.dump(),
                                    providerType, config));
    ASSERT_FALSE(plugin::hasError(server_.configure({plugin::encodeMsgpack(config, providerType), ""})));
  }
  plugin::DynamicValue flag(const std::string& type, const std::string& value, Json id = nullptr) const {
    const Json config = {{"id", id},
                         {"project_key", "p"},
                         {"key", "f"},
                         {"name", "Flag"},
                         {"variation_type", type},
                         {"variations", Json::array({Json{{"value", value}}, Json{{"value", value}}})}};
    plugin::Value v;
    EXPECT_FALSE(plugin::decodeJson(config.dump(), type_, v));
    return {plugin::encodeMsgpack(v, type_), ""};
  }
  plugin::Value decode(const std::string& msgpack) const {
    plugin::Value v;
    EXPECT_FALSE(plugin::decodeMsgpack(msgpack, type_, v));
    return v;
  }

  qvtest::RecordingServer service_;
  plugin::ProviderServer server_{quorvel::Provider()};
  const plugin::Type type_ = plugin::impliedType(server_.resourceSchemas().at("quorvel_feature_flag"));
};

// From the configuration: validate and plan a new flag. A string keeps its text whatever it holds;
// the other types refuse a deep value at its attribute.
TEST_F(DeepInput, FromTheConfiguration) {
  struct Case {
    const char* name;
    std::string type, value;
    std::string error;  // empty: valid, and the plan keeps the value byte for byte
  } cases[] = {
      {"string of deep arrays", "string", nestedArrays(60000), ""},
      {"string of deep objects", "string", nestedObjects(50000), ""},
      {"string just within the bound", "string", nestedArrays(400), ""},
      {"json of deep objects", "json", nestedObjects(50000), "more than 496 levels deep"},
      {"json of deep arrays", "json", "{\"a\":" + nestedArrays(60000) + "}", "more than 496 levels deep"},
      {"json just past the bound", "json", nestedObjects(497), "more than 496 levels deep"},
      {"json within the bound", "json", nestedObjects(100), ""},
      {"number", "number", nestedArrays(60000), "invalid number variation value"},
      {"boolean", "boolean", nestedArrays(60000), "must be true or false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const plugin::DynamicValue config = flag(c.type, c.value);
    const plugin::Diagnostics validated = server_.validateResourceConfig("quorvel_feature_flag", config);
    const auto plan = server_.planResourceChange(
        "quorvel_feature_flag", {plugin::encodeMsgpack(plugin::Value::null(), type_), ""}, config, config);
    if (c.error.empty()) {
      EXPECT_FALSE(plugin::hasError(validated)) << describe(validated);
      ASSERT_FALSE(plugin::hasError(plan.diags)) << describe(plan.diags);
      const std::string planned = decode(plan.planned).get("variations").asList()[1].get("value").asString();
      if (c.type == "string") {
        EXPECT_EQ(planned, c.value);
      }
      continue;
    }
    for (const auto* diags : {&validated, &plan.diags}) {
      const std::string text = describe(*diags);
      EXPECT_NE(text.find("error: "), std::string::npos) << text;
      EXPECT_NE(text.find(c.error), std::string::npos) << text;
      EXPECT_NE(text.find("/variations/0/value"), std::string::npos) << text;
      EXPECT_LT(text.size(), 4000u) << "the value is quoted whole";
    }
  }
}

// From the service: refresh a stored flag whose variations came back deep (set through the API).
TEST_F(DeepInput, FromTheService) {
  struct Case {
    const char* name;
    std::string type;
    Json first, second;  // the two variation values the service holds
    std::string error;   // empty: read, the second value kept as its text
  } cases[] = {
      {"string of deep arrays", "string", "a", nestedArrays(60000), ""},
      {"string of deep objects", "string", "a", nestedObjects(50000), ""},
      {"json past the reply's bound", "json", Json::object(), Json::parse(nestedObjects(600)), "nested too deeply"},
      {"json past a value's bound", "json", Json::object(), Json::parse(nestedObjects(500)), "496 levels deep"},
      {"number beside a deep array", "number", 1, Json::parse(nestedArrays(600)), "nested too deeply"},
      {"boolean beside a deep array", "boolean", true, Json::parse(nestedArrays(600)), "nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // nlohmann's writer recurses too; these bodies stay within what it writes.
    std::string body = Json{{"key", "f"}, {"name", "Flag"}, {"kind", c.type}}.dump();
    body.pop_back();
    body += ",\"variations\":[{\"value\":" + c.first.dump() +
            "},{\"value\":" + (c.second.is_string() ? c.second.dump() : c.second.dump()) + "}]}";
    service_.setDefault({200, body});
    const auto read = server_.readResource("quorvel_feature_flag", flag(c.type, "a", "p/f"));
    if (c.error.empty()) {
      ASSERT_FALSE(plugin::hasError(read.diags)) << describe(read.diags);
      EXPECT_EQ(decode(read.state).get("variations").asList()[1].get("value").asString(), c.second.get<std::string>());
      continue;
    }
    const std::string text = describe(read.diags);
    EXPECT_NE(text.find("error: "), std::string::npos) << text;
    EXPECT_NE(text.find(c.error), std::string::npos) << text;
    EXPECT_LT(text.size(), 4000u);
  }
}

}  // namespace
