// A create the service refuses (413 for a 3 MB name) says so in a message of readable size: the
// configured value it quotes is cut, its length said, whatever verb the message inserts it with.
#include <gtest/gtest.h>

#include "api-client/logger.h"
#include "plugin/framework/host_schema.h"
#include "quorvel/blocks/clause_helper.h"
#include "quorvel/resources/resource_quorvel_custom_role.h"
#include "quorvel/resources/resource_quorvel_environment.h"
#include "quorvel/resources/resource_quorvel_feature_flag_environment.h"
#include "quorvel/resources/resource_quorvel_project.h"
#include "quorvel/resources/resource_quorvel_team_member.h"
#include "quorvel/resources/resource_quorvel_webhook.h"
#include "tests/support/fake_service.h"

namespace quorvel {
namespace {

using plugin::Value;

// The cases differ in how the value gets into the message: plain with %s, in quotes with %q, or as
// a field inside a printed list of records with [%+v]. Each opening includes the first characters
// of the value, so a message that left the value out altogether would fail as well.
TEST(LongValueMessages, ACreateRefusedFor3MBQuotesTheValueCut) {
  // 3 << 20 is 3 * 1048576 = 3145728 bytes, the number that the marker below must repeat. Change
  // both together.
  const std::string huge(3 << 20, 'n');
  const std::string said = "... (3145728 bytes)";
  struct Case {
    const char* name;
    plugin::Resource resource;
    Value::Fields config;
    std::string opening;  // the message's own text, before the value
  } cases[] = {
      {"project name (%s)",
       resourceProject(),
       {{"key", Value::string("shop")}, {"name", Value::string(huge)}},
       "failed to create project with name nnn"},
      {"environment record ([%+v])",
       resourceEnvironment(),
       {{"project_key", Value::string("shop")},
        {"key", Value::string("stage")},
        {"name", Value::string(huge)},
        {"color", Value::string("ababab")}},
       "failed to create environment: [{Name:nnn"},
      {"team member email (%s)",
       resourceTeamMember(),
       {{"email", Value::string(huge)}, {"role", Value::string("reader")}},
       "failed to create team member with email: nnn"},
      {"custom role name (%q)",
       resourceCustomRole(),
       {{"key", Value::string("ops")},
        {"name", Value::string(huge)},
        {"policy_statements", Value::list({Value::object({{"resources", Value::strings({"proj/*"})},
                                                          {"actions", Value::strings({"*"})},
                                                          {"effect", Value::string("allow")}})})}},
       "failed to create custom role with name \"nnn"},
      {"webhook name (%q)",
       resourceWebhook(),
       {{"url", Value::string("https://hooks.test/q")},
        {"enabled", Value::boolean(true)},
        {"name", Value::string(huge)}},
       "failed to create webhook with name \"nnn"},
  };
  // The create functions log as they run, so the sink is replaced before the first case and reset
  // after the last.
  qvapi::setLogSink([](const std::string&) {});  // quiet: no debug lines in the test output
  for (auto& c : cases) {
    // A new service for each case, so that no reply or request carries over from the one before.
    auto service = std::make_shared<testing::FakeService>();
    service->reply(413, R"({"code":"payload_too_large","message":"the request body is too large"})");
    // The resource schemas do not declare the ID themselves, so it is added before the data is
    // built.
    const plugin::SchemaMap schema = plugin::withImplicitId(c.resource.schema);
    auto d = testing::dataFor(schema, Value::object(c.config));
    auto err = c.resource.create(d, testing::metaFor(service));
    // Stops the test here, because the checks below dereference err.
    ASSERT_TRUE(err) << c.name;
    // Far more than the message's own text needs and far less than 3 MB, so even one uncut copy of
    // the value fails. The size is printed rather than the message, which could be huge.
    EXPECT_LT(err->size(), 4096u) << c.name << ": " << err->size() << " bytes";
    // With start position 0, rfind can match only at the beginning, so this is a prefix test that
    // does not search the rest of a long message. The failure output is cut with substr for the
    // same reason.
    EXPECT_EQ(err->rfind(c.opening, 0), 0u) << c.name << ": " << err->substr(0, 300);
    // The marker must give the length of the configured value, not of the part that is shown.
    EXPECT_NE(err->find(said), std::string::npos) << c.name << ": " << err->substr(0, 600);
    // Cutting the value must not cost the reason: the status still has to be in the message.
    EXPECT_NE(err->find("413"), std::string::npos) << c.name << ": " << err->substr(0, 600);
  }
  qvapi::setLogSink({});
}

// A validation error that repeats the value given shows it cut as well.
TEST(LongValueMessages, AValidationErrorQuotesA3MBValueCut) {
  // The same 3145728 bytes as in the test above, this time given straight to the validators, with
  // no service or resource data involved.
  const std::string huge(3 << 20, 'n');
  struct Case {
    const char* name;
    plugin::ValidateFunc validate;
    const char* path;
    std::string opening;
  } cases[] = {
      {"clause op", validateOp(), "op", "nnn"},
      {"flag id", validateFlagID(), "flag_id", "\"flag_id\" must be in the format 'project_key/flag_key'. Got: nnn"},
      {"team member role", validateTeamMemberRole, "role",
       "\"role\" must be either `reader`, `writer`, or `admin`. Got: nnn"},
  };
  // The path is handed to the validator along with the value; two of the expected openings start
  // with it in quotes, while the one for the clause op starts with the value itself.
  for (const auto& c : cases) {
    auto r = c.validate(Value::string(huge), c.path);
    // Exactly one error is expected, and the check has to stop the test on failure, since front()
    // on an empty list is undefined.
    ASSERT_EQ(r.errors.size(), 1u) << c.name;
    const std::string& e = r.errors.front();
    EXPECT_LT(e.size(), 4096u) << c.name << ": " << e.size() << " bytes";
    // A prefix test again: the value must begin right after the message's own words.
    EXPECT_EQ(e.rfind(c.opening, 0), 0u) << c.name << ": " << e.substr(0, 300);
    EXPECT_NE(e.find("... (3145728 bytes)"), std::string::npos) << c.name << ": " << e.substr(0, 600);
  }
}

}  // namespace
}  // namespace quorvel
