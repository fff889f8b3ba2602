/*
 * Checks the targeting resource of one flag in one environment, together with the segment
 * resource's importer and descriptions, through tables of cases. ID validation, imports and the
 * schema walk need no service. The read and update tests queue replies on a fake service, build a
 * ResourceData from JSON text, call the resource's function, and then compare the resulting
 * attributes or the requests the service recorded. Replies have to be queued before the call that
 * uses them.
 */
#include "quorvel/resources/resource_quorvel_feature_flag_environment.h"

#include <gtest/gtest.h>

#include "quorvel/resources/resource_quorvel_segment.h"
#include "tests/support/fake_service.h"
#include "tests/support/targeting_blocks.h"

namespace quorvel {
namespace {

using plugin::Value;

// Both halves of the ID give this same text, so the message does not tell which key is bad.
const std::string kKeyMsg =
    "invalid value for flag_id (Must contain only letters, numbers, '.', '-', or '_' and must start with an "
    "alphanumeric)";

// The slash count is checked before the keys: "a/b/c" has three valid keys but gets the format
// message, while "/flag" has its one slash and fails only because the project key is empty.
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
  // The whole error list is compared, so a second message for "-p/-f" would fail the case.
  for (const auto& c : cases) EXPECT_EQ(validateFlagID()(Value::string(c.id), "flag_id").errors, c.errors) << c.id;
}

// Imports split the ID into attributes and keep the ID itself.
TEST(Imports, SplitIdsIntoKeys) {
  // An importer only counts the parts and does not validate them: "proj//seg" has three, so it is
  // accepted with an empty env_key. The flag importer joins the first and third parts into
  // flag_id, so "proj/production/my-flag" gives "proj/my-flag".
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
    plugin::SchemaMap schema = plugin::withImplicitId(r.schema);
    // No state or plan values are given, since an import starts from the ID alone. The schema is
    // passed by pointer and so has to outlive d.
    plugin::ResourceData d(&schema, Value(), Value());
    d.setId(c.id);
    plugin::Error err = r.importer(d, plugin::Meta());
    if (c.attrs.empty()) {
      const std::string what =
          c.segment ? "segment id format: \"" + c.id + "\" expected format: 'project_key/env_key/segment_key'"
                    : "flag id format: \"" + c.id + "\" expected format: 'project_key/env_key/flag_key'";
      EXPECT_EQ(err, "found unexpected " + what);
      continue;
    }
    EXPECT_FALSE(err) << c.id;
    // The importer must leave the three-part ID as it was given.
    EXPECT_EQ(d.id(), c.id);
    for (const auto& [name, value] : c.attrs) EXPECT_EQ(d.getString(name), value) << c.id << " " << name;
  }
}

TEST(Schemas, EveryAttributeIsDescribed) {
  // A std::function rather than a plain lambda, because the body calls itself by name for nested
  // blocks. The prefix grows into a dotted path that tells which attribute lacks a description.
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

// Refresh reads the off variation, event tracking and prerequisites from the flag's reply, so a
// change made on the service reaches the state; a stored state the service agrees with stays.
TEST(FlagEnvironmentRead, OffVariationTrackEventsAndPrerequisitesComeFromTheService) {
  auto service = std::make_shared<testing::FakeService>();
  plugin::Resource r = resourceFeatureFlagEnvironment();
  const plugin::SchemaMap schema = plugin::withImplicitId(r.schema);
  const Value stored = testing::cfg(R"({"id": "proj/production/banner", "flag_id": "proj/banner",
      "env_key": "production", "off_variation": 2, "track_events": true,
      "prerequisites": [{"flag_key": "gate", "variation": 0}]})");
  // A member missing from the reply reads as its zero value: the first case leaves out the
  // prerequisite's variation and expects 0, the second leaves out trackEvents and expects false
  // although the state holds true.
  struct Case {
    const char* name;
    std::string config;  // the environment's configuration in the flag's reply
    std::string expected;
  } cases[] = {
      {"as stored", R"({"offVariation": 2, "trackEvents": true, "prerequisites": [{"key": "gate"}]})",
       R"({"off_variation": 2, "track_events": true, "prerequisites": [{"flag_key": "gate", "variation": 0}]})"},
      {"changed on the service",
       R"({"offVariation": 0, "prerequisites": [{"key": "gate", "variation": 1}, {"key": "other", "variation": 2}]})",
       R"({"off_variation": 0, "track_events": false, "prerequisites": [{"flag_key": "gate", "variation": 1},
           {"flag_key": "other", "variation": 2}]})"},
  };
  for (const auto& c : cases) {
    service->reply(200, R"({"key": "banner", "variations": [{"value": "a"}, {"value": "b"}, {"value": "c"}],
                            "environments": {"production": )" +
                            c.config + "}}");
    // State and plan are the same here, so a value that differs from the stored one, such as
    // off_variation going from 2 to 0, must come from the reply.
    plugin::ResourceData d = testing::dataFor(schema, stored, stored);
    ASSERT_FALSE(r.read(d, testing::metaFor(service))) << c.name;
    const Value want = testing::cfg(c.expected.c_str());
    for (const char* name : {"off_variation", "track_events", "prerequisites"})
      EXPECT_EQ(d.get(name), want.get(name)) << c.name << " " << name;
  }
  // The targeting is read from the whole flag; the environment key is not part of the path.
  EXPECT_EQ(service->sent().back().path, "/flags/proj/banner");
}

