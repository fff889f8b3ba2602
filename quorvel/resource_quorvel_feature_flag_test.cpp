/*
 * Checks that a flag ID splits into project and flag keys, and that the flag schema is documented
 * down through its nested blocks.
 */
#include "quorvel/resource_quorvel_feature_flag.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Only the slash count decides, so "/" is accepted with two empty keys. Refused IDs must also
// leave both returned keys empty.
TEST(FeatureFlagId, SplitsOnExactlyOneSlash) {
  struct Case {
    std::string id, project, flag;
    bool ok;
  } cases[] = {
      {"proj/flag", "proj", "flag", true},
      {"proj/", "proj", "", true},
      {"/flag", "", "flag", true},
      {"/", "", "", true},
      {"proj/env/flag", "", "", false},
      {"flag", "", "", false},
      {"", "", "", false},
      {"a\"b", "", "", false},
  };
  for (const auto& c : cases) {
    auto [project, flag, err] = flagIdToKeys(c.id);
    EXPECT_EQ(project, c.project) << c.id;
    EXPECT_EQ(flag, c.flag) << c.id;
    if (c.ok) {
      EXPECT_FALSE(err) << c.id;
    } else {
      // The message shows the ID quoted with inner quotes escaped, so a"b appears as "a\"b"; the
      // other IDs need no escaping.
      std::string quoted = c.id == "a\"b" ? R"("a\"b")" : "\"" + c.id + "\"";
      EXPECT_EQ(err.value_or(""), "found unexpected flag id format: " + quoted +
                                      " expected format: 'project_key/flag_key'");
    }
  }
}

// Every attribute says what it is: the host shows these in its documentation and hovers.
TEST(FeatureFlagSchema, EveryAttributeHasADescription) {
  plugin::Resource r = resourceFeatureFlag();
  // A worklist instead of recursion. Its pointers lead into r, which has to stay alive until the
  // list is empty.
  std::vector<std::pair<std::string, const plugin::SchemaMap*>> todo = {{"", &r.schema}};
  while (!todo.empty()) {
    // Copies the entry before pop_back destroys it; a reference would dangle.
    auto [prefix, schema] = todo.back();
    todo.pop_back();
    for (const auto& [name, s] : *schema) {
      EXPECT_FALSE(s.description.empty()) << prefix + name;
      if (s.elemResource) todo.push_back({prefix + name + ".", &s.elemResource->schema});
    }
  }
  EXPECT_EQ(r.schema.at("variation_type").description,
            "The uniform type for all variations. Can be either \"boolean\", \"string\", \"number\", or \"json\".");
}

}  // namespace
}  // namespace quorvel
