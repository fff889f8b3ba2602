/*
 * Checks that importing a project accepts only IDs of the project key form and copies an accepted
 * ID into `key`.
 */
#include "quorvel/resources/resource_quorvel_project.h"

#include <gtest/gtest.h>

#include "plugin/framework/host_schema.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {
namespace {

using plugin::Value;

TEST(ProjectImport, ChecksTheKeyFormBeforeAnyRequest) {
  auto schema = plugin::withImplicitId(resourceProject().schema);
  const struct {
    const char* id;
    // "shop/prod" fails on its slash, "-shop" on its first character and the empty ID for having
    // none.
    bool ok;
  } cases[] = {{"shop", true}, {"shop.v2-x_1", true}, {"shop/prod", false}, {"-shop", false}, {"", false}};
  for (const auto& c : cases) {
    // Both values are null, so the ID set below is the importer's only source for `key`.
    plugin::ResourceData d(&schema, Value::null(), Value::null());
    d.setId(c.id);
    // No session: a request would fail on the empty meta, so passing shows none was sent.
    auto err = resourceProject().importer(d, plugin::Meta());
    EXPECT_EQ(!err, c.ok) << c.id;
    if (c.ok) {
      EXPECT_EQ(d.getString("key"), c.id);
    } else {
      EXPECT_EQ(*err, "found unexpected project id format: \"" + std::string(c.id) +
                          "\" expected format: 'project_key' (letters, digits, '.', '-' or '_', starting with a "
                          "letter or digit)");
    }
  }
}

}  // namespace
}  // namespace quorvel
