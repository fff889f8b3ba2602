/*
 * Checks the key, ID and tag rules by their exact error texts, the import ID forms, the splitting
 * of dotted paths, and the order in which tags are listed. The rules are called directly with a
 * value and a path, and that path reappears in their messages. The tag test goes through resource
 * data with a schema of its own, since the order comes from there and not from the rules.
 */
#include "quorvel/validation_helper.h"

#include <gtest/gtest.h>

#include "plugin/framework/host_schema.h"
#include "plugin/framework/resource_data.h"
#include "plugin/framework/set_hash.h"
#include "quorvel/blocks/tags_helper.h"

namespace quorvel {
namespace {

using plugin::Value;

std::vector<std::string> errorsOf(const plugin::ValidateFunc& rule, const Value& v, const std::string& path = "key") {
  return rule(v, path).errors;
}

const std::string kKeyMsg =
    "invalid value for key (Must contain only letters, numbers, '.', '-', or '_' and must start with an alphanumeric)";
const std::string kIdPattern = "invalid value for id (Must be a 24 character hexadecimal string)";
const std::string kTagPattern =
    "invalid value for tags.0 (Must contain only letters, numbers, '.', '-', or '_' and be at most 64 characters)";

// Whole error lists are compared, so the number and order of messages count: "ggg" must give the
// pattern error before the length error. An empty tag gives only the length error, because the tag
// pattern accepts empty text.
TEST(ValidationRules, OwnRules) {
  struct Case {
    const char* rule;
    std::string value;
    std::vector<std::string> errors;
  } cases[] = {
      {"key", "a", {}},
      {"key", "7", {}},
      {"key", std::string(500, 'k'), {}},
      {"key", "-a", {kKeyMsg}},
      {"key", "_a", {kKeyMsg}},
      {"key", ".a", {kKeyMsg}},
      {"key", "", {kKeyMsg}},
      {"key", "a b", {kKeyMsg}},
      {"key", "a\n", {kKeyMsg}},
      {"id", "0123456789abcdefABCDEF01", {}},
      {"id", std::string(23, 'a'), {"expected length of id to be in the range (24 - 24), got " + std::string(23, 'a')}},
      {"id", std::string(25, 'a'), {"expected length of id to be in the range (24 - 24), got " + std::string(25, 'a')}},
      {"id", std::string(24, 'g'), {kIdPattern}},
      {"id", "ggg", {kIdPattern, "expected length of id to be in the range (24 - 24), got ggg"}},
      {"tags", "", {"expected length of tags.0 to be in the range (1 - 64), got "}},
      {"tags", "a/b", {kTagPattern}},
      {"tags", std::string(64, 't'), {}},
      {"tags",
       std::string(65, 't'),
       {"expected length of tags.0 to be in the range (1 - 64), got " + std::string(65, 't')}},
  };
  for (const auto& c : cases) {
    std::string rule = c.rule;
    auto f = rule == "key" ? validateKey() : rule == "id" ? validateID() : validateTags();
    // The tag rule is applied to a single tag, so its path has a list index, as the expected
    // messages do.
    std::string path = rule == "tags" ? "tags.0" : rule;
    EXPECT_EQ(errorsOf(f, Value::string(c.value), path), c.errors) << rule << " " << c.value;
  }
}

// The newline case needs a match of the whole text; the hexadecimal ones are 23 digits, 25 digits
// and a letter beyond f.
TEST(ValidationRules, ImportIdForms) {
  EXPECT_TRUE(isKey("shop.v2-x_1"));
  for (const char* bad : {"", "-shop", "shop/prod", "a b", "shop\n"}) EXPECT_FALSE(isKey(bad)) << bad;
  EXPECT_TRUE(isHexId("5f3a0c1d2e4b6a7980c1d2e3"));
  for (const char* bad : {"", "5f3a0c1d2e4b6a7980c1d2e", "5f3a0c1d2e4b6a7980c1d2e3f", "zf3a0c1d2e4b6a7980c1d2e3"})
    EXPECT_FALSE(isHexId(bad)) << bad;
}

TEST(ValidationRules, AttributePathsOfDottedPaths) {
  using plugin::PathStep;
  EXPECT_EQ(attributePath("policy_statements.1.resources"),
            (plugin::AttributePath{PathStep::attr("policy_statements"), PathStep::at(1), PathStep::attr("resources")}));
  auto d = configError("excluded.0", "twice");
  EXPECT_EQ(d.summary, "excluded.0: twice");
  EXPECT_EQ(d.attribute, (plugin::AttributePath{PathStep::attr("excluded"), PathStep::at(0)}));
}

// The hashes are compared as decimal text and not as numbers, so a hash of 10 would come before
// one of 9.
TEST(TagsAttribute, ListsTagsInHashTextOrderWhateverTheConfigOrder) {
  plugin::SchemaMap schema = plugin::withImplicitId({{"tags", tagsSchema()}});
  std::vector<std::string> orders[] = {{"prod", "beta", "team-a", "x"}, {"x", "team-a", "beta", "prod"}};
  std::vector<std::string> first;
  for (const auto& order : orders) {
    plugin::ResourceData d(&schema, Value::null(), Value::object({}));
    ASSERT_FALSE(d.set("tags", Value::strings(order)));
    auto tags = stringsFromResourceData(d, "tags");
    ASSERT_EQ(tags.size(), 4u);
    for (size_t i = 1; i < tags.size(); ++i)
      EXPECT_LT(std::to_string(plugin::hashString(tags[i - 1])), std::to_string(plugin::hashString(tags[i])));
    // The first round sets the expected list, and the second, with the tags reversed, has to equal
    // it.
    if (first.empty()) first = tags;
    EXPECT_EQ(tags, first);
  }
  plugin::ResourceData empty(&schema, Value::null(), Value::object({}));
  EXPECT_TRUE(stringsFromResourceData(empty, "tags").empty());
}

}  // namespace
}  // namespace quorvel
