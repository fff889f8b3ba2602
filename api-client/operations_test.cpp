/*
 * Calls the client's API operations against a recording server and compares what arrives there,
 * down to the bytes. One table pairs calls with the method, target and body they must produce, and
 * a single loop runs it and checks the common headers. The remaining tests cover the service
 * handles' link to their client, the way credentials in a context become the Authorization header,
 * and the effect of configuration on headers and the base path. A test shares one server among its
 * calls, so the record is cleared before the next call is judged.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/recording_client.h"

namespace qvapi {
namespace {

using qvtest::RecordingServer;

// One call and the request it must cause. The call returns nothing, so the operation's own result
// is dropped and a row judges only what was sent.
struct WireCase {
  const char* name;
  // Runs after wireCases has returned, so a row must capture the options and bodies it uses by
  // value; a reference to those locals would dangle.
  std::function<void(APIClient&, const Context&)> call;
  const char* method;
  std::string target;  // after the base path /api/v2
  std::string body;    // exact bytes; empty for none
};

// The one-step patch that the patch rows share; patchBody in wireCases is its exact wire text, so
// the two must change together.
std::vector<PatchOperation> namePatch() { return {PatchOperation{"replace", "/name", Any("x")}}; }

// Builds the option and body values first, then the rows that copy them. The values are picked for
// their edge cases: characters that need escaping, and false, zero or empty fields that may or may
// not be sent.
std::vector<WireCase> wireCases() {
  GetFeatureFlagsOpts allFlagOpts;
  allFlagOpts.Tag = "x/y";
  // An option set to false is still sent, as summary=false; only an option left unset drops out of
  // the query.
  allFlagOpts.Summary = false;
  allFlagOpts.Env = "a b";
  allFlagOpts.Archived = true;
  GetFeatureFlagOpts env;
  env.Env = "production";
  PostFeatureFlagOpts clone;
  clone.Clone = "source-flag";
  GetUserSegmentsOpts segTag;
  segTag.Tag = "beta";
  GetAuditLogEntriesOpts audit;
  // Both the slash and the star are encoded in a query, giving proj%2F%2A, while the same text in
  // the custom role's JSON body stays as it is.
  audit.Spec = "proj/*";
  audit.Limit = 20;
  audit.Q = "a&b";
  audit.After = 5;
  // Too large for 32 bits, and it must arrive with all its digits, not in exponent form.
  audit.Before = 1600000000000;
  GetUsersOpts users;
  users.Limit = 10;
  users.ScrollId = "s1";
  users.H = "h";
  GetSearchUsersOpts search;
  // One letter but two bytes in UTF-8, each escaped by itself: %C3%A9.
  search.Q = "é";
  // Zero counts as set, so offset=0 is sent.
  search.Offset = 0;
  // Every JSON body ends with the newline that the encoder adds, and the Content-Length check
  // counts it too.
  const std::string patchBody = "[{\"op\":\"replace\",\"path\":\"/name\",\"value\":\"x\"}]\n";
  FeatureFlagCopyBody copy;
  copy.Source = FeatureFlagCopyObject{"test", 3};
  // A version of 0 is left out of the body, so the target carries only its key, while the source
  // sends currentVersion 3.
  copy.Target = FeatureFlagCopyObject{"prod", 0};
  copy.IncludedActions = {"updateOn"};
  PatchComment comment{"why <now>", namePatch()};
  // The second variation's value is false and must still be written, since for a generic value
  // only null means absent.
  FeatureFlagBody flag{
      .Name = "F", .Key = "f", .Variations = std::vector<Variation>{{.Value = true}, {.Value = false}}};
  UserSegmentBody seg{.Name = "S", .Key = "s", .Tags = {"t"}};
  // The empty secret is left out, but the false Sign is written: whether a zero value is dropped
  // depends on the field.
  WebhookBody hook{.Url = "https://x/h", .Secret = "", .Sign = false, .On = true, .Name = "H"};
  CustomRoleBody role{.Name = "R",
                      .Key = "r",
                      .Policy = std::vector<Policy>{{.Resources = {"proj/*"}, .Actions = {"*"}, .Effect = "allow"}}};
  // The keys are given as b, a and sent as a, b, because a generic tree keeps its object keys
  // sorted.
  DestinationBody dest{.Name = "D", .Kind = "mparticle", .Config = Any::parse(R"({"b":1,"a":"x"})"), .On = true};
  // The three PatchProject rows tell apart a filled list, an empty one, sent as [], and an absent
  // one, sent as null.
  return {
      // projects
      {"GetProject escapes its segment",
       [](APIClient& c, const Context& x) { c.ProjectsApi.GetProject(x, "a/b?c#d%e f"); }, "GET",
       "/projects/a%2Fb%3Fc%23d%25e%20f", ""},
      {"GetProjects", [](APIClient& c, const Context& x) { c.ProjectsApi.GetProjects(x); }, "GET", "/projects", ""},
      {"PostProject",
       [](APIClient& c, const Context& x) { c.ProjectsApi.PostProject(x, ProjectBody{.Name = "Web", .Key = "web"}); },
       "POST", "/projects", "{\"name\":\"Web\",\"key\":\"web\"}\n"},
      {"PatchProject", [](APIClient& c, const Context& x) { c.ProjectsApi.PatchProject(x, "web", namePatch()); },
       "PATCH", "/projects/web", patchBody},
      {"PatchProject empty list",
       [](APIClient& c, const Context& x) { c.ProjectsApi.PatchProject(x, "web", std::vector<PatchOperation>{}); },
       "PATCH", "/projects/web", "[]\n"},
      {"PatchProject absent list",
       [](APIClient& c, const Context& x) { c.ProjectsApi.PatchProject(x, "web", std::nullopt); }, "PATCH",
       "/projects/web", "null\n"},
      {"DeleteProject", [](APIClient& c, const Context& x) { c.ProjectsApi.DeleteProject(x, "web"); }, "DELETE",
       "/projects/web", ""},
      // environments
      {"PostEnvironment",
       [](APIClient& c, const Context& x) {
         // Color is not set here yet is sent as an empty string, and the TTL is written as 5 with
         // no decimal point.
         c.EnvironmentsApi.PostEnvironment(x, "web", EnvironmentPost{.Name = "P", .Key = "p", .DefaultTtl = 5});
       },
       "POST", "/projects/web/environments", "{\"name\":\"P\",\"key\":\"p\",\"color\":\"\",\"defaultTtl\":5}\n"},
      {"PatchEnvironment",
       [](APIClient& c, const Context& x) { c.EnvironmentsApi.PatchEnvironment(x, "web", "p", namePatch()); }, "PATCH",
       "/projects/web/environments/p", patchBody},
      {"GetEnvironment", [](APIClient& c, const Context& x) { c.EnvironmentsApi.GetEnvironment(x, "web", "p r"); },
       "GET", "/projects/web/environments/p%20r", ""},
      {"DeleteEnvironment", [](APIClient& c, const Context& x) { c.EnvironmentsApi.DeleteEnvironment(x, "web", "p"); },
       "DELETE", "/projects/web/environments/p", ""},
      // feature flags
      {"GetFeatureFlag with env",
       [env](APIClient& c, const Context& x) { c.FeatureFlagsApi.GetFeatureFlag(x, "web", "f", &env); }, "GET",
       "/flags/web/f?env=production", ""},
      {"GetFeatureFlag without options",
       [](APIClient& c, const Context& x) { c.FeatureFlagsApi.GetFeatureFlag(x, "web", "f"); }, "GET", "/flags/web/f",
       ""},
      {"GetFeatureFlag with env unset",
       [](APIClient& c, const Context& x) {
         // Options with nothing set must give the same target as no options at all, without even a
         // trailing question mark.
         GetFeatureFlagOpts o;
         c.FeatureFlagsApi.GetFeatureFlag(x, "web", "f", &o);
       },
       "GET", "/flags/web/f", ""},
      {"GetFeatureFlags sorts its query",
       [allFlagOpts](APIClient& c, const Context& x) { c.FeatureFlagsApi.GetFeatureFlags(x, "web", &allFlagOpts); },
       "GET", "/flags/web?archived=true&env=a+b&summary=false&tag=x%2Fy", ""},
      {"PostFeatureFlag with clone",
       [flag, clone](APIClient& c, const Context& x) { c.FeatureFlagsApi.PostFeatureFlag(x, "web", flag, &clone); },
       "POST", "/flags/web?clone=source-flag",
       "{\"name\":\"F\",\"key\":\"f\",\"variations\":[{\"value\":true},{\"value\":false}]}\n"},
      {"PatchFeatureFlag",
       [comment](APIClient& c, const Context& x) { c.FeatureFlagsApi.PatchFeatureFlag(x, "web", "f", comment); },
       "PATCH", "/flags/web/f",
       "{\"comment\":\"why \\u003cnow\\u003e\",\"patch\":[{\"op\":\"replace\",\"path\":\"/name\",\"value\":\"x\"}]}\n"},
      {"PatchFeatureFlag empty",
       [](APIClient& c, const Context& x) { c.FeatureFlagsApi.PatchFeatureFlag(x, "web", "f", PatchComment{}); },
       "PATCH", "/flags/web/f", "{}\n"},
      {"CopyFeatureFlag",
       [copy](APIClient& c, const Context& x) { c.FeatureFlagsApi.CopyFeatureFlag(x, "web", "f", copy); }, "POST",
       "/flags/web/f/copy",
       "{\"source\":{\"key\":\"test\",\"currentVersion\":3},\"target\":{\"key\":\"prod\"},\"includedActions\":["
       "\"updateOn\"]}\n"},
      {"DeleteFeatureFlag", [](APIClient& c, const Context& x) { c.FeatureFlagsApi.DeleteFeatureFlag(x, "web", "f"); },
       "DELETE", "/flags/web/f", ""},
      {"GetFeatureFlagStatus",
       [](APIClient& c, const Context& x) { c.FeatureFlagsApi.GetFeatureFlagStatus(x, "web", "p", "f"); }, "GET",
       "/flag-statuses/web/p/f", ""},
      {"GetFeatureFlagStatuses",
       [](APIClient& c, const Context& x) { c.FeatureFlagsApi.GetFeatureFlagStatuses(x, "web", "p"); }, "GET",
       "/flag-statuses/web/p", ""},
      {"GetFeatureFlagStatusAcrossEnvironments",
       [](APIClient& c, const Context& x) { c.FeatureFlagsApi.GetFeatureFlagStatusAcrossEnvironments(x, "web", "f"); },
       "GET", "/flag-status/web/f", ""},
      // user segments
      {"PostUserSegment",
       [seg](APIClient& c, const Context& x) { c.UserSegmentsApi.PostUserSegment(x, "web", "p", seg); }, "POST",
       "/segments/web/p", "{\"name\":\"S\",\"key\":\"s\",\"tags\":[\"t\"]}\n"},
      {"PatchUserSegment",
       [](APIClient& c, const Context& x) { c.UserSegmentsApi.PatchUserSegment(x, "web", "p", "s", namePatch()); },
       "PATCH", "/segments/web/p/s", patchBody},
      {"GetUserSegments with tag",
       [segTag](APIClient& c, const Context& x) { c.UserSegmentsApi.GetUserSegments(x, "web", "p", &segTag); }, "GET",
       "/segments/web/p?tag=beta", ""},
      // webhooks
      {"PostWebhook", [hook](APIClient& c, const Context& x) { c.WebhooksApi.PostWebhook(x, hook); }, "POST",
       "/webhooks", "{\"url\":\"https://x/h\",\"sign\":false,\"on\":true,\"name\":\"H\"}\n"},
      {"PatchWebhook", [](APIClient& c, const Context& x) { c.WebhooksApi.PatchWebhook(x, "id1", namePatch()); },
       "PATCH", "/webhooks/id1", patchBody},
      {"GetWebhook", [](APIClient& c, const Context& x) { c.WebhooksApi.GetWebhook(x, "id1"); }, "GET", "/webhooks/id1",
       ""},
      // custom roles
      {"PostCustomRole", [role](APIClient& c, const Context& x) { c.CustomRolesApi.PostCustomRole(x, role); }, "POST",
       "/roles",
       "{\"name\":\"R\",\"key\":\"r\",\"policy\":[{\"resources\":[\"proj/"
       "*\"],\"actions\":[\"*\"],\"effect\":\"allow\"}]}\n"},
      {"PatchCustomRole", [](APIClient& c, const Context& x) { c.CustomRolesApi.PatchCustomRole(x, "r", namePatch()); },
       "PATCH", "/roles/r", patchBody},
      {"GetCustomRoles", [](APIClient& c, const Context& x) { c.CustomRolesApi.GetCustomRoles(x); }, "GET", "/roles",
       ""},
      // team members
      {"PostMembers",
       [](APIClient& c, const Context& x) { c.TeamMembersApi.PostMembers(x, {MembersBody{.Email = "a@b.c"}}); }, "POST",
       "/members", "[{\"email\":\"a@b.c\"}]\n"},
      {"PatchMember", [](APIClient& c, const Context& x) { c.TeamMembersApi.PatchMember(x, "m1", namePatch()); },
       "PATCH", "/members/m1", patchBody},
      {"GetMembers", [](APIClient& c, const Context& x) { c.TeamMembersApi.GetMembers(x); }, "GET", "/members", ""},
      {"DeleteMember", [](APIClient& c, const Context& x) { c.TeamMembersApi.DeleteMember(x, "m1"); }, "DELETE",
       "/members/m1", ""},
      // destinations
      {"PostDestination",
       [dest](APIClient& c, const Context& x) { c.DataExportDestinationsApi.PostDestination(x, "web", "p", dest); },
       "POST", "/destinations/web/p",
       "{\"name\":\"D\",\"kind\":\"mparticle\",\"config\":{\"a\":\"x\",\"b\":1},\"on\":true}\n"},
      {"PatchDestination",
       [](APIClient& c, const Context& x) {
         c.DataExportDestinationsApi.PatchDestination(x, "web", "p", "d1", namePatch());
       },
       "PATCH", "/destinations/web/p/d1", patchBody},
      {"GetDestination",
       [](APIClient& c, const Context& x) { c.DataExportDestinationsApi.GetDestination(x, "web", "p", "d1"); }, "GET",
       "/destinations/web/p/d1", ""},
      // root
      {"GetRoot", [](APIClient& c, const Context& x) { c.RootApi.GetRoot(x); }, "GET", "/", ""},
      // audit log
      {"GetAuditLogEntries with options",
       [audit](APIClient& c, const Context& x) { c.AuditLogApi.GetAuditLogEntries(x, &audit); }, "GET",
       "/auditlog?after=5&before=1600000000000&limit=20&q=a%26b&spec=proj%2F%2A", ""},
      {"GetAuditLogEntries unset",
       [](APIClient& c, const Context& x) {
         // The same holds for numeric options: left unset, they must not turn up as limit=0 or
         // after=0.
         GetAuditLogEntriesOpts o;
         c.AuditLogApi.GetAuditLogEntries(x, &o);
       },
       "GET", "/auditlog", ""},
      {"GetAuditLogEntry", [](APIClient& c, const Context& x) { c.AuditLogApi.GetAuditLogEntry(x, "e1"); }, "GET",
       "/auditlog/e1", ""},
      // metrics
      {"GetUsage", [](APIClient& c, const Context& x) { c.CustomerMetricsApi.GetUsage(x); }, "GET", "/usage", ""},
      {"GetEvaluations", [](APIClient& c, const Context& x) { c.CustomerMetricsApi.GetEvaluations(x, "env1", "f"); },
       "GET", "/usage/evaluations/env1/f", ""},
      {"GetStreamBySDK", [](APIClient& c, const Context& x) { c.CustomerMetricsApi.GetStreamBySDK(x, "mobile"); },
       "GET", "/usage/streams/mobile/bysdkversion", ""},
      // users
      {"GetUsers with options", [users](APIClient& c, const Context& x) { c.UsersApi.GetUsers(x, "web", "p", &users); },
       "GET", "/users/web/p?h=h&limit=10&scrollId=s1", ""},
      {"GetSearchUsers",
       [search](APIClient& c, const Context& x) { c.UsersApi.GetSearchUsers(x, "web", "p", &search); }, "GET",
       "/user-search/web/p?offset=0&q=%C3%A9", ""},
      {"DeleteUser", [](APIClient& c, const Context& x) { c.UsersApi.DeleteUser(x, "web", "p", "u"); }, "DELETE",
       "/users/web/p/u", ""},
      // user settings
      {"PutFlagSetting false",
       [](APIClient& c, const Context& x) {
         // A false setting is left out, so the body is an empty object; the row below shows that
         // true is written.
         c.UserSettingsApi.PutFlagSetting(x, "web", "p", "u", "f", UserSettingsBody{});
       },
       "PUT", "/users/web/p/u/flags/f", "{}\n"},
      {"PutFlagSetting true",
       [](APIClient& c, const Context& x) {
         c.UserSettingsApi.PutFlagSetting(x, "web", "p", "u", "f", UserSettingsBody{true});
       },
       "PUT", "/users/web/p/u/flags/f", "{\"setting\":true}\n"},
      {"GetUserFlagSettings",
       [](APIClient& c, const Context& x) { c.UserSettingsApi.GetUserFlagSettings(x, "web", "p", "u"); }, "GET",
       "/users/web/p/u/flags", ""},
  };
}

// Runs each row against the same client and compares the raw request, with its escapes not
// decoded.
TEST(Operations, SendExactRequests) {
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  Context ctx = qvtest::tokenContext("api-123");
  for (const auto& c : wireCases()) {
    // Without this the count below would include the requests of earlier rows.
    server.clear();
    c.call(*client, ctx);
    auto reqs = server.requests();
    // Exactly one request, so a repeated or additional call fails the row. It is an ASSERT because
    // the next line reads the first element.
    ASSERT_EQ(reqs.size(), 1u) << c.name;
    const auto& r = reqs[0];
    EXPECT_EQ(r.method, c.method) << c.name;
    EXPECT_EQ(r.target, "/api/v2" + c.target) << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
    // Sent even by calls without a body, such as GET. Comparing the whole list of values also
    // catches a header that was sent twice.
    EXPECT_EQ(r.values("Content-Type"), std::vector<std::string>{"application/json"}) << c.name;
    EXPECT_EQ(r.values("Accept"), std::vector<std::string>{"application/json"}) << c.name;
    // The key stands alone, with no scheme word such as Bearer before it.
    EXPECT_EQ(r.values("Authorization"), std::vector<std::string>{"api-123"}) << c.name;
    EXPECT_EQ(r.values("QV-API-Version"), std::vector<std::string>{"20160426"}) << c.name;
    EXPECT_EQ(r.values("User-Agent"), std::vector<std::string>{"quorvel-terraform-provider/1.2.1"}) << c.name;
    if (!c.body.empty()) {
      // The length counts bytes, newline included: the body "{}" plus its newline gives 3. Rows
      // without a body skip this check.
      EXPECT_EQ(r.values("Content-Length"), std::vector<std::string>{std::to_string(c.body.size())}) << c.name;
    }
  }
}

TEST(Operations, EveryServiceHandleReachesItsClient) {
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  // The handles are members of the client, viewed here through their common base, which holds the
  // pointer back to it. A new service has to be added to this list by hand.
  const service* handles[] = {&client->AuditLogApi,        &client->CustomRolesApi,
                              &client->CustomerMetricsApi, &client->DataExportDestinationsApi,
                              &client->EnvironmentsApi,    &client->FeatureFlagsApi,
                              &client->ProjectsApi,        &client->RootApi,
                              &client->TeamMembersApi,     &client->UserSegmentsApi,
                              &client->UserSettingsApi,    &client->UsersApi,
                              &client->WebhooksApi};
  // Each handle must point at this very client object, since its calls go out through that
  // pointer.
  for (const service* h : handles) EXPECT_EQ(h->client, client.get());
  EXPECT_EQ(client->common.client, client.get());
}

// A context and the Authorization values it must lead to. An empty list means that the header is
// not sent at all.
struct AuthCase {
  const char* name;
  std::function<Context()> ctx;
  // The full list in the order sent: an API key and an access token are two values, not one
  // replacing the other.
  std::vector<std::string> want;
};

// A token source with a fixed token and a chosen outcome; the default, an empty error, means
// success.
class BearerSource : public TokenSource {
 public:
  explicit BearerSource(error e = {}) : err_(std::move(e)) {}
  error Token(OAuth2Token& out) const override {
    // The token is filled in even when an error is returned, so the failing case below shows that
    // the error decides and the token goes unused.
    out = {"oauth-xyz", ""};
    return err_;
  }

 private:
  error err_;
};

// Covers single credentials, combinations of them, values of the wrong type, a null context and a
// token source that fails.
TEST(Operations, AuthorizationFromContext) {
  auto bg = Context::Background();
  std::vector<AuthCase> cases = {
      {"api key and access token",
       [&] {
         return bg.WithValue(ContextAPIKey, APIKey{"k1", ""}).WithValue(ContextAccessToken, std::string("t2"));
       },
       {"k1", "Bearer t2"}},
      {"api key with prefix",
       [&] {
         // A prefix goes before the key with one space between them.
         return bg.WithValue(ContextAPIKey, APIKey{"k1", "Token"});
       },
       {"Token k1"}},
      {"access token only", [&] { return bg.WithValue(ContextAccessToken, std::string("t2")); }, {"Bearer t2"}},
      {"basic replaces the api key",
       [&] {
         // Basic auth takes the place of the key instead of joining it. The header is the Base64
         // of u:p:w, so a colon inside the password is kept.
         return bg.WithValue(ContextAPIKey, APIKey{"k1", ""}).WithValue(ContextBasicAuth, BasicAuth{"u", "p:w"});
       },
       {"Basic dTpwOnc="}},
      {"token source",
       [&] { return bg.WithValue(ContextOAuth2, std::shared_ptr<TokenSource>(std::make_shared<BearerSource>())); },
       {"Bearer oauth-xyz"}},
      {"values of other types are ignored",
       [&] { return bg.WithValue(ContextAPIKey, std::string("k1")).WithValue(ContextAccessToken, 5); },
       {}},
      {"empty context", [&] { return bg; }, {}},
  };
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  for (const auto& c : cases) {
    server.clear();
    client->ProjectsApi.GetProject(c.ctx(), "p");
    ASSERT_EQ(server.requests().size(), 1u) << c.name;
    EXPECT_EQ(server.requests()[0].values("Authorization"), c.want) << c.name;
  }
  server.clear();
  // A null context is accepted and means no credentials; the request itself still goes out.
  client->ProjectsApi.GetProject(nullptr, "p");
  EXPECT_TRUE(server.requests().at(0).values("Authorization").empty());

  // Stored as a pointer to the base type, as in the table, because a context value of an
  // unexpected type is ignored and the error would then never come up.
  auto failing = bg.WithValue(
      ContextOAuth2, std::shared_ptr<TokenSource>(std::make_shared<BearerSource>(error::New("token expired"))));
  server.clear();
  auto [p, resp, err] = client->ProjectsApi.GetProject(failing, "p");
  EXPECT_EQ(err.Error(), "token expired");
  // There is no response to return, because the call ends before anything is sent, as the empty
  // record below confirms.
  EXPECT_EQ(resp, nullptr);
  EXPECT_TRUE(server.requests().empty());
}

// Changes the configuration after the client was built, which shows that the settings are read at
// the time of a call.
TEST(Operations, HeadersFromConfiguration) {
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  // A default header is added after the operation's own value and does not replace it, so both
  // arrive.
  client->cfg->AddDefaultHeader("Accept", "text/plain");
  // This changes only the Host header; the connection still goes to the recording server.
  client->cfg->Host = "service.example";
  // An empty user agent leaves the header out instead of sending it blank.
  client->cfg->UserAgent = "";
  client->ProjectsApi.GetProject(nullptr, "p");
  auto r = server.requests().at(0);
  EXPECT_EQ(r.values("Accept"), (std::vector<std::string>{"application/json", "text/plain"}));
  EXPECT_EQ(r.values("Host"), std::vector<std::string>{"service.example"});
  EXPECT_TRUE(r.values("User-Agent").empty());
  EXPECT_EQ(ContextAPIKey.String(), "auth apikey");

  // The base path is used as given and the operation's path is appended to it, so a trailing slash
  // is kept and the root call's own slash makes two.
  client->ChangeBasePath(server.baseURL() + "/api/v2/");
  server.clear();
  client->RootApi.GetRoot(nullptr);
  EXPECT_EQ(server.requests().at(0).target, "/api/v2//");
}

}  // namespace
}  // namespace qvapi
