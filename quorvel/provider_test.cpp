#include "quorvel/provider.h"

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
  }
}

}  // namespace
}  // namespace quorvel
