/*
 * Runs the webhook resource's functions against a fake service that hands out queued replies and
 * records what was sent. The tests compare methods, paths and JSON bodies as exact text, so a
 * change in field order or in the number of requests shows up as a failure. They also follow the
 * ID in the state, which decides whether a webhook stays tracked after an error. Log lines are
 * collected throughout, and each test ends by checking that the secret is in none of them.
 */
#include "quorvel/resource_quorvel_webhook.h"

#include <gtest/gtest.h>

#include "api-client/logger.h"
#include "plugin/host_schema.h"
#include "quorvel/fake_service_test_support.h"

namespace quorvel {
namespace {

using plugin::Value;
using testing::FakeService;

// One distinctive value used in both the configuration and the stored reply, so that a leak from
// either side is found by a plain text search.
constexpr const char* kSecret = "whsec-do-not-print-0042";
// Differs from config() on purpose: it is switched on and has a statement, so a test can tell
// values read back from the service from values it configured itself.
constexpr const char* kStored =
    R"({"_id":"5f0c","url":"https://hooks.test/q","secret":"whsec-do-not-print-0042","on":true,"name":"ci",)"
    R"("statements":[{"resources":["proj/*"],"actions":["*"],"effect":"allow"}],"tags":["ci"]})";

// Gives each test a fresh service, log buffer and schema. A test that loops over cases makes its
// own service for each pass, so that the recorded requests start from none.
class WebhookLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    qvapi::setLogSink([this](const std::string& l) { lines_.push_back(l); });
  }
  // The sink captures this, so it is replaced before the fixture goes away. The search then covers
  // every line logged during the test, failures included.
  void TearDown() override {
    qvapi::setLogSink({});
    for (const auto& l : lines_) EXPECT_EQ(l.find(kSecret), std::string::npos) << l;
  }
  // Leaves an absent secret or statement list out of the object altogether, so the code under test
  // sees it as unset, not as empty.
  Value config(bool withSecret, bool withStatements) {
    Value::Fields f{{"url", Value::string("https://hooks.test/q")},
                    {"enabled", Value::boolean(false)},
                    {"name", Value::string("ci")},
                    {"tags", Value::strings({"ci"})}};
    if (withSecret) f.emplace("secret", Value::string(kSecret));
    if (withStatements) {
      f.emplace("policy_statements", Value::list({Value::object({{"resources", Value::strings({"proj/*"})},
                                                                 {"actions", Value::strings({"*"})},
                                                                 {"effect", Value::string("allow")}})}));
    }
    return Value::object(std::move(f));
  }
  const plugin::SchemaMap schema_ = plugin::withImplicitId(resourceWebhook().schema);
  std::shared_ptr<FakeService> service_ = std::make_shared<FakeService>();
  std::vector<std::string> lines_;
};

// A create is three requests: POST, a PATCH for what the POST leaves out, such as tags and
// statements, and a GET. With a secret the POST carries it and "sign":true; without one the field
// is missing and sign is false, while the PATCH still sends an empty secret.
TEST_F(WebhookLifecycle, CreateSignsExactlyWhenASecretIsGiven) {
  for (bool withSecret : {true, false}) {
    auto service = std::make_shared<FakeService>();
    service->reply(201, R"({"_id":"5f0c"})");
    // Two replies are queued for three requests: this one answers the PATCH and also the GET after
    // it.
    service->reply(200, kStored);
    auto d = testing::dataFor(schema_, config(withSecret, false));
    ASSERT_FALSE(resourceWebhookCreate(d, testing::metaFor(service)));
    auto sent = service->sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].method + " " + sent[0].path, "POST /webhooks");
    std::string secretPart = withSecret ? std::string(R"("secret":")") + kSecret + R"(",)" : "";
    EXPECT_EQ(sent[0].body, R"({"url":"https://hooks.test/q",)" + secretPart + R"("sign":)" +
                                (withSecret ? "true" : "false") + R"(,"on":false,"name":"ci"})" + "\n");
    EXPECT_EQ(sent[1].method + " " + sent[1].path, "PATCH /webhooks/5f0c");
    EXPECT_EQ(sent[1].body, R"([{"op":"replace","path":"/url","value":"https://hooks.test/q"},)"
                            R"({"op":"replace","path":"/secret","value":")" +
                                std::string(withSecret ? kSecret : "") +
                                R"("},{"op":"replace","path":"/on","value":false},)"
                                R"({"op":"replace","path":"/name","value":"ci"},)"
                                R"({"op":"replace","path":"/tags","value":["ci"]},)"
                                R"({"op":"replace","path":"/statements","value":[]}])"
                                "\n");
    EXPECT_EQ(sent[2].method + " " + sent[2].path, "GET /webhooks/5f0c");
    EXPECT_EQ(d.id(), "5f0c");
    // Holds in both passes, even where no secret was configured, because the value comes from
    // kStored. The same goes for the single statement checked next.
    EXPECT_EQ(d.getString("secret"), kSecret);
    EXPECT_EQ(d.getList("policy_statements").size(), 1u);
  }
}

// Statements go in every patch: removing them all sends an empty list, so the service drops them.
TEST_F(WebhookLifecycle, StatementsArePatchedAlwaysEmptyWhenAllRemoved) {
  for (bool withStatements : {true, false}) {
    auto service = std::make_shared<FakeService>();
    service->reply(200, kStored);
    auto d = testing::dataFor(schema_, config(true, withStatements));
    d.setId("5f0c");
    ASSERT_FALSE(resourceWebhookUpdate(d, testing::metaFor(service)));
    auto sent = service->sent();
    // The patch and the read that follows it. Only the patch body matters here, and it is searched
    // for the statements operation alone, so other fields may change without breaking this test.
    ASSERT_EQ(sent.size(), 2u);
    const std::string expected = withStatements
        ? R"({"op":"replace","path":"/statements","value":[{"actions":["*"],"effect":"allow","resources":["proj/*"]}]}])"
        : R"({"op":"replace","path":"/statements","value":[]}])";
    EXPECT_NE(sent[0].body.find(expected), std::string::npos) << sent[0].body << " lacks " << expected;
  }
}

// The statement names both resources and not_resources. The conflict has to be found before the
// first request, or a webhook would be left on the service by a create that failed.
TEST_F(WebhookLifecycle, InconsistentStatementSendsNothing) {
  Value c = config(true, false);
  c.setField("policy_statements", Value::list({Value::object({{"resources", Value::strings({"proj/*"})},
                                                              {"not_resources", Value::strings({"proj/x"})},
                                                              {"actions", Value::strings({"*"})},
                                                              {"effect", Value::string("allow")}})}));
  auto d = testing::dataFor(schema_, c);
  auto err = resourceWebhookCreate(d, testing::metaFor(service_));
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "policy_statements cannot contain both 'resources' and 'not_resources'");
  EXPECT_TRUE(service_->sent().empty());
  EXPECT_EQ(d.id(), "");
}

// The POST succeeds and the PATCH is refused. The ID must be stored between the two and must
// survive the error.
TEST_F(WebhookLifecycle, FailedFollowUpPatchKeepsTheWebhookTracked) {
  service_->reply(201, R"({"_id":"5f0c"})");
  service_->reply(400, R"({"message":"bad tag"})");
  auto d = testing::dataFor(schema_, config(true, false));
  auto err = resourceWebhookCreate(d, testing::metaFor(service_));
  ASSERT_TRUE(err);
  // The beginning stays as it was; the cause follows.
  EXPECT_EQ(*err, "error updating after webhook creation. Webhook name: \"ci\": failed to update webhook with id "
                  "\"5f0c\": 400 Error: {\"message\":\"bad tag\"}");
  EXPECT_EQ(d.id(), "5f0c");  // the webhook stays in the state: the next apply updates it, nothing is orphaned
}

// Accepts 24 hexadecimal digits in either case; the third ID has only 23. No reply is queued, and
// the last check shows that the importer decides without asking the service.
TEST_F(WebhookLifecycle, ImportChecksTheIdFormFirst) {
  const struct {
    const char* id;
    bool ok;
  } cases[] = {{"5f3a0c1d2e4b6a7980c1d2e3", true}, {"5F3A0C1D2E4B6A7980C1D2E3", true},
               {"5f3a0c1d2e4b6a7980c1d2e", false}, {"my-webhook", false}, {"", false}};
  for (const auto& c : cases) {
    auto d = testing::dataFor(schema_, Value::object({}));
    d.setId(c.id);
    auto err = resourceWebhookImport(d, testing::metaFor(service_));
    EXPECT_EQ(!err, c.ok) << c.id;
    if (err) {
      EXPECT_EQ(*err, "found unexpected webhook id format: \"" + std::string(c.id) +
                          "\" expected format: 'webhook_id' (the webhook's 24 hexadecimal digits, as in its URL on "
                          "the service)");
    }
  }
  EXPECT_TRUE(service_->sent().empty());
}

// The single 404 queued here answers the read, the existence check and the first delete. Each
// treats it as a missing webhook and not as a failure.
TEST_F(WebhookLifecycle, GoneWebhooks) {
  service_->reply(404, R"({"message":"not found"})");
  auto d = testing::dataFor(schema_, config(true, false));
  d.setId("5f0c");
  auto meta = testing::metaFor(service_);
  EXPECT_FALSE(resourceWebhookRead(d, meta));
  EXPECT_EQ(d.id(), "");
  // The read has just cleared the ID, so it is set again for the calls that follow.
  d.setId("5f0c");
  auto [exists, existsErr] = resourceWebhookExists(d, meta);
  EXPECT_FALSE(exists);
  EXPECT_FALSE(existsErr);
  EXPECT_FALSE(resourceWebhookDelete(d, meta));  // already gone counts as deleted
  ASSERT_GE(lines_.size(), 2u);
  EXPECT_NE(lines_[0].find("[WARN] failed to find webhook with id \"5f0c\", removing from state"), std::string::npos);
  EXPECT_NE(lines_.back().find("[WARN]"), std::string::npos);

  // Any other status still fails the delete. The ID set above is still in d, since the existence
  // check and the first delete left it there, and the message names it.
  service_->reply(500, R"({"message":"boom"})");
  auto delErr = resourceWebhookDelete(d, meta);
  ASSERT_TRUE(delErr);
  EXPECT_EQ(*delErr, "failed to delete webhook with id \"5f0c\": 500 Error: {\"message\":\"boom\"}");
}

}  // namespace
}  // namespace quorvel
