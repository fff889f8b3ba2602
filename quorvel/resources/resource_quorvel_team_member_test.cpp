#include "quorvel/resources/resource_quorvel_team_member.h"

#include <gtest/gtest.h>

#include "plugin/framework/host_schema.h"
#include "quorvel/config.h"
#include "tests/support/recording_server.h"

namespace quorvel {
namespace {

using plugin::Value;

// Serves both as a whole reply to a single-member GET and as an item of a list reply. Its short ID
// is fine here because only the import checks the 24-digit form.
const char* kMember =
    R"({"_id":"m1","email":"ada@example.com","firstName":"Ada","lastName":"Lovelace","role":"writer","customRoles":["ops"]})";

// The server is declared first and so exists before the constructor body asks for its URL. The
// schema is a member because the resource data takes its address, which must stay valid through
// the test.
class TeamMemberLifecycle : public ::testing::Test {
 protected:
  TeamMemberLifecycle() : schema_(plugin::withImplicitId(resourceTeamMember().schema)) {
    meta_ = std::shared_ptr<const Client>(newClient("tok-secret", server_.baseURL(), false).first);
  }
  plugin::ResourceData data(Value prior, Value planned) { return plugin::ResourceData(&schema_, prior, planned); }

  qvtest::RecordingServer server_;
  plugin::SchemaMap schema_;
  plugin::Meta meta_;
};

TEST(TeamMemberRole, AcceptsTheThreeBuiltInRolesExactly) {
  for (const char* ok : {"reader", "writer", "admin"})
    EXPECT_TRUE(validateTeamMemberRole(Value::string(ok), "role").errors.empty());
  // The list covers wrong case, an unknown role, an empty string and a trailing space. The empty
  // string is refused as a configured value although create sends one for a role left out.
  for (const char* bad : {"Admin", "owner", "", "reader "}) {
    auto r = validateTeamMemberRole(Value::string(bad), "role");
    ASSERT_EQ(r.errors.size(), 1u) << bad;
    EXPECT_EQ(r.errors[0], std::string("\"role\" must be either `reader`, `writer`, or `admin`. Got: ") + bad);
    EXPECT_TRUE(r.warnings.empty());
  }
}

// The planned value has only an address, so the body shows which empty fields are still sent: the
// role is, the names and custom roles are not.
TEST_F(TeamMemberLifecycle, CreateSendsTheRoleEvenWhenEmptyAndLeavesOutEmptyFields) {
  server_.enqueue({201, std::string(R"({"items":[)") + kMember + "]}"});
  // Answers the read that ends the create.
  server_.enqueue({200, kMember});
  auto d = data(Value::null(), Value::object({{"email", Value::string("ada@example.com")}}));
  ASSERT_FALSE(resourceTeamMember().create(d, meta_));
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/api/v2/members");
  EXPECT_EQ(reqs[0].body, "[{\"email\":\"ada@example.com\",\"role\":\"\"}]\n");
  EXPECT_EQ(reqs[1].target, "/api/v2/members/m1");
  EXPECT_EQ(d.id(), "m1");
  // None of these values was planned: they come from the read, which shows that the service's
  // answer wins over the empty role sent.
  EXPECT_EQ(d.getString("first_name"), "Ada");
  EXPECT_EQ(d.getString("role"), "writer");
  EXPECT_EQ(d.get("custom_roles").asStrings(), std::vector<std::string>{"ops"});
}

TEST_F(TeamMemberLifecycle, CreateReplyWithoutMembersFailsAndSetsNoId) {
  server_.enqueue({201, R"({"items":[]})"});
  auto d = data(Value::null(),
                Value::object({{"email", Value::string("ada@example.com")}, {"role", Value::string("admin")}}));
  auto err = resourceTeamMember().create(d, meta_);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "failed to create team member with email: ada@example.com: the service's reply lists no member");
  EXPECT_EQ(d.id(), "");
  // A single request proves that the create stopped at the empty list and did not go on to read a
  // member with no ID.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(TeamMemberLifecycle, CreateThatMeetsAnExistingMemberNamesTheImportCommand) {
  server_.enqueue({409, R"({"code":"conflict","message":"a member with email \"ada@example.com\" already exists"})"});
  // Answers the lookup by address that follows the 409; its member supplies the 'm1' of the import
  // command.
  server_.enqueue({200, std::string(R"({"items":[)") + kMember + "]}"});
  auto d = data(Value::null(), Value::object({{"email", Value::string("ada@example.com")}}));
  auto err = resourceTeamMember().create(d, meta_);
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("failed to create team member with email: ada@example.com: 409"), std::string::npos) << *err;
  EXPECT_NE(err->find("terraform import quorvel_team_member.<name> 'm1'"), std::string::npos) << *err;
  // The member exists on the service but was not created here, so the failed create must not adopt
  // it.
  EXPECT_EQ(d.id(), "");
}

