/*
 * Runs validateConfig on small schemas and compares the diagnostics it returns. The first test
 * feeds a table of values for one attribute, w, through blocks and plain lists that share a
 * minimum of two items. The second configures a computed-only attribute beside one that is also
 * optional. Summaries are compared as whole vectors, so an extra, missing or reordered diagnostic
 * fails the test.
 */
#include "plugin/framework/validate.h"

#include <gtest/gtest.h>

#include "plugin/framework/resource.h"

namespace plugin {
namespace {

std::vector<std::string> summaries(const Diagnostics& d) {
  std::vector<std::string> out;
  for (const auto& x : d) out.push_back(x.summary);
  return out;
}

TEST(Validate, ItemMinimumAppliesOnlyToElementsPresent) {
  Schema optionalBlock{.type = ValueType::List, .optional = true, .minItems = 2};
  optionalBlock.elemResource = blockOf({{"at", Schema{.type = ValueType::String, .required = true}}});
  // The copy keeps minItems = 2, so the single message expected when the required block is left
  // out also shows that an empty list is not reported a second time as too short.
  Schema requiredBlock = optionalBlock;
  requiredBlock.optional = false;
  requiredBlock.required = true;
  Schema optionalList{.type = ValueType::List, .optional = true, .minItems = 2};
  auto el = Value::object({{"at", Value::string("x")}});
  struct Case {
    const char* name;
    // Refers to the schemas declared above, which must outlive the table.
    const Schema& s;
    Value v;
    std::vector<std::string> want;
  } cases[] = {
      {"optional block left out (the host sends an empty list)", optionalBlock, Value::list({}), {}},
      {"optional block null", optionalBlock, Value::null(), {}},
      {"optional block, one element",
       optionalBlock,
       Value::list({el}),
       {"w: attribute supports 2 item as a minimum, config has 1 declared"}},
      {"optional block, two elements", optionalBlock, Value::list({el, el}), {}},
      {"required block left out", requiredBlock, Value::list({}), {"\"w\": required field is not set"}},
      {"optional list empty", optionalList, Value::strings({}), {}},
      {"optional list, one element",
       optionalList,
       Value::strings({"a"}),
       {"w: attribute supports 2 item as a minimum, config has 1 declared"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(summaries(validateConfig({{"w", c.s}}, Value::object({{"w", c.v}}))), c.want) << c.name;
}

TEST(Validate, ComputedOnlyAttributesCannotBeConfigured) {
  SchemaMap schema = {{"id", Schema{.type = ValueType::String, .computed = true}},
                      {"name", Schema{.type = ValueType::String, .optional = true, .computed = true}}};
  // Only id is reported: name is computed too, but being optional it accepts a configured value.
  auto diags = validateConfig(schema, Value::object({{"id", Value::string("x")}, {"name", Value::string("n")}}));
  ASSERT_EQ(summaries(diags),
            std::vector<std::string>{"\"id\": this attribute is set by the service and cannot be configured"});
  EXPECT_EQ(diags[0].attribute, (AttributePath{PathStep::attr("id")}));
  // Even a value not known yet is a configured value.
  EXPECT_EQ(validateConfig(schema, Value::object({{"id", Value::unknown()}})).size(), 1u);
  // An explicit null counts as not configured, unlike the unknown above.
  EXPECT_TRUE(validateConfig(schema, Value::object({{"id", Value::null()}})).empty());
}

}  // namespace
}  // namespace plugin
