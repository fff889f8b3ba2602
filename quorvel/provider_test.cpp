#include "quorvel/provider.h"

#include "plugin/framework/provider_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

template <typename Map>
std::vector<std::string> namesOf(const Map& m) {
  std::vector<std::string> out;
  for (const auto& [name, type] : m) out.push_back(name);
  return out;
}

// Types register themselves from their own files: one that the link dropped, or one registered
// under another name, shows here rather than as a host's "unsupported resource type".
TEST(Provider, HoldsEveryTypeItsFilesRegister) {
  plugin::Provider p = Provider();
  EXPECT_EQ(namesOf(p.resourcesMap),
            (std::vector<std::string>{"quorvel_custom_role", "quorvel_destination", "quorvel_environment",
                                      "quorvel_feature_flag", "quorvel_feature_flag_environment", "quorvel_project",
                                      "quorvel_segment", "quorvel_team_member", "quorvel_webhook"}));
  EXPECT_EQ(namesOf(p.dataSourcesMap),
            (std::vector<std::string>{"quorvel_environment", "quorvel_feature_flag", "quorvel_project",
                                      "quorvel_segment", "quorvel_team_member"}));
  EXPECT_EQ(namesOf(p.ephemeralResourcesMap), std::vector<std::string>{"quorvel_environment"});
  for (const auto& [name, r] : p.resourcesMap) {
    EXPECT_TRUE(r.create && r.read && r.del && r.importer) << name;
    EXPECT_TRUE(r.identity.declared()) << name;
  }
}

// The ID-builder functions name what an identity import names: their arguments, in the order of
// the type's identity attributes, give the ID that identity imports.
TEST(Provider, IdFunctionsAgreeWithTheIdentities) {
  plugin::Provider p = Provider();
  struct Case {
    const char* function;
    const char* type;
  } cases[] = {{"flag_id", "quorvel_feature_flag"}, {"flag_environment_id", "quorvel_feature_flag_environment"}};
  for (const auto& c : cases) {
    const plugin::Resource& r = p.resourcesMap.at(c.type);
    const plugin::Function& f = p.functions.at(c.function);
    ASSERT_EQ(f.parameters.size(), r.identity.attributes.size()) << c.function;
    std::vector<plugin::Value> args;
    plugin::Value::Fields identity;
    for (size_t i = 0; i < r.identity.attributes.size(); ++i) {
      const std::string value = "k" + std::to_string(i);
      args.push_back(plugin::Value::string(value));
      identity[r.identity.attributes[i].name] = plugin::Value::string(value);
    }
    auto called = f.impl(args);
    ASSERT_FALSE(called.error) << c.function;
    auto [id, diags] = plugin::importIdOf(r.identity, r.schema, plugin::Value::object(identity));
    EXPECT_TRUE(diags.empty()) << c.function;
    EXPECT_EQ(called.value.asString(), id) << c.function;
  }
  EXPECT_TRUE(plugin::ProviderServer(p).declarationErrors().empty());
}

}  // namespace
}  // namespace quorvel