// An update patches the targeting fields whose values change, in the list's order; nothing
// changed sends no patch (and asks for no project or environment); a create sends all seven.
TEST(FlagEnvironmentUpdate, SendsOnlyWhatChanged) {
  plugin::Resource r = resourceFeatureFlagEnvironment();
  const plugin::SchemaMap schema = plugin::withImplicitId(r.schema);
  const std::string base = R"("id": "proj/production/banner", "flag_id": "proj/banner", "env_key": "production",
      "off_variation": 1, "flag_fallthrough": [{"variation": 0}])";
  const Value stored = testing::cfg(("{" + base + "}").c_str());
  const std::string flag = R"({"key": "banner", "variations": [{"value": "a"}, {"value": "b"}],
      "environments": {"production": {"on": false, "offVariation": 1, "fallthrough": {"variation": 0}}}})";
  // The planned text is appended to base, so the off variation case has that member twice, 1 and
  // then 0, and expects the later one to win. Fields set nowhere go out in a create as false or an
  // empty list.
  struct Case {
    const char* name;
    std::string planned;  // members added to the stored ones
    bool create;
    std::string patch;  // empty: no patch
  } cases[] = {
      {"targeting on", R"("targeting_enabled": true)", false,
       R"([{"op":"replace","path":"/environments/production/on","value":true}])"},
      {"off variation and events, in the list's order", R"("off_variation": 0, "track_events": true)", false,
       R"([{"op":"replace","path":"/environments/production/trackEvents","value":true},)"
       R"({"op":"replace","path":"/environments/production/offVariation","value":0}])"},
      {"nothing changed", "", false, ""},
      {"a create: all seven", "", true,
       R"([{"op":"replace","path":"/environments/production/on","value":false},)"
       R"({"op":"replace","path":"/environments/production/rules","value":[]},)"
       R"({"op":"replace","path":"/environments/production/trackEvents","value":false},)"
       R"({"op":"replace","path":"/environments/production/prerequisites","value":[]},)"
       R"({"op":"replace","path":"/environments/production/offVariation","value":1},)"
       R"({"op":"replace","path":"/environments/production/targets","value":[]},)"
       R"({"op":"replace","path":"/environments/production/fallthrough","value":{"variation":0}}])"},
  };
  for (const auto& c : cases) {
    auto service = std::make_shared<testing::FakeService>();
    // Only a run that sends a patch looks up the project and the environment, so it needs three
    // replies more than a run that just reads the flag.
    if (!c.patch.empty()) {
      service->reply(200, R"({"key": "proj", "name": "P"})");
      service->reply(200, R"({"key": "production", "name": "Production"})");
      service->reply(200, flag);
    }
    service->reply(200, flag);
    const Value planned = testing::cfg(("{" + base + (c.planned.empty() ? "" : ", " + c.planned) + "}").c_str());
    // A create has no prior state, so there is nothing to compare with and each targeting field
    // counts as changed.
    plugin::ResourceData d = testing::dataFor(schema, planned, c.create ? Value() : stored);
    auto err = c.create ? r.create(d, testing::metaFor(service)) : r.update(d, testing::metaFor(service));
    ASSERT_FALSE(err) << c.name << ": " << *err;
    std::vector<std::string> patches;
    for (const auto& s : service->sent())
      if (s.method == "PATCH") patches.push_back(s.body);
    // Without a patch the one request left is the read of the flag that ends the update.
    if (c.patch.empty()) {
      EXPECT_TRUE(patches.empty()) << c.name;
      ASSERT_EQ(service->sent().size(), 1u) << c.name;
      EXPECT_EQ(service->sent()[0].method + " " + service->sent()[0].path, "GET /flags/proj/banner") << c.name;
      continue;
    }
    ASSERT_EQ(patches.size(), 1u) << c.name;
    // The closing brace in the searched text pins the patch list as the last member of the body,
    // and the list is matched from its opening bracket, so an extra operation at either end would
    // fail.
    EXPECT_NE(patches[0].find(R"("patch":)" + c.patch + "}"), std::string::npos) << c.name << ": " << patches[0];
  }
}

}  // namespace
}  // namespace quorvel
