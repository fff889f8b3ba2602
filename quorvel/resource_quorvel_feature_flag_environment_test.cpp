/*
 * Checks how flag-environment and segment resources handle slash-separated IDs, and that their
 * schemas are documented. The flag_id validator and both importers run against tables of good and
 * bad IDs, with error texts compared in full. Nothing here needs a service: the importers get an
 * empty Meta.
 */
#include "quorvel/resource_quorvel_feature_flag_environment.h"

#include <gtest/gtest.h>

#include "quorvel/resource_quorvel_segment.h"
#include "quorvel/targeting_test_support.h"

namespace quorvel {
namespace {

using plugin::Value;

// Names neither the failing part nor its value, so a bad project key and a bad flag key expect the
// same text.
const std::string kKeyMsg =
    "invalid value for flag_id (Must contain only letters, numbers, '.', '-', or '_' and must start with an "
    "alphanumeric)";

// The number of slashes is checked before the keys: "proj" and "a/b/c" get the format message,
// while "/flag" has the right form and fails on its empty project key.
TEST(ValidateFlagID, FormatThenEachKey) {
  struct Case {
    std::string id;
    std::vector<std::string> errors;
  } cases[] = {
      {"proj/my-flag", {}},
      {"proj", {"\"flag_id\" must be in the format 'project_key/flag_key'. Got: proj"}},
      {"a/b/c", {"\"flag_id\" must be in the format 'project_key/flag_key'. Got: a/b/c"}},
      {"proj/bad key", {kKeyMsg}},
      {"-proj/flag", {kKeyMsg}},
      {"/flag", {kKeyMsg}},
      // The first failing part is reported alone.
      {"-p/-f", {kKeyMsg}},
  };
  for (const auto& c : cases) EXPECT_EQ(validateFlagID()(Value::string(c.id), "flag_id").errors, c.errors) << c.id;
}

// Imports split the ID into attributes and keep the ID itself.
TEST(Imports, SplitIdsIntoKeys) {
  // A flag's import ID has the environment in the middle, so "proj/production/my-flag" gives
  // flag_id "proj/my-flag", joined from the outer parts. Only the number of parts counts here:
  // "proj//seg" passes with an empty env_key.
  struct Case {
    bool segment;
    std::string id;
    std::map<std::string, std::string> attrs;  // empty: refused
  } cases[] = {
      {false, "proj/production/my-flag", {{"flag_id", "proj/my-flag"}, {"env_key", "production"}}},
      {false, "proj/my-flag", {}},
      {false, "a/b/c/d", {}},
      {true, "proj/env/seg", {{"project_key", "proj"}, {"env_key", "env"}, {"key", "seg"}}},
      {true, "proj//seg", {{"project_key", "proj"}, {"env_key", ""}, {"key", "seg"}}},
      {true, "proj/seg", {}},
      {true, "a/b/c/d", {}},
  };
  for (const auto& c : cases) {
    plugin::Resource r = c.segment ? resourceSegment() : resourceFeatureFlagEnvironment();
    // Kept in a named variable because d is given its address and must not outlive it.
    plugin::SchemaMap schema = plugin::withImplicitId(r.schema);
    plugin::ResourceData d(&schema, Value(), Value());
    d.setId(c.id);
    plugin::Error err = r.importer(d, plugin::Meta());
    if (c.attrs.empty()) {
      const std::string what = c.segment ? "segment id format: \"" + c.id +
                                               "\" expected format: 'project_key/env_key/segment_key'"
                                         : "flag id format: \"" + c.id +
                                               "\" expected format: 'project_key/env_key/flag_key'";
      EXPECT_EQ(err, "found unexpected " + what);
      continue;
    }
    EXPECT_FALSE(err) << c.id;
    EXPECT_EQ(d.id(), c.id);
    for (const auto& [name, value] : c.attrs) EXPECT_EQ(d.getString(name), value) << c.id << " " << name;
  }
}

TEST(Schemas, EveryAttributeIsDescribed) {
  // A std::function, since the lambda has to call itself for nested blocks; the prefix grows into
  // a dotted path that names the failing attribute.
  std::function<void(const plugin::SchemaMap&, const std::string&)> walk = [&](const plugin::SchemaMap& m,
                                                                                const std::string& prefix) {
    for (const auto& [name, s] : m) {
      EXPECT_FALSE(s.description.empty()) << prefix + name;
      if (s.elemResource) walk(s.elemResource->schema, prefix + name + ".");
    }
  };
  walk(resourceFeatureFlagEnvironment().schema, "quorvel_feature_flag_environment.");
  walk(resourceSegment().schema, "quorvel_segment.");
}

}  // namespace
}  // namespace quorvel
