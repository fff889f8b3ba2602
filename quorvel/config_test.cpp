/*
 * Covers three parts of the session's set-up: which service addresses are accepted, which request
 * rates are valid, and what a stop does to a session in use. The first two tests walk tables in
 * which a null pointer tells acceptance from refusal, so a new rule needs a new row and no new
 * code. The last one builds a client, stops it through the same meta a lifecycle function would
 * get, and then tries a request on it.
 */
#include "quorvel/config.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ApiHost, TrimsTrailingSlashesAndRefusesAnythingButSchemeHostAndPort) {
  struct Case {
    const char* in;
    const char* host;   // when accepted
    const char* error;  // a part of the error text, when refused
  };
  const std::vector<Case> cases = {
      {"", "", nullptr},
      {"https://app.quorvel.com", "https://app.quorvel.com", nullptr},
      {"https://app.quorvel.com///", "https://app.quorvel.com", nullptr},
      {"HTTP://127.0.0.1:8080/", "HTTP://127.0.0.1:8080", nullptr},
      {"http://[::1]:9", "http://[::1]:9", nullptr},
      {"app.quorvel.com", nullptr, "must be an http:// or https:// URL of the Quorvel host"},
      {"ftp://app.quorvel.com", nullptr, "must be an http:// or https:// URL"},
      {"https:///", nullptr, "must be an http:// or https:// URL"},
      {"https://h/api", nullptr, "without a path, query or fragment; got \"https://h/api\""},
      {"https://h?x=1", nullptr, "without a path, query or fragment"},
      {"https://h#top", nullptr, "without a path, query or fragment"},
      {"https://user:secret@h", nullptr, "must not hold credentials"},
      {"https://h/a@b", nullptr, "without a path"},
      {"http://127.0.0.1:65535", "http://127.0.0.1:65535", nullptr},
      {"http://[fe80::1]", "http://[fe80::1]", nullptr},
      {"http://my_host.internal:1", "http://my_host.internal:1", nullptr},
      {"http://127.0.0.1:99999", nullptr, "must name a port from 1 to 65535; got the port \"99999\""},
      {"http://127.0.0.1:0", nullptr, "must name a port from 1 to 65535"},
      {"http://h:8o80", nullptr, "must name a port from 1 to 65535"},
      {"http://h:", nullptr, "must name a port after the ':'"},
      {"http://exa%2Dmple.com", nullptr, "must name a host of letters, digits"},
      {"http://exa mple.com", nullptr, "(no escapes or blanks); got \"exa mple.com\""},
      {"http://[::1", nullptr, "an IPv6 address in brackets"},
      {"http://[fe80::1%25eth0]:80", nullptr, "an IPv6 address in brackets"},
      {"http://[::1]x", nullptr, "must name a host and an optional port"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.in);
    auto [host, err] = checkApiHost(tc.in);
    if (tc.host) {
      // The streamed text is evaluated only when the expectation fails, so `*err` is read only
      // when there is an error.
      EXPECT_FALSE(err) << *err;
      EXPECT_EQ(host, tc.host);
    } else {
      // ASSERT ends the whole test here, because the lines below dereference the error.
      ASSERT_TRUE(err);
      EXPECT_NE(err->find(tc.error), std::string::npos) << *err;
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test: each refusal has to open with the attribute's name.
      EXPECT_EQ(err->rfind("\"api_host\" must", 0), 0u) << *err;
      EXPECT_EQ(err->find("secret"), std::string::npos) << "credentials are never echoed";
    }
  }
}

TEST(Session, RequestsPerSecondIsAboveZeroAndAtMostTenThousand) {
  struct Case {
    plugin::Value value;
    const char* error;  // null: accepted
  };
  // The rows sit on both sides of each bound: 0 is refused and 0.5 accepted, 10000 accepted and
  // 10000.5 refused. Integers and floating numbers are both tried, and the message must print the
  // number as it was given.
  const std::vector<Case> cases = {
      {plugin::Value(), nullptr},
      {plugin::Value::floating(0.5), nullptr},
      {plugin::Value::integer(10000), nullptr},
      {plugin::Value::integer(0),
       "expected requests_per_second to be above 0 and at most 10000 requests per second, got 0"},
      {plugin::Value::floating(-2.5),
       "expected requests_per_second to be above 0 and at most 10000 requests per second, got -2.5"},
      {plugin::Value::floating(10000.5),
       "expected requests_per_second to be above 0 and at most 10000 requests per second, got 10000.5"},
  };
  for (const auto& tc : cases) {
    auto result = validateRequestsPerSecond(tc.value, "requests_per_second");
    EXPECT_TRUE(result.warnings.empty());
    if (!tc.error) {
      EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    } else {
      // Exactly one error is expected, and the ASSERT keeps `front()` from being called on an
      // empty list.
      ASSERT_EQ(result.errors.size(), 1u);
      EXPECT_EQ(result.errors.front(), tc.error);
    }
  }
}

TEST(Session, StopCancelsTheSessionContext) {
  providerStop(plugin::Meta{});  // before configure: nothing to cancel
  for (bool oauth : {false, true}) {
    auto [client, err] = newClient("secret", "http://127.0.0.1:9", oauth);
    ASSERT_FALSE(err);
    plugin::Meta meta{std::shared_ptr<const Client>(client)};
    const Client& c = clientOf(meta);
    // Without this check a context that was cancelled from the start would pass the rest of the
    // test.
    EXPECT_FALSE(c.ctx.Cancelled());
    providerStop(meta);
    EXPECT_TRUE(c.ctx.Cancelled());
    // No server has to listen on this port: the expected error is the cancellation, not a failed
    // connection.
    auto [p, resp, getErr] = c.qv->ProjectsApi.GetProject(c.ctx, "web");
    EXPECT_EQ(resp, nullptr);
    EXPECT_EQ(getErr.Error(), "GET http://127.0.0.1:9/api/v2/projects/web: context canceled");
  }
}

}  // namespace
}  // namespace quorvel
