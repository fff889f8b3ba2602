/*
 * Checks the lookup schema builder and the read wrapper. The first two schema tests use small
 * hand-made schemas where each property to drop or keep is set on purpose, and the third runs the
 * builder over the real resource schemas to compare names, types and sensitivity. The read test
 * feeds stub reads through the wrapper and compares both the returned error and the ID left in the
 * data.
 */
#include "quorvel/lookup_helper.h"

#include <gtest/gtest.h>

#include "plugin/framework/host_schema.h"
#include "quorvel/resources/resource_quorvel_environment.h"
#include "quorvel/resources/resource_quorvel_feature_flag.h"
#include "quorvel/resources/resource_quorvel_project.h"
#include "quorvel/resources/resource_quorvel_segment.h"

namespace quorvel {
namespace {

using plugin::Schema;
using plugin::ValueType;

// Every attribute of the lookup is read-only but the keys, which keep the resource's rule; nothing
// that only matters for configured values (force-new, defaults, limits, deprecation) survives.
TEST(LookupSchema, KeysRequiredAndTheRestReadOnlyAtEveryDepth) {
  // Required and force-new inside the block, so the checks on inner fail if the conversion stops
  // at the top level.
  plugin::SchemaMap nested{{"inner", Schema{.type = ValueType::String, .required = true, .forceNew = true}}};
  plugin::SchemaMap resource{
      {"key", Schema{.type = ValueType::String,
                     .required = true,
                     .forceNew = true,
                     .description = "k",
                     .validateFunc =
                         [](const plugin::Value&, const std::string&) {
                           // Rejects every value with one error, so calling the rule on the result
                           // shows that it is the resource's own and not merely some rule that is
                           // set.
                           return plugin::ValidateResult{{}, {"bad"}};
                         }}},
      {"secret", Schema{.type = ValueType::String, .computed = true, .sensitive = true, .description = "s"}},
      {"ttl", Schema{.type = ValueType::Int, .optional = true, .defaultValue = plugin::Value::integer(5)}},
      {"block", Schema{.type = ValueType::List,
                       .optional = true,
                       .deprecated = "old",
                       .maxItems = 1,
                       .elemResource = plugin::blockOf(nested)}},
  };
  const plugin::SchemaMap got = lookupSchema(resource, {"key"});

  const Schema& key = got.at("key");
  EXPECT_TRUE(key.required);
  // The resource's key is force-new, so this shows that a key is built afresh and not copied whole
  // from the resource.
  EXPECT_FALSE(key.computed || key.optional || key.forceNew);
  EXPECT_EQ(key.description, "k");
  ASSERT_TRUE(key.validateFunc);
  EXPECT_EQ(key.validateFunc(plugin::Value::string("x"), "key").errors.size(), 1u);

  // Between them these three start out with a default, a deprecation text and an item limit, so
  // the shared checks below have something to catch: ttl had the default 5, and block had maxItems
  // 1, which must fall back to 0.
  for (const char* name : {"secret", "ttl", "block"}) {
    const Schema& s = got.at(name);
    EXPECT_TRUE(s.computed) << name;
    EXPECT_FALSE(s.required || s.optional || s.forceNew || s.validateFunc) << name;
    EXPECT_TRUE(s.defaultValue.isNull()) << name;
    EXPECT_TRUE(s.deprecated.empty()) << name;
    EXPECT_EQ(s.maxItems, 0) << name;
  }
  EXPECT_TRUE(got.at("secret").sensitive);
  EXPECT_EQ(got.at("secret").description, "s");
  const Schema& inner = got.at("block").elemResource->schema.at("inner");
  EXPECT_TRUE(inner.computed);
  EXPECT_FALSE(inner.required || inner.forceNew);
}

// The lookup's own descriptions replace the resource's at any depth and leave the resource alone;
// a path the schema lacks is a mistake that shows at once.
TEST(LookupSchema, OwnDescriptionsReplaceTheResourcesAtEveryDepth) {
  plugin::SchemaMap nested{{"inner", Schema{.type = ValueType::String, .optional = true, .description = "set it"}}};
  const plugin::SchemaMap resource{
      {"top", Schema{.type = ValueType::String, .optional = true, .description = "Left out, kept."}},
      {"block",
       Schema{.type = ValueType::List, .optional = true, .description = "b", .elemResource = plugin::blockOf(nested)}},
  };
  // With no keys both attributes are computed, and the two paths cover a top-level name and one
  // step into a block.
  const plugin::SchemaMap got =
      lookupSchema(resource, {}, {{"top", "The value."}, {"block.inner", "The inner value."}});
  EXPECT_EQ(got.at("top").description, "The value.");
  // Describing block.inner replaces the block's nested schema on the way, and the block's own text
  // must come through unchanged.
  EXPECT_EQ(got.at("block").description, "b");
  EXPECT_EQ(got.at("block").elemResource->schema.at("inner").description, "The inner value.");
  EXPECT_TRUE(got.at("block").elemResource->schema.at("inner").computed);
  // Read through the source map, this would show the new text if describing wrote into a nested
  // schema shared with the resource.
  EXPECT_EQ(resource.at("block").elemResource->schema.at("inner").description, "set it");
  // Each path fails at a different point: missing is not in the top map, top.inner steps into an
  // attribute without a block, block.missing fails inside the block, and block.inner.deeper steps
  // into inner, which has no block of its own.
  for (const char* bad : {"missing", "top.inner", "block.missing", "block.inner.deeper"}) {
    EXPECT_THROW(lookupSchema(resource, {}, {{bad, "x"}}), std::invalid_argument) << bad;
  }
}

TEST(LookupSchema, TheLookupsHoldEveryAttributeTheirResourceReads) {
  struct Case {
    plugin::SchemaMap resource;
    std::vector<std::string> keys;
  };
  for (const Case& c :
       {Case{resourceProject().schema, {"key"}}, Case{resourceEnvironment().schema, {"project_key", "key"}},
        Case{resourceFeatureFlag().schema, {"project_key", "key"}},
        Case{resourceSegment().schema, {"project_key", "env_key", "key"}}}) {
    const plugin::SchemaMap got = lookupSchema(c.resource, c.keys);
    // Equal sizes together with the name check in the loop mean that the lookup neither loses an
    // attribute nor gains one.
    ASSERT_EQ(got.size(), c.resource.size());
    for (const auto& [name, s] : c.resource) {
      ASSERT_TRUE(got.count(name)) << name;
      EXPECT_EQ(got.at(name).type, s.type) << name;
      EXPECT_EQ(got.at(name).sensitive, s.sensitive) << name;
    }
  }
}

// The wanted ID is "k" wherever the object was not reported missing, since the stub reads never
// set one themselves: it can only come from the wrapper, which sets it before the read.
TEST(ReadLookup, AReadThatFindsNothingIsAnErrorAndOtherwiseTheIdStands) {
  const plugin::SchemaMap schema =
      plugin::withImplicitId({{"key", Schema{.type = ValueType::String, .required = true}}});
  struct Case {
    const char* name;
    plugin::ReadFunc read;
    plugin::Error want;
    std::string id;
  };
  // Missing objects come in two forms, a cleared ID without an error and an error of kind
  // NotFound, and both must end as "not there" with an empty ID. The plain "boom" error must pass
  // through unchanged and keep the ID.
  const std::vector<Case> cases = {
      {"found", [](plugin::ResourceData&, const plugin::Meta&) { return plugin::Error{}; }, std::nullopt, "k"},
      {"gone",
       [](plugin::ResourceData& d, const plugin::Meta&) {
         d.setId("");
         return plugin::Error{};
       },
       "not there", ""},
      {"failed", [](plugin::ResourceData&, const plugin::Meta&) { return plugin::Error{"boom"}; }, "boom", "k"},
      {"not found",
       [](plugin::ResourceData&, const plugin::Meta&) { return plugin::Error("404", plugin::ErrorKind::NotFound); },
       "not there", ""},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so an ID cleared by one stub cannot affect the next.
    plugin::ResourceData d(&schema, plugin::Value(), plugin::Value());
    EXPECT_EQ(readLookup(d, plugin::Meta{}, c.read, "k", "not there"), c.want) << c.name;
    EXPECT_EQ(d.id(), c.id) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
