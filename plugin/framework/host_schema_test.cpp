/*
 * Checks the schema rules the host relies on: an undeclared `id` becomes computed only, and a
 * block sent as one attribute takes the sensitive mark of what is nested in it. The second test is
 * a table of schemas, each passed to hostSensitive and compared with the expected mark.
 */
#include "plugin/framework/host_schema.h"

#include <gtest/gtest.h>

#include "plugin/framework/resource.h"

namespace plugin {
namespace {

TEST(HostSchema, ImplicitIdIsComputedOnly) {
  SchemaMap m = withImplicitId({{"name", Schema{.type = ValueType::String, .required = true}}});
  ASSERT_TRUE(m.count("id"));
  EXPECT_TRUE(m.at("id").computed);
  EXPECT_FALSE(m.at("id").optional);
  EXPECT_FALSE(m.at("id").required);
}

TEST(HostSchema, ComputedOnlyBlockIsSensitiveWhenAnyFieldInsideIs) {
  // The sensitive field sits in a block inside a block, so only recursion finds it: `key` gives
  // false, then `nested`, computed only as well, leads on to `secret`.
  auto withKey =
      blockOf({{"key", Schema{.type = ValueType::String, .computed = true}},
               {"nested", Schema{.type = ValueType::List,
                                 .computed = true,
                                 .elemResource = blockOf({{"secret", Schema{.computed = true, .sensitive = true}}})}}});
  auto plain = blockOf({{"key", Schema{.type = ValueType::String, .computed = true}}});
  const struct {
    const char* name;
    Schema schema;
    bool sensitive;
  } cases[] = {
      {"computed-only block with a sensitive field two levels down",
       Schema{.type = ValueType::List, .computed = true, .elemResource = withKey}, true},
      {"computed-only block without sensitive fields",
       Schema{.type = ValueType::List, .computed = true, .elemResource = plain}, false},
      // A real block is sent as a block: its fields carry their own marks.
      {"optional block", Schema{.type = ValueType::List, .optional = true, .elemResource = withKey}, false},
      {"sensitive attribute", Schema{.type = ValueType::String, .optional = true, .sensitive = true}, true},
      {"plain attribute", Schema{.type = ValueType::String, .optional = true}, false},
  };
  // The cases share one line, so the name tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(hostSensitive(c.schema), c.sensitive) << c.name;
}

}  // namespace
}  // namespace plugin
