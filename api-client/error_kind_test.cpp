// The kind an error gets where it is made: the reply's status, the transport's own failures, the
// client's checks before sending.
#include <gtest/gtest.h>

#include "tests/support/recording_client.h"

namespace {

using qvapi::ErrorKind;
using qvtest::RecordingServer;

TEST(ErrorKind, FromTheReplyOrTheSituation) {
  struct Case {
    const char* name;
    int status;  // the service's reply; 0: no service listening; -1: refused before sending
    ErrorKind want;
  } cases[] = {
      {"404", 404, ErrorKind::NotFound},
      {"409", 409, ErrorKind::Conflict},
      {"400", 400, ErrorKind::Refused},
      {"403", 403, ErrorKind::Refused},
      {"500", 500, ErrorKind::Refused},
      {"301 without a Location", 301, ErrorKind::Refused},
      {"connection refused", 0, ErrorKind::Transport},
      {"empty path parameter", -1, ErrorKind::InvalidInput},
  };
  int closedPort;
  {
    RecordingServer gone;
    closedPort = std::stoi(gone.baseURL().substr(gone.baseURL().rfind(':') + 1));
  }
  for (const auto& c : cases) {
    RecordingServer server;
    server.enqueue({c.status > 0 ? c.status : 200, R"({"message":"no"})"});
    auto client = qvtest::clientFor(server);
    if (c.status == 0) client->ChangeBasePath("http://127.0.0.1:" + std::to_string(closedPort) + "/api/v2");
    // A PATCH is never repeated by the transport, so each case sees its first outcome.
    auto [flag, resp, err] =
        client->FeatureFlagsApi.PatchFeatureFlag(nullptr, "p", c.status == -1 ? "" : "f", qvapi::PatchComment{});
    ASSERT_TRUE(err) << c.name;
    EXPECT_EQ(err.kind(), c.want) << c.name << ": " << err.Error();
    EXPECT_EQ(server.requests().size(), c.status > 0 ? 1u : 0u) << c.name;
  }
}

// A transport that hands back what a test gives it, as the real one does after a failure.
class GivenHTTP : public qvapi::HTTPClient {
 public:
  GivenHTTP(int status, std::string text) : status_(status), text_(std::move(text)) {}
  std::pair<std::shared_ptr<qvapi::Response>, qvapi::error> Do(const qvapi::Request&) override {
    if (status_ == 0) return {nullptr, qvapi::error::New(text_)};
    auto resp = std::make_shared<qvapi::Response>();
    resp->StatusCode = status_;
    resp->Status = std::to_string(status_);
    return {resp, qvapi::error::New(text_)};
  }

 private:
  int status_;
  std::string text_;
};

// The transport's errors carry no kind of their own: a reply it still read the status of tells
// it (a 404 whose body broke off still means gone), otherwise nothing usable came back.
TEST(ErrorKind, TransportFailuresByWhatCameBack) {
  struct Case {
    int status;
    ErrorKind want;
  } cases[] = {
      {0, ErrorKind::Transport},    // no reply at all
      {200, ErrorKind::Transport},  // a 200 whose body broke off
      {404, ErrorKind::NotFound},   // a 404 whose body broke off
      {409, ErrorKind::Conflict},   // likewise a 409
      {302, ErrorKind::Refused},    // a redirect the transport refused to follow
  };
  for (const auto& c : cases) {
    auto cfg = qvapi::NewConfiguration();
    cfg->BasePath = "http://service.test/api/v2";
    cfg->HTTPClient = std::make_shared<GivenHTTP>(c.status, "cut short");
    auto client = qvapi::NewAPIClient(cfg);
    auto got = client->ProjectsApi.GetProject(nullptr, "p");
    EXPECT_EQ(got.err.Error(), "cut short") << c.status;
    EXPECT_EQ(got.err.kind(), c.want) << c.status;
  }
}

TEST(ErrorKind, PlainErrorsAndSuccess) {
  EXPECT_EQ(qvapi::error().kind(), ErrorKind::Other);
  EXPECT_EQ(qvapi::error::New("x").kind(), ErrorKind::Other);
  const qvapi::error marked = qvapi::error::New("x").withKind(ErrorKind::Transport);
  EXPECT_EQ(marked.kind(), ErrorKind::Transport);
  EXPECT_EQ(marked.Error(), "x");
  EXPECT_EQ(qvapi::error().withKind(ErrorKind::Transport).kind(), ErrorKind::Other);  // success has no kind
  EXPECT_EQ(qvapi::kindOfStatus(200), ErrorKind::Other);
  EXPECT_EQ(qvapi::kindOfStatus(300), ErrorKind::Refused);
}

}  // namespace
