/*
 * Queues canned HTTP replies on a recording server and checks the three things an API call hands
 * back: the decoded value, the response and the error. An error status gives a response and, as a
 * rule, a GenericSwaggerError that holds the body. A success whose body does not decode, or names
 * another object, gives a response, an empty value and an error. A failed or cancelled exchange
 * gives no response at all. A reply has to be queued before the call that is to receive it.
 */
#include <gtest/gtest.h>

#include "tests/support/recording_client.h"

namespace qvapi {
namespace {

using qvtest::CannedReply;
using qvtest::RecordingServer;

// The media type decides how a success body is decoded: its letter case and a charset parameter do
// not matter, XML is understood as well as JSON, and a 204 needs neither type nor body.
TEST(Replies, StatusAndContentTypeHandling) {
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  const std::string projectJson = R"({"key":"web","name":"Web"})";
  struct Case {
    const char* name;
    CannedReply reply;
    std::string wantKey;
    int wantStatus;
    std::string wantError;  // empty: none
  } cases[] = {
      {"200 json", {200, projectJson, "application/json"}, "web", 200, ""},
      {"200 json with charset", {200, projectJson, "application/json; charset=utf-8"}, "web", 200, ""},
      {"200 media type in other letter case", {200, projectJson, "Application/JSON"}, "web", 200, ""},
      {"200 xml", {200, "<Project><Key>web</Key></Project>", "application/xml"}, "web", 200, ""},
      {"204 empty", {204, "", ""}, "", 204, ""},
      {"404", {404, R"({"message":"no"})", "application/json"}, "", 404, "404 Not Found"},
      {"409", {409, "", "text/plain"}, "", 409, "409 Conflict"},
  };
  for (const auto& c : cases) {
    server.enqueue(c.reply);
    auto [p, resp, err] = client->ProjectsApi.GetProject(nullptr, "web");
    ASSERT_TRUE(resp) << c.name;
    EXPECT_EQ(resp->StatusCode, c.wantStatus) << c.name;
    EXPECT_EQ(p.Key, c.wantKey) << c.name;
    EXPECT_EQ(err.Error(), c.wantError) << c.name;
    // Only the 404 and 409 cases get here. The 404 has a JSON body and still no model, because
    // GetProject attaches none for that status; the body is kept raw.
    if (c.wantStatus >= 300) {
      const auto* g = err.As<GenericSwaggerError>();
      ASSERT_NE(g, nullptr) << c.name;
      EXPECT_EQ(g->Body(), c.reply.body) << c.name;
      EXPECT_FALSE(g->Model().has_value()) << c.name;
    }
  }
}

// A success status whose body is not the object must not pass for an empty object: that empty
// record would reach the state and drive later requests.
TEST(Replies, SuccessWhoseBodyDoesNotDecodeIsAnError) {
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  const std::string longPage = "<html><body>" + std::string(200, 'x') + "</body></html>";
  struct Case {
    const char* name;
    CannedReply reply;
    std::string wantError;  // exact, or the start of it when it ends in '*'
  } cases[] = {
      {"maintenance page",
       {200, "<html>maintenance</html>", "text/html"},
       R"(200 OK reply does not decode (undefined response type): "<html>maintenance</html>")"},
      {"json under text/plain",
       {200, R"({"key":"web"})", "text/plain"},
       R"(200 OK reply does not decode (undefined response type): "{\"key\":\"****\"}")"},
      {"empty json", {200, "", "application/json"}, "200 OK reply does not decode (*"},
      {"truncated json", {200, R"({"key":"web","na)", "application/json"}, "200 OK reply does not decode (*"},
      {"wrong type of a field",
       {201, R"({"key":"web","name":7})", "application/json"},
       "201 Created reply does not decode (*"},
      {"long page cut short",
       {200, longPage, "text/html"},
       "200 OK reply does not decode (undefined response type): \"<html><body>xxx*"},
  };
  for (const auto& c : cases) {
    server.enqueue(c.reply);
    auto [p, resp, err] = client->ProjectsApi.GetProject(nullptr, "web");
    ASSERT_TRUE(resp) << c.name;
    EXPECT_EQ(resp->StatusCode, c.reply.status) << c.name;
    EXPECT_EQ(p.Key, "") << c.name;  // nothing half-decoded is handed on
    ASSERT_TRUE(err) << c.name;
    // The status was a success, so code that looks for a GenericSwaggerError to handle an error
    // status must find none.
    EXPECT_EQ(err.As<GenericSwaggerError>(), nullptr) << c.name;
    // back() needs a non-empty string, which each case provides. For a pattern the star is
    // dropped, and rfind from position 0 can match only at the start: it returns 0 for a match and
    // npos otherwise.
    if (c.wantError.back() == '*')
      EXPECT_EQ(err.Error().rfind(c.wantError.substr(0, c.wantError.size() - 1), 0), 0u) << err.Error();
    else
      EXPECT_EQ(err.Error(), c.wantError) << c.name;
    EXPECT_LT(err.Error().size(), 400u) << c.name;
  }
  server.enqueue({200, longPage, "text/html"});
  auto cut = client->ProjectsApi.GetProject(nullptr, "web");
  // The page has 12 characters of opening tags, 200 of filler and 14 of closing tags, 226 in all.
  // An x as the last character kept, before the closing quote and the dots, means that the cut
  // fell within the filler.
  EXPECT_EQ(cut.err.Error().substr(cut.err.Error().size() - 5), "x\"...") << cut.err.Error();

  // Values of a JSON body may be credentials: the excerpt keeps member names only.
  server.enqueue(
      {200,
       R"({"key":"prod","apiKey":"sdk-secret-1234","mobileKey":"mob-secret-99","tags":["a\"b"],"defaultTtl":5,"na)",
       "application/json"});
  auto env = client->EnvironmentsApi.GetEnvironment(nullptr, "p", "prod");
  // String values become ****, also inside an array, while the number 5 stays. The tag contains an
  // escaped quote: masking that stopped there would leave the rest of the value in the text.
  EXPECT_NE(env.err.Error().find(
                R"({\"key\":\"****\",\"apiKey\":\"****\",\"mobileKey\":\"****\",\"tags\":[\"****\"],\"defaultTtl\":5)"),
            std::string::npos)
      << env.err.Error();
  EXPECT_EQ(env.err.Error().find("secret"), std::string::npos) << env.err.Error();
  server.enqueue({200, R"({"key":"prod","apiKey":"sdk-secret-12)", "application/json"});  // cut inside the value
  env = client->EnvironmentsApi.GetEnvironment(nullptr, "p", "prod");
  // The parser's reason is kept, so the user learns why decoding failed, but neither its exception
  // id nor the text it had read, which here is the start of the key.
  EXPECT_NE(env.err.Error().find("missing closing quote"), std::string::npos) << env.err.Error();
  EXPECT_EQ(env.err.Error().find("secret"), std::string::npos) << env.err.Error();
  EXPECT_EQ(env.err.Error().find("json.exception"), std::string::npos) << env.err.Error();
}

// A read whose reply names another object, or none (a proxy's `200 {}`), is an error like an
// undecodable body: an empty record taken for the object would plan its replacement.
TEST(Replies, ReadWhoseReplyIsNotTheObjectAskedForIsAnError) {
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  struct Case {
    const char* name;
    std::string body;
    std::string wantError;
  } cases[] = {
      {"empty object", "{}",
       R"(200 OK reply is not the object asked for (it names no key; "web" was asked for): "{}")"},
      {"null", "null", R"(200 OK reply is not the object asked for (it names no key; "web" was asked for): "null")"},
      {"another key", R"({"key":"api","name":"API"})",
       R"(200 OK reply is not the object asked for (it names key "api", not "web"): "{\"key\":\"****\",\"name\":\"****\"}")"},
      {"no key", R"({"name":"Web"})",
       R"(200 OK reply is not the object asked for (it names no key; "web" was asked for): "{\"name\":\"****\"}")"},
  };
  for (const auto& c : cases) {
    server.enqueue({200, c.body, "application/json"});
    auto [p, resp, err] = client->ProjectsApi.GetProject(nullptr, "web");
    ASSERT_TRUE(resp) << c.name;
    // The reply for another key decodes without trouble to key "api" and name "API", so the value
    // has to be emptied after decoding, not just left unfilled.
    EXPECT_EQ(p.Key, "") << c.name;
    EXPECT_EQ(p.Name, "") << c.name;
    EXPECT_EQ(err.Error(), c.wantError) << c.name;
  }
  // Objects named by their `_id`, under several path parameters: the last one names the object.
  server.enqueue({200, R"({"_id":"d2","name":"x"})", "application/json"});
  // Of the path parameters p, e and d1 only d1 is compared with the reply's _id, so d2 is refused.
  auto dest = client->DataExportDestinationsApi.GetDestination(nullptr, "p", "e", "d1");
  EXPECT_EQ(dest.err.Error().find(R"(200 OK reply is not the object asked for (it names _id "d2", not "d1"))"), 0u)
      << dest.err.Error();
  server.enqueue({200, R"({"_id":"d1","name":"x"})", "application/json"});
  // The same call with the matching _id passes, which shows that the comparison does not refuse
  // every reply.
  EXPECT_FALSE(client->DataExportDestinationsApi.GetDestination(nullptr, "p", "e", "d1").err);
}

// An empty path parameter would turn ".../environments/e" into ".../environments/", another
// resource: nothing is sent.
TEST(Replies, EmptyPathSegmentIsNeverSent) {
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  // The error names the route and the parameter, and there is no response, since no exchange took
  // place.
  auto [resp, err] = client->EnvironmentsApi.DeleteEnvironment(nullptr, "p", "");
  EXPECT_EQ(resp, nullptr);
  EXPECT_EQ(err.Error(),
            "DELETE /projects/{projectKey}/environments/{environmentKey} not sent: its path parameter "
            "environmentKey is empty, which would leave an empty path segment");
  // An empty parameter in the middle of the path is refused just like one at its end.
  auto dest = client->DataExportDestinationsApi.DeleteDestination(nullptr, "p", "", "d1");
  EXPECT_NE(dest.err.Error().find("environmentKey is empty"), std::string::npos) << dest.err.Error();
  EXPECT_TRUE(server.requests().empty());
}

// Whether an error carries a decoded model, and of which type, depends on the method called and on
// the status. The same 404 body becomes an EvaluationUsageError for GetEvaluations, a
// StreamUsageError for GetStream and no model for GetEvents or DeleteProject.
TEST(Replies, DeclaredErrorModels) {
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  const CannedReply forbidden{403, R"({"message":"over quota"})", "application/json"};
  const CannedReply forbiddenText{403, R"({"message":"over quota"})", "text/plain"};
  const CannedReply missing{404, R"({"code":"not_found","message":"gone"})", "application/json"};
  auto usageModel = [](const error& e) {
    const auto* g = e.As<GenericSwaggerError>();
    const auto* m = g ? g->ModelAs<UsageError>() : nullptr;
    return m ? m->Message : std::string("<none>");
  };

  server.enqueue(forbidden);
  auto usage = client->CustomerMetricsApi.GetUsage(nullptr);
  EXPECT_EQ(usage.err.Error(), "403 Forbidden");
  EXPECT_EQ(usageModel(usage.err), "over quota");

  // Same status and body, but as text/plain the model cannot be decoded. The decoding failure then
  // takes the place of the status in the error text, and the status has to be read from the
  // response.
  server.enqueue(forbiddenText);
  usage = client->CustomerMetricsApi.GetUsage(nullptr);
  EXPECT_EQ(usage.err.Error(), "undefined response type");
  EXPECT_EQ(usageModel(usage.err), "<none>");
  EXPECT_EQ(usage.resp->Status, "403 Forbidden");

  server.enqueue(forbidden);
  auto across = client->FeatureFlagsApi.GetFeatureFlagStatusAcrossEnvironments(nullptr, "p", "f");
  EXPECT_EQ(usageModel(across.err), "over quota");
  // This method has a model for 403 but none for 404, so the JSON body stays undecoded.
  server.enqueue(missing);
  across = client->FeatureFlagsApi.GetFeatureFlagStatusAcrossEnvironments(nullptr, "p", "f");
  EXPECT_EQ(across.err.Error(), "404 Not Found");
  EXPECT_FALSE(across.err.As<GenericSwaggerError>()->Model().has_value());

  server.enqueue(missing);
  auto evals = client->CustomerMetricsApi.GetEvaluations(nullptr, "e", "f");
  const auto* em = evals.err.As<GenericSwaggerError>()->ModelAs<EvaluationUsageError>();
  ASSERT_NE(em, nullptr);
  EXPECT_EQ(em->Code, "not_found");

  server.enqueue(missing);
  auto stream = client->CustomerMetricsApi.GetStream(nullptr, "mobile");
  const auto* sm = stream.err.As<GenericSwaggerError>()->ModelAs<StreamUsageError>();
  ASSERT_NE(sm, nullptr);
  EXPECT_EQ(sm->Message, "gone");

  server.enqueue(missing);
  auto events = client->CustomerMetricsApi.GetEvents(nullptr);
  EXPECT_EQ(events.err.Error(), "404 Not Found");
  EXPECT_FALSE(events.err.As<GenericSwaggerError>()->Model().has_value());

  server.enqueue(missing);
  auto [resp, err] = client->ProjectsApi.DeleteProject(nullptr, "nope");
  EXPECT_EQ(resp->StatusCode, 404);
  EXPECT_EQ(err.Error(), "404 Not Found");
  EXPECT_FALSE(err.As<GenericSwaggerError>()->Model().has_value());
}

TEST(Replies, TransportFailureGivesNoResponse) {
  int port;
  {
    // The server is destroyed at the end of this block, which leaves a port number on which it no
    // longer listens.
    RecordingServer gone;
    port = std::stoi(gone.baseURL().substr(gone.baseURL().rfind(':') + 1));
  }
  auto cfg = NewConfiguration();
  cfg->BasePath = "http://127.0.0.1:" + std::to_string(port) + "/api/v2";
  auto client = NewAPIClient(cfg);
  // A PATCH, because a GET would be tried again after a failed connection, with a pause before
  // each new try.
  auto [p, resp, err] = client->ProjectsApi.PatchProject(nullptr, "p", std::vector<PatchOperation>{});
  EXPECT_EQ(resp, nullptr);
  EXPECT_TRUE(err);
  EXPECT_EQ(err.As<GenericSwaggerError>(), nullptr);
}

TEST(Replies, CancelledContextAbortsTheExchange) {
  RecordingServer server;
  auto client = qvtest::clientFor(server);
  auto [ctx, cancel] = qvtest::tokenContext("k").WithCancel();
  // Cancelled before the call, so the outcome does not depend on timing.
  cancel();
  auto [p, resp, err] = client->ProjectsApi.GetProject(ctx, "p");
  EXPECT_EQ(resp, nullptr);
  EXPECT_NE(err.Error().find("context canceled"), std::string::npos) << err.Error();
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace qvapi