TEST_F(TeamMemberLifecycle, UpdateSendsOnlyTheFieldsThatChangedAndNothingWhenNoneDid) {
  const Value prior = Value::object({{"id", Value::string("m1")},
                                     {"email", Value::string("ada@example.com")},
                                     {"first_name", Value::string("Ada")},
                                     {"role", Value::string("writer")},
                                     {"custom_roles", Value::strings({"ops"})}});
  struct Case {
    const char* name;
    Value::Fields changes;
    std::string body;  // empty: no patch, only the read
  } cases[] = {
      {"custom roles emptied",
       {{"custom_roles", Value::list({})}},
       R"([{"op":"replace","path":"/customRoles","value":[]}])"},
      {"first name changed",
       {{"first_name", Value::string("Augusta")}},
       R"([{"op":"replace","path":"/firstName","value":"Augusta"}])"},
      {"role removed", {{"role", Value::null()}}, R"([{"op":"replace","path":"/role","value":""}])"},
      {"role and last name, in the list's order",
       {{"last_name", Value::string("King")}, {"role", Value::string("admin")}},
       R"([{"op":"replace","path":"/role","value":"admin"},{"op":"replace","path":"/lastName","value":"King"}])"},
      {"nothing changed", {}, ""},
  };
  for (const auto& c : cases) {
    server_.clear();
    if (!c.body.empty()) server_.enqueue({200, kMember});
    server_.enqueue({200, kMember});
    Value planned = prior;
    for (const auto& [k, v] : c.changes) planned.setField(k, v);
    auto d = data(prior, planned);
    ASSERT_FALSE(resourceTeamMember().update(d, meta_)) << c.name;
    auto reqs = server_.requests();
    ASSERT_EQ(reqs.size(), c.body.empty() ? 1u : 2u) << c.name;
    if (c.body.empty()) {
      EXPECT_EQ(reqs[0].method, "GET") << c.name;
      continue;
    }
    EXPECT_EQ(reqs[0].method, "PATCH");
    EXPECT_EQ(reqs[0].target, "/api/v2/members/m1");
    EXPECT_EQ(reqs[0].body, c.body + "\n") << c.name;
  }
}

TEST_F(TeamMemberLifecycle, ReadOfAGoneMemberClearsTheIdAndDeleteOfOneSucceeds) {
  server_.setDefault({404, R"({"code":"not_found","message":"member not found"})"});
  const Value prior = Value::object({{"id", Value::string("m1")}, {"email", Value::string("ada@example.com")}});
  auto d = data(prior, prior);
  ASSERT_FALSE(resourceTeamMember().read(d, meta_));
  EXPECT_EQ(d.id(), "");
  // Fresh data is needed because the read has just cleared the ID in d.
  auto gone = data(prior, prior);
  EXPECT_FALSE(resourceTeamMember().del(gone, meta_));
  auto [exists, err] = resourceTeamMember().exists(gone, meta_);
  EXPECT_FALSE(exists);
  EXPECT_FALSE(err);
}

// An empty expected error stands for success, matched by value_or below.
TEST_F(TeamMemberLifecycle, ImportChecksTheIdFormAndTellsAnAddressApart) {
  const std::string form = "expected format: 'member_id' (the member's 24 hexadecimal digits)";
  const struct {
    const char* id;
    std::string error;
  } cases[] = {
      {"5f3a0c1d2e4b6a7980c1d2e3", ""},
      {"ada", "found unexpected team member id format: \"ada\" " + form},
      {"ada@example.com", "found unexpected team member id format: \"ada@example.com\" looks like an e-mail address; " +
                              form + ", which the quorvel_team_member data source finds by e-mail address"},
  };
  for (const auto& c : cases) {
    auto d = data(Value::null(), Value::null());
    d.setId(c.id);
    auto err = resourceTeamMember().importer(d, meta_);
    EXPECT_EQ(err.value_or(""), c.error) << c.id;
  }
  // The server saw nothing, so the verdict rests on the form of the ID alone.
  EXPECT_TRUE(server_.requests().empty());
}

// One resource data object serves all three calls, so the later messages also show that a failed
// delete keeps the ID. The read's text ends at the status, while delete and exists carry the reply
// body as well.
TEST_F(TeamMemberLifecycle, FailuresUseTheResourcesMessages) {
  // 400: the transport retries 5xx replies to reads; this is about the messages.
  server_.setDefault({400, R"({"message":"boom"})"});
  const Value prior = Value::object({{"id", Value::string("m1")}, {"email", Value::string("ada@example.com")}});
  auto d = data(prior, prior);
  EXPECT_EQ(resourceTeamMember().del(d, meta_).value_or(""),
            "failed to delete team member with id \"m1\": 400 Bad Request: {\"message\":\"boom\"}");
  EXPECT_EQ(resourceTeamMember().read(d, meta_).value_or(""), "failed to get member with id \"m1\": 400 Bad Request");
  auto [exists, err] = resourceTeamMember().exists(d, meta_);
  EXPECT_FALSE(exists);
  EXPECT_EQ(err.value_or(""), "failed to get team member with id \"m1\": 400 Bad Request: {\"message\":\"boom\"}");
}

}  // namespace
}  // namespace quorvel
