#include "quorvel/validation_helper.h"

#include <gtest/gtest.h>

#include "plugin/framework/resource_data.h"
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
      {"tags", std::string(65, 't'),
       {"expected length of tags.0 to be in the range (1 - 64), got " + std::string(65, 't')}},
  };
  for (const auto& c : cases) {
    std::string rule = c.rule;
    auto f = rule == "key" ? validateKey() : rule == "id" ? validateID() : validateTags();
    std::string path = rule == "tags" ? "tags.0" : rule;
    EXPECT_EQ(errorsOf(f, Value::string(c.value), path), c.errors) << rule << " " << c.value;
  }
}

TEST(ValidationRules, TextRules) {
  const std::string url = "invalid value for url (must be an absolute http or https URL, such as https://example.com/hooks)";
  const std::string email = "invalid value for email (must be an e-mail address, such as someone@example.com)";
  const std::string color = "invalid value for color (must be six hexadecimal digits, such as ff00ff)";
  struct Case {
    plugin::ValidateFunc rule;
    const char* path;
    std::string value;
    std::vector<std::string> errors;
  } cases[] = {
      {nonEmptyRule(), "name", "x", {}},
      {nonEmptyRule(), "name", "", {"expected \"name\" to not be an empty string"}},
      {nonEmptyRule(), "environments.0.name", "", {"expected \"environments.0.name\" to not be an empty string"}},
      {httpUrlRule(), "url", "https://hooks.example.com/q?x=1", {}},
      {httpUrlRule(), "url", "http://10.0.0.1:8080", {}},
      {httpUrlRule(), "url", "HTTPS://Example.com/", {}},
      {httpUrlRule(), "url", "hooks.example.com/q", {url}},
      {httpUrlRule(), "url", "ftp://example.com/q", {url}},
      {httpUrlRule(), "url", "https:///path", {url}},
      {httpUrlRule(), "url", "https://exa mple.com", {url}},
      {httpUrlRule(), "url", "/relative", {url}},
      {emailRule(), "email", "someone@example.com", {}},
      {emailRule(), "email", "someone.example.com", {email}},
      {emailRule(), "email", "@example.com", {email}},
      {emailRule(), "email", "someone@", {email}},
      {colorRule(), "color", "ff00FF", {}},
      {colorRule(), "color", "red", {color}},
      {colorRule(), "color", "#ff00ff", {color}},
      {colorRule(), "color", "ff00ff0", {color}},
  };
  for (const auto& c : cases) EXPECT_EQ(errorsOf(c.rule, Value::string(c.value), c.path), c.errors) << c.path << " " << c.value;
}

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

TEST(ValidationRules, GenericRules) {
  struct Case {
    plugin::ValidateFunc rule;
    Value value;
    std::vector<std::string> errors;
  } cases[] = {
      {patternRule("^a+$", ""), Value::string("b"), {"expected value of key to match regular expression \"^a+$\""}},
      {patternRule("^a+$", ""), Value::integer(1), {"expected type of key to be string"}},
      {lengthRule(1, 3), Value::string("abcd"), {"expected length of key to be in the range (1 - 3), got abcd"}},
      {oneOfRule({"allow", "deny"}, false), Value::string("Allow"),
       {"expected key to be one of [allow deny], got Allow"}},
      {oneOfRule({"allow", "deny"}, true), Value::string("Allow"), {}},
      {intRangeRule(0, 60), Value::integer(61), {"expected key to be in the range (0 - 60), got 61"}},
      {intRangeRule(0, 60), Value::integer(-1), {"expected key to be in the range (0 - 60), got -1"}},
      {intRangeRule(0, 60), Value::integer(60), {}},
      {intRangeRule(0, 60), Value::string("5"), {"expected type of key to be int"}},
      {intAtLeastRule(0), Value::integer(-2), {"expected key to be at least (0), got -2"}},
      {allOfRule({lengthRule(2, 2), patternRule("^x*$", "only x")}), Value::string("abc"),
       {"expected length of key to be in the range (2 - 2), got abc", "invalid value for key (only x)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(errorsOf(c.rule, c.value), c.errors) << c.value.debugString();
}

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
    if (first.empty()) first = tags;
    EXPECT_EQ(tags, first);
  }
  plugin::ResourceData empty(&schema, Value::null(), Value::object({}));
  EXPECT_TRUE(stringsFromResourceData(empty, "tags").empty());
}

}  // namespace
}  // namespace quorvel
