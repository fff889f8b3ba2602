/*
 * Checks the validation rules through tables of cases, each pairing a rule and a value with the
 * exact error texts expected. Both tests pass their rows through errorsOf and compare whole
 * vectors, so a change in wording, number or order of errors fails a case. The first table covers
 * the parameterized rules, the second the fixed text rules.
 */
#include "plugin/framework/rules.h"

#include <gtest/gtest.h>

#include "plugin/framework/value.h"

namespace plugin {
namespace {

// Drops the warnings, so these tests would not notice a rule that starts to emit them.
std::vector<std::string> errorsOf(const ValidateFunc& rule, const Value& v, const std::string& path = "key") {
  return rule(v, path).errors;
}

TEST(Rules, GenericRules) {
  // An empty errors list means the value must be accepted. The range rows sit on the edges: 60
  // passes 0 to 60, while 61 and -1 fail. The allOf row breaks both of its rules, since "abc" has
  // length 3 and is not made of x, and so expects two errors in the order the rules were given.
  struct Case {
    ValidateFunc rule;
    Value value;
    std::vector<std::string> errors;
  } cases[] = {
      {patternRule("^a+$", ""), Value::string("b"), {"expected value of key to match regular expression \"^a+$\""}},
      {patternRule("^a+$", ""), Value::integer(1), {"expected type of key to be string"}},
      {lengthRule(1, 3), Value::string("abcd"), {"expected length of key to be in the range (1 - 3), got abcd"}},
      {oneOfRule({"allow", "deny"}, false),
       Value::string("Allow"),
       {"expected key to be one of [allow deny], got Allow"}},
      {oneOfRule({"allow", "deny"}, true), Value::string("Allow"), {}},
      {intRangeRule(0, 60), Value::integer(61), {"expected key to be in the range (0 - 60), got 61"}},
      {intRangeRule(0, 60), Value::integer(-1), {"expected key to be in the range (0 - 60), got -1"}},
      {intRangeRule(0, 60), Value::integer(60), {}},
      {intRangeRule(0, 60), Value::string("5"), {"expected type of key to be int"}},
      {intAtLeastRule(0), Value::integer(-2), {"expected key to be at least (0), got -2"}},
      {allOfRule({lengthRule(2, 2), patternRule("^x*$", "only x")}),
       Value::string("abc"),
       {"expected length of key to be in the range (2 - 2), got abc", "invalid value for key (only x)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(errorsOf(c.rule, c.value), c.errors) << c.value.debugString();
}

TEST(Rules, TextRules) {
  // These texts have the path built in, so a row that expects one of them must use the same path:
  // url, email or color.
  const std::string url =
      "invalid value for url (must be an absolute http or https URL, such as https://example.com/hooks)";
  const std::string email = "invalid value for email (must be an e-mail address, such as someone@example.com)";
  const std::string color = "invalid value for color (must be six hexadecimal digits, such as ff00ff)";
  struct Case {
    ValidateFunc rule;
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
  // Every value is wrapped as a string here, so rejection of other kinds is tested only in the
  // table of generic rules.
  for (const auto& c : cases)
    EXPECT_EQ(errorsOf(c.rule, Value::string(c.value), c.path), c.errors) << c.path << " " << c.value;
}

}  // namespace
}  // namespace plugin
