/*
 * Checks when validateConfig applies an item minimum, with a table of schemas and values that are
 * each validated as the single attribute "w".
 */
#include "plugin/validate.h"

#include <gtest/gtest.h>

#include "plugin/resource.h"

namespace plugin {
namespace {

// Keeps the order of the diagnostics, so the comparison covers order as well as text.
std::vector<std::string> summaries(const Diagnostics& d) {
  std::vector<std::string> out;
  for (const auto& x : d) out.push_back(x.summary);
  return out;
}

TEST(Validate, ItemMinimumAppliesOnlyToElementsPresent) {
  Schema optionalBlock{.type = ValueType::List, .optional = true, .minItems = 2};
  optionalBlock.elemResource = blockOf({{"at", Schema{.type = ValueType::String, .required = true}}});
  // Copied once elemResource is set, so the two blocks differ only in the optional and required
  // flags.
  Schema requiredBlock = optionalBlock;
  requiredBlock.optional = false;
  requiredBlock.required = true;
  // The same minimum without nested resources shows that the rule holds for plain lists as well as
  // blocks.
  Schema optionalList{.type = ValueType::List, .optional = true, .minItems = 2};
  auto el = Value::object({{"at", Value::string("x")}});
  struct Case {
    const char* name;
    // Refers to a schema declared above, which must outlive the table.
    const Schema& s;
    Value v;
    std::vector<std::string> want;
  } cases[] = {
      {"optional block left out (the host sends an empty list)", optionalBlock, Value::list({}), {}},
      {"optional block null", optionalBlock, Value::null(), {}},
      {"optional block, one element", optionalBlock, Value::list({el}),
       {"w: attribute supports 2 item as a minimum, config has 1 declared"}},
      {"optional block, two elements", optionalBlock, Value::list({el, el}), {}},
      {"required block left out", requiredBlock, Value::list({}), {"\"w\": required field is not set"}},
      {"optional list empty", optionalList, Value::strings({}), {}},
      {"optional list, one element", optionalList, Value::strings({"a"}),
       {"w: attribute supports 2 item as a minimum, config has 1 declared"}},
  };
  // An empty want demands no diagnostics at all. For the required block left out, the one message
  // is about the missing field, not the minimum of 2.
  for (const auto& c : cases)
    EXPECT_EQ(summaries(validateConfig({{"w", c.s}}, Value::object({{"w", c.v}}))), c.want) << c.name;
}

}  // namespace
}  // namespace plugin
