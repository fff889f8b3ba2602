/*
 * Runs the webhook resource's operations against a fake service that answers from queued replies
 * and records the requests, then checks the requests, resource data, diagnostics and error texts.
 * A test queues replies in the order the calls will use them and builds its planned data mostly
 * from one shared configuration. A create is a POST, a PATCH and a read; an update is a PATCH, if
 * something changed, and a read. A create with an unknown outcome keeps the marker ID
 * `unconfirmed-create`, which a later exists or update resolves through the list. The log is
 * collected too and searched for the secret.
 */
#include "quorvel/resources/resource_quorvel_webhook.h"

#include <gtest/gtest.h>

#include "api-client/logger.h"
#include "plugin/framework/host_schema.h"
#include "tests/support/fake_service.h"

namespace quorvel {
namespace {

using plugin::Value;
using testing::FakeService;

// TearDown searches the log for this text, and kStored repeats it so that a reply carrying the
// secret is covered as well. Change both together.
constexpr const char* kSecret = "whsec-do-not-print-0042";
// The service's names differ from the attributes': `_id`, `on` and `statements` here are the ID,
// `enabled` and `policy_statements` in the resource data. `on` is true and there is one statement,
// while config(…, false) plans `enabled` false and no statements, so data read back can be told
// from planned data.
constexpr const char* kStored =
    R"({"_id":"5f0c","url":"https://hooks.test/q","secret":"whsec-do-not-print-0042","on":true,"name":"ci",)"
    R"("statements":[{"resources":["proj/*"],"actions":["*"],"effect":"allow"}],"tags":["ci"]})";

class WebhookLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures the fixture itself, so it must not outlive it; TearDown replaces it.
    qvapi::setLogSink([this](const std::string& l) { lines_.push_back(l); });
  }
  void TearDown() override {
    // The sink goes first, so nothing logged from here on can reach a fixture that is about to be
    // destroyed.
    qvapi::setLogSink({});
    // EXPECT rather than ASSERT, so every line holding the secret is reported and not just the
    // first.
    for (const auto& l : lines_) EXPECT_EQ(l.find(kSecret), std::string::npos) << l;
  }
  // Builds the planned attributes. A false flag leaves the attribute out altogether, which is not
  // the same input as an empty secret or an empty list. The write-only tests add
  // `secret_wo_version` to the result.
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
  // The implicit ID is added because the tests put an `id` field into states conformed to this
  // schema.
  const plugin::SchemaMap schema_ = plugin::withImplicitId(resourceWebhook().schema);
  // gtest makes a new fixture for each test, so replies and requests do not carry over. Loops over
  // several cases make their own service for the same reason: indexes into sent() then start at 0
  // in each case.
  std::shared_ptr<FakeService> service_ = std::make_shared<FakeService>();
  std::vector<std::string> lines_;
};

// `sign` has to agree with the presence of a secret in both writes, the POST and the PATCH that
// follows it.
TEST_F(WebhookLifecycle, CreateSignsExactlyWhenASecretIsGiven) {
  for (bool withSecret : {true, false}) {
    auto service = std::make_shared<FakeService>();
    // Two replies serve three requests: the POST takes the first, and the stored webhook answers
    // both the PATCH and the read.
    service->reply(201, R"({"_id":"5f0c"})");
    service->reply(200, kStored);
    auto d = testing::dataFor(schema_, config(withSecret, false));
    ASSERT_FALSE(resourceWebhook().create(d, testing::metaFor(service)));
    auto sent = service->sent();
    ASSERT_EQ(sent.size(), 3u);  // no list request: an ordinary create does not look for duplicates
    EXPECT_EQ(sent[0].method + " " + sent[0].path, "POST /webhooks");
    // With a secret this is the whole member and its trailing comma, so it can be spliced in
    // before `sign`. Without one the POST has no `secret` key at all, whereas the PATCH below
    // sends it as an empty string.
    std::string secretPart = withSecret ? std::string(R"("secret":")") + kSecret + R"(",)" : "";
    // The POST carries neither tags nor statements; they reach the service only through the PATCH,
    // which is why a create needs both requests.
    EXPECT_EQ(sent[0].body, R"({"url":"https://hooks.test/q",)" + secretPart + R"("sign":)" +
                                (withSecret ? "true" : "false") + R"(,"on":false,"name":"ci"})" + "\n");
    EXPECT_EQ(sent[1].method + " " + sent[1].path, "PATCH /webhooks/5f0c");
    // A create has no earlier state to compare with, so all seven fields are patched, in this
    // fixed order. What the configuration left out goes as an empty value: "" for the secret and
    // [] for the statements.
    EXPECT_EQ(sent[1].body, R"([{"op":"replace","path":"/url","value":"https://hooks.test/q"},)"
                            R"({"op":"replace","path":"/secret","value":")" +
                                std::string(withSecret ? kSecret : "") +
                                R"("},{"op":"replace","path":"/sign","value":)" + (withSecret ? "true" : "false") +
                                R"(},{"op":"replace","path":"/on","value":false},)"
                                R"({"op":"replace","path":"/name","value":"ci"},)"
                                R"({"op":"replace","path":"/tags","value":["ci"]},)"
                                R"({"op":"replace","path":"/statements","value":[]}])"
                                "\n");
    EXPECT_EQ(sent[2].method + " " + sent[2].path, "GET /webhooks/5f0c");
    EXPECT_EQ(d.id(), "5f0c");
    // A secret the configuration did not give (it may be write-only) is not read into the state.
    EXPECT_EQ(d.getString("secret"), withSecret ? kSecret : "");
    // The configuration planned no statements, so this one can only come from the service's reply:
    // the read replaces what was planned.
    EXPECT_EQ(d.getList("policy_statements").size(), 1u);
  }
}

// An update sends the fields whose values change, in the list's order; the secret and `sign`
// go together when the secret changes; nothing changed sends no patch.
TEST_F(WebhookLifecycle, UpdateSendsOnlyWhatChanged) {
  // Makes a complete state: the full configuration with `changes` laid over it, conformed to the
  // schema and given an ID. The planned and the prior value both come from here, so they differ in
  // nothing but the changes. EXPECT is needed because gtest's ASSERT macros return void and cannot
  // be used in a lambda that returns a value.
  auto stored = [&](Value::Fields changes) {
    Value v = config(true, true);
    for (auto& [k, x] : changes) v.setField(k, x);
    Value out;
    EXPECT_FALSE(plugin::conformObject(schema_, v, out));
    out.setField("id", Value::string("5f0c"));
    return out;
  };
  const Value prior = stored({});
  // `changes` uses attribute names and `body` the service's paths, so a change of `enabled` is
  // expected at /on. The bodies leave out the final newline, which the comparison adds.
  struct Case {
    const char* name;
    Value::Fields changes;
    std::string body;  // empty: no patch, only the read
  } cases[] = {
      {"name only", {{"name", Value::string("deploy")}}, R"([{"op":"replace","path":"/name","value":"deploy"}])"},
      {"secret only: sign goes with it",
       {{"secret", Value::string("whsec-rotated-0043")}},
       R"([{"op":"replace","path":"/secret","value":"whsec-rotated-0043"},{"op":"replace","path":"/sign","value":true}])"},
      {"enabled and the statements removed",
       {{"enabled", Value::boolean(true)}, {"policy_statements", Value::list({})}},
       R"([{"op":"replace","path":"/on","value":true},{"op":"replace","path":"/statements","value":[]}])"},
      {"nothing changed", {}, ""},
  };
  for (const auto& c : cases) {
    auto service = std::make_shared<FakeService>();
    service->reply(200, kStored);
    service->reply(200, kStored);
    // The planned value comes first and the prior state second.
    auto u = testing::dataFor(schema_, stored(c.changes), prior);
    ASSERT_FALSE(resourceWebhook().update(u, testing::metaFor(service))) << c.name;
    auto sent = service->sent();
    // With nothing to change the read is the only request, so sent[0] is the GET; otherwise
    // sent[0] is the PATCH and the read follows it.
    ASSERT_EQ(sent.size(), c.body.empty() ? 1u : 2u) << c.name;
    if (c.body.empty()) {
      EXPECT_EQ(sent[0].method + " " + sent[0].path, "GET /webhooks/5f0c") << c.name;
      continue;
    }
    EXPECT_EQ(sent[0].method + " " + sent[0].path, "PATCH /webhooks/5f0c") << c.name;
    EXPECT_EQ(sent[0].body, c.body + "\n") << c.name;
  }
}

// A webhook whose create was not confirmed has a state that is no record of the service: once
// adopted, its update sends every field, unchanged ones too.
TEST_F(WebhookLifecycle, AnUnconfirmedWebhooksUpdateSendsEveryField) {
  Value stored;
  ASSERT_FALSE(plugin::conformObject(schema_, config(true, false), stored));
  // The marker ID takes the place of a real one, so the update has to find the webhook in the list
  // before it can patch anything.
  stored.setField("id", Value::string("unconfirmed-create"));
  auto service = std::make_shared<FakeService>();
  // The single item agrees with the planned URL, `on` and name and has no tags, so it is taken as
  // the webhook the lost create made.
  service->reply(200, R"({"items":[{"_id":"b1","url":"https://hooks.test/q","on":false,"name":"ci"}]})");
  std::string adopted = kStored;
  // Swaps the ID in the stored reply so that it describes the adopted webhook: the four characters
  // `5f0c` become `b1`.
  adopted.replace(adopted.find("5f0c"), 4, "b1");
  service->reply(200, adopted);
  service->reply(200, adopted);
  // Planned and prior are the same value, so a comparison would find nothing to send. The full
  // patch expected below therefore shows that the prior state was not relied on.
  auto u = testing::dataFor(schema_, stored, stored);
  auto err = resourceWebhook().update(u, testing::metaFor(service));
  ASSERT_FALSE(err) << *err;
  auto sent = service->sent();
  // The list request, the PATCH to the adopted ID and the read.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].method + " " + sent[1].path, "PATCH /webhooks/b1");
  EXPECT_EQ(sent[1].body, std::string(R"([{"op":"replace","path":"/url","value":"https://hooks.test/q"},)") +
                              R"({"op":"replace","path":"/secret","value":")" + kSecret +
                              R"("},{"op":"replace","path":"/sign","value":true},)"
                              R"({"op":"replace","path":"/on","value":false},)"
                              R"({"op":"replace","path":"/name","value":"ci"},)"
                              R"({"op":"replace","path":"/tags","value":["ci"]},)"
                              R"({"op":"replace","path":"/statements","value":[]}])"
                              "\n");
  // The real ID has replaced the marker, so later operations address the webhook directly.
  EXPECT_EQ(u.id(), "b1");
}

// Without a stored state to compare, the statements go, an empty list too, so the service drops removed ones.
TEST_F(WebhookLifecycle, StatementsArePatchedAlwaysEmptyWhenAllRemoved) {
  for (bool withStatements : {true, false}) {
    auto service = std::make_shared<FakeService>();
    service->reply(200, kStored);
    auto d = testing::dataFor(schema_, config(true, withStatements));
    // No prior state was given to dataFor, so the ID the update needs is set by hand.
    d.setId("5f0c");
    ASSERT_FALSE(resourceWebhook().update(d, testing::metaFor(service)));
    auto sent = service->sent();
    ASSERT_EQ(sent.size(), 2u);
    // Within a statement the members are expected in alphabetical order (actions, effect,
    // resources), not in the order config() lists them. Both texts end with the bracket that
    // closes the patch, so they also require the statements to be the last operation.
    const std::string expected =
        withStatements
            ? R"({"op":"replace","path":"/statements","value":[{"actions":["*"],"effect":"allow","resources":["proj/*"]}]}])"
            : R"({"op":"replace","path":"/statements","value":[]}])";
    EXPECT_NE(sent[0].body.find(expected), std::string::npos) << sent[0].body << " lacks " << expected;
  }
}

// The statements are checked before the first request. Were they checked only before the PATCH,
// the POST would already have made a webhook by the time the error came up.
TEST_F(WebhookLifecycle, InconsistentStatementSendsNothing) {
  Value c = config(true, false);
  c.setField("policy_statements", Value::list({Value::object({{"resources", Value::strings({"proj/*"})},
                                                              {"not_resources", Value::strings({"proj/x"})},
                                                              {"actions", Value::strings({"*"})},
                                                              {"effect", Value::string("allow")}})}));
  auto d = testing::dataFor(schema_, c);
  auto err = resourceWebhook().create(d, testing::metaFor(service_));
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "policy_statements cannot contain both 'resources' and 'not_resources'");
  EXPECT_TRUE(service_->sent().empty());
  // With no ID set, the failed create leaves nothing in the state.
  EXPECT_EQ(d.id(), "");
}

// The POST succeeds and the PATCH is refused, so create returns an error although the webhook
// exists. The ID must be set before the PATCH is tried. The error text is nested: create's own
// words with the name, then the update's with the ID, then the status and the reply body.
TEST_F(WebhookLifecycle, FailedFollowUpPatchKeepsTheWebhookTracked) {
  service_->reply(201, R"({"_id":"5f0c"})");
  service_->reply(400, R"({"message":"bad tag"})");
  auto d = testing::dataFor(schema_, config(true, false));
  auto err = resourceWebhook().create(d, testing::metaFor(service_));
  ASSERT_TRUE(err);
  // The beginning stays as it was; the cause follows.
  EXPECT_EQ(*err,
            "error updating after webhook creation. Webhook name: \"ci\": failed to update webhook with id "
            "\"5f0c\": 400 Error: {\"message\":\"bad tag\"}");
  EXPECT_EQ(d.id(), "5f0c");  // the webhook stays in the state: the next apply updates it, nothing is orphaned
}

// The form is 24 hexadecimal digits in either case; the third ID has 23. No reply is queued and no
// request may be sent, even for the accepted IDs, so the importer does not find out whether the
// webhook exists.
TEST_F(WebhookLifecycle, ImportChecksTheIdFormFirst) {
  const struct {
    const char* id;
    bool ok;
  } cases[] = {{"5f3a0c1d2e4b6a7980c1d2e3", true},
               {"5F3A0C1D2E4B6A7980C1D2E3", true},
               {"5f3a0c1d2e4b6a7980c1d2e", false},
               {"my-webhook", false},
               {"", false}};
  for (const auto& c : cases) {
    auto d = testing::dataFor(schema_, Value::object({}));
    d.setId(c.id);
    auto err = resourceWebhook().importer(d, testing::metaFor(service_));
    EXPECT_EQ(!err, c.ok) << c.id;
    if (err) {
      EXPECT_EQ(*err, "found unexpected webhook id format: \"" + std::string(c.id) +
                          "\" expected format: 'webhook_id' (the webhook's 24 hexadecimal digits, as in its URL on "
                          "the service)");
    }
  }
  EXPECT_TRUE(service_->sent().empty());
}

// A webhook has no key, so a create whose reply was lost would make a second one on the next
// try: such a create stays in the state as unconfirmed, and the next refresh looks for it once
// (all pages), matching what the POST sent (no tags).
TEST_F(WebhookLifecycle, ALostCreateStaysUnconfirmedUntilTheNextRefreshResolvesIt) {
  // Status 0 stands for a request that got no reply. `kept` is true where the service may have
  // made the webhook; the 500 with a readable message counts as a refusal, so that create fails
  // and leaves no ID.
  const struct {
    const char* name;
    int status;
    const char* body;
    bool kept;
  } creates[] = {{"no reply", 0, "", true},
                 {"a 2xx reply that cannot be read", 201, "{\"_id\": ", true},
                 {"the service refused it", 500, R"({"message":"down"})", false}};
  for (const auto& c : creates) {
    auto service = std::make_shared<FakeService>();
    service->reply(c.status, c.body);
    auto d = testing::dataFor(schema_, config(true, false));
    auto err = resourceWebhook().create(d, testing::metaFor(service));
    // A kept create returns no error, only a diagnostic; with an error the create would count as
    // failed.
    EXPECT_EQ(!err, c.kept) << c.name << ": " << err.value_or("");
    EXPECT_EQ(d.id(), c.kept ? "unconfirmed-create" : "") << c.name;
    ASSERT_EQ(d.diagnostics().size(), c.kept ? 1u : 0u) << c.name;
    if (c.kept) {
      EXPECT_EQ(d.diagnostics()[0].summary, "The webhook may or may not have been created");
    }
    EXPECT_EQ(service->sent().size(), 1u) << c.name;  // the POST only: no list, no second POST
  }

  // The fields of the POST that the search compares and the list shows: URL, `on` and name.
  const std::string sentLike = R"("url":"https://hooks.test/q","on":false,"name":"ci")";
  // Differs from the sent webhook in its name alone.
  const std::string other = R"({"_id":"a1","url":"https://hooks.test/q","on":false,"name":"other"})";
  // Agrees in all three fields but has tags, which the POST does not send, so it cannot be the
  // webhook that create left behind.
  const std::string tagged = R"({"_id":"a2",)" + sentLike + R"(,"tags":["x"]})";
  const std::string same1 = R"({"_id":"b1",)" + sentLike + "}";
  const std::string same2 = R"({"_id":"b2",)" + sentLike + "}";
  // Builds one page of the list. A non-empty `next` adds a link to that offset: page(other, "2")
  // leads on to offset=2, and page(same1, "") is the last page.
  auto page = [](const std::string& items, const std::string& next) {
    return R"({"items":[)" + items + "]" +
           (next.empty() ? "" : R"(,"_links":{"next":{"href":"/api/v2/webhooks?limit=2&offset=)" + next + R"("}})") +
           "}";
  };
  // `exists` and `id` together tell the outcomes apart: true with the real ID is an adoption,
  // false with an empty ID is a webhook that is gone, and false with the marker kept comes with an
  // error, so a later refresh can try again. In the last case the first page links to offset 2 and
  // the page read there links to 2 once more, which ends the walk.
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    bool exists;
    std::string id;
    std::string inText;  // of the error, else of the warning
  } cases[] = {
      {"one alike on the second page is adopted",
       {page(other + "," + tagged, "2"), page(same1, "")},
       true,
       "b1",
       "Adopted the webhook \"b1\" whose create was not confirmed"},
      {"none alike: it leaves the state", {page(other + "," + tagged, "")}, false, "", "is not on the service"},
      {"several alike are named, none adopted",
       {page(same1 + "," + other, "2"), page(same2, "")},
       false,
       "unconfirmed-create",
       "cannot tell which of 2 webhooks (IDs \"b1\", \"b2\") the create kept as \"unconfirmed-create\" made"},
      {"a list that links back is not walked forever",
       {page(other, "2"), page(tagged, "2")},
       false,
       "unconfirmed-create",
       "the webhook list links back to offset 2, which was already read"},
  };
  for (const auto& c : cases) {
    auto service = std::make_shared<FakeService>();
    for (const auto& p : c.pages) service->reply(200, p);
    // Answers the read of the adopted webhook. It has to be queued after the pages, since replies
    // are used in order.
    service->reply(200, R"({"_id":"b1",)" + sentLike + "}");
    auto d = testing::dataFor(schema_, config(true, false));
    d.setId("unconfirmed-create");
    auto [exists, err] = resourceWebhook().exists(d, testing::metaFor(service));
    EXPECT_EQ(exists, c.exists) << c.name;
    EXPECT_EQ(d.id(), c.id) << c.name;
    // An error takes precedence; without one, the first diagnostic is the warning to check.
    const std::string text = err ? *err : d.diagnostics().empty() ? "" : d.diagnostics()[0].summary;
    EXPECT_NE(text.find(c.inText), std::string::npos) << c.name << ": " << text;
    // Resolving a lost create only looks for it. A POST here could make the very duplicate that
    // the marker ID is there to prevent.
    for (const auto& r : service->sent()) EXPECT_NE(r.method, "POST") << c.name;
    if (c.exists) {
      EXPECT_EQ(service->sent().back().path, "/webhooks/b1") << c.name;
    }
  }
}

// A 404 means the webhook is gone, which is no error for read, exists or del; another failure
// status, such as the 500 at the end, is one for del.
TEST_F(WebhookLifecycle, GoneWebhooks) {
  // This one reply answers the read, the exists and the first del.
  service_->reply(404, R"({"message":"not found"})");
  auto d = testing::dataFor(schema_, config(true, false));
  d.setId("5f0c");
  auto meta = testing::metaFor(service_);
  EXPECT_FALSE(resourceWebhook().read(d, meta));
  EXPECT_EQ(d.id(), "");
  // The read has just cleared the ID, so it is set again. The last error text still names 5f0c, so
  // neither exists nor the first del clears it.
  d.setId("5f0c");
  auto [exists, existsErr] = resourceWebhook().exists(d, meta);
  EXPECT_FALSE(exists);
  EXPECT_FALSE(existsErr);
  EXPECT_FALSE(resourceWebhook().del(d, meta));  // already gone counts as deleted
  // Stops the test before lines_[0] and lines_.back() could be taken from an empty vector.
  ASSERT_GE(lines_.size(), 2u);
  EXPECT_NE(lines_[0].find("[WARN] failed to find webhook with id \"5f0c\", removing from state"), std::string::npos);
  EXPECT_NE(lines_.back().find("[WARN]"), std::string::npos);

  service_->reply(500, R"({"message":"boom"})");
  auto delErr = resourceWebhook().del(d, meta);
  ASSERT_TRUE(delErr);
  EXPECT_EQ(*delErr, "failed to delete webhook with id \"5f0c\": 500 Error: {\"message\":\"boom\"}");
}

// A write-only secret goes in the create body and again only in an update whose version changed;
// it never lands in the resource data.
TEST_F(WebhookLifecycle, WriteOnlySecretIsSentOnCreateAndOnANewVersionOnly) {
  // The planned data holds only the version of the write-only secret, not the secret itself.
  auto withVersion = [&](int64_t version) {
    Value::Fields f = config(false, false).asMap();
    f["secret_wo_version"] = Value::integer(version);
    return Value::object(std::move(f));
  };
  // The secret is handed over apart from the planned data, through setConfig, as the raw
  // configuration.
  auto wo = [](const char* secret) { return Value::object({{"secret_wo", Value::string(secret)}}); };

  service_->reply(201, R"({"_id":"5f0c"})");
  service_->reply(200, kStored);
  auto d = testing::dataFor(schema_, withVersion(1));
  d.setConfig(wo(kSecret));
  auto meta = testing::metaFor(service_);
  ASSERT_FALSE(resourceWebhook().create(d, meta));
  auto sent = service_->sent();
  ASSERT_EQ(sent.size(), 3u);
  // There is no plain secret in the planned data, yet the webhook must still be signed: the
  // write-only one turns `sign` on too.
  EXPECT_NE(sent[0].body.find(std::string(R"("secret":")") + kSecret + R"(","sign":true)"), std::string::npos)
      << sent[0].body;
  // The follow-up patch of create has the version change from nothing: the secret was just sent.
  EXPECT_NE(sent[1].body.find(std::string(R"({"op":"replace","path":"/secret","value":")") + kSecret),
            std::string::npos);
  // The stored reply does contain the secret, so an empty value here shows that the read left it
  // out.
  EXPECT_EQ(d.getString("secret"), "");
  // The state after the create, with version 1, is the prior state of both updates below.
  Value state = d.state();

  // The version alone decides. From 1 to 1 a new secret value stays unsent; from 1 to 2 it is
  // sent.
  struct Case {
    const char* name;
    int64_t version;
    const char* secret;
    bool sent;
  } cases[] = {{"same version, new value: not sent", 1, "whsec-new-value", false},
               {"new version: sent", 2, "whsec-rotated", true}};
  for (const auto& c : cases) {
    auto service = std::make_shared<FakeService>();
    service->reply(200, kStored);
    service->reply(200, kStored);
    auto u = testing::dataFor(schema_, withVersion(c.version), state);
    u.setId("5f0c");
    u.setConfig(wo(c.secret));
    ASSERT_FALSE(resourceWebhook().update(u, testing::metaFor(service))) << c.name;
    const std::string body = service->sent().at(0).body;
    EXPECT_EQ(body.find("/secret") != std::string::npos, c.sent) << c.name << ": " << body;
    if (c.sent) {
      EXPECT_NE(body.find(c.secret), std::string::npos) << c.name;
    }
    EXPECT_EQ(u.getString("secret"), "") << c.name;
  }
}

// The service signs by `sign`: an update that adds or removes the secret, plain or write-only,
// turns it with the secret; one that leaves the write-only secret alone sends neither.
TEST_F(WebhookLifecycle, UpdateTurnsSignWithTheSecret) {
  // `version` stands for a write-only secret in the planned data; nullopt means there is none.
  auto with = [&](bool plain, std::optional<int64_t> version) {
    Value::Fields f = config(plain, false).asMap();
    if (version) f["secret_wo_version"] = Value::integer(*version);
    return Value::object(std::move(f));
  };
  const Value unsignedConfig = with(false, std::nullopt), plain = with(true, std::nullopt);
  // The raw configurations that go with the plans: `wo` wherever the planned data has a version,
  // `noWo` elsewhere.
  const Value noWo = Value::object({}), wo = Value::object({{"secret_wo", Value::string(kSecret)}});
  struct Case {
    const char* name;
    Value prior, planned, config;
    std::optional<bool> sign;  // nullopt: neither secret nor sign sent
  } cases[] = {
      {"plain secret added", unsignedConfig, plain, noWo, true},
      {"plain secret removed", plain, unsignedConfig, noWo, false},
      {"write-only secret added", unsignedConfig, with(false, 1), wo, true},
      {"write-only secret removed", with(false, 1), unsignedConfig, noWo, false},
      {"write-only secret kept", with(false, 1), with(false, 1), wo, std::nullopt},
  };
  for (const auto& c : cases) {
    auto service = std::make_shared<FakeService>();
    service->reply(200, kStored);
    service->reply(200, kStored);
    Value prior = c.prior;
    // Set on a copy, because the table's cases are const.
    prior.setField("id", Value::string("5f0c"));
    auto u = testing::dataFor(schema_, c.planned, prior);
    u.setId("5f0c");
    u.setConfig(c.config);
    ASSERT_FALSE(resourceWebhook().update(u, testing::metaFor(service))) << c.name;
    const std::string body = service->sent().at(0).body;
    // Neither path may appear: sending `sign` without the secret, or an empty secret, would change
    // a webhook whose secret was to be left alone.
    if (!c.sign) {
      EXPECT_EQ(body.find("/sign"), std::string::npos) << c.name << ": " << body;
      EXPECT_EQ(body.find("/secret"), std::string::npos) << c.name << ": " << body;
      continue;
    }
    const std::string sign = std::string(R"({"op":"replace","path":"/sign","value":)") + (*c.sign ? "true" : "false");
    EXPECT_NE(body.find(sign), std::string::npos) << c.name << ": " << body;
  }
}

}  // namespace
}  // namespace quorvel
