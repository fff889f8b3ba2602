/*
 * Turns the provider's settings into an API client, checking them on the way. providerConfigure
 * validates the host, picks a token and passes both to newClient with the transport limits, then
 * wraps the client in a plugin::Meta as a pointer to const. clientOf takes it out again, and
 * providerStop uses that to cancel the context the client was built with. Bad settings come back
 * as error values next to an empty result.
 */
#include "quorvel/config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "api-client/logger.h"
#include "plugin/framework/diagnostics.h"

namespace quorvel {
namespace {

// The parameter is unsigned because std::isalnum is undefined for the negative values a plain char
// can have.
bool hostNameChar(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; }

// A host name or IPv4 address (letters, digits, '-', '.', '_'), or an IPv6 address in brackets,
// then an optional port from 1 to 65535. Anything else (a '%' escape, a blank) would only fail
// at the first request.
plugin::Error checkHostAndPort(const std::string& authority) {
  // The caller has already refused an empty authority and anything with a path, query or fragment.
  // Both views point into the argument and are used only within this call.
  std::string_view host = authority, port;
  // Skipping the allowed characters from index 1 must end exactly at the bracket. For "[::1]:8080"
  // both positions are 4; for "[fe80::1%eth0]" the scan stops at the '%', so the text is refused.
  // A bracket at index 1 means an empty address.
  if (authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos || close == 1 || authority.find_first_not_of("0123456789abcdefABCDEF:.", 1) != close)
      return "must name a host: an IPv6 address in brackets holds only hexadecimal digits, ':' and '.'; got " +
             plugin::quote(authority);
    host = std::string_view(authority).substr(0, close + 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return "must name a host and an optional port; got " + plugin::quote(authority);
      port = std::string_view(authority).substr(close + 2);
    }
  } else if (const size_t colon = authority.find(':'); colon != std::string::npos) {
    // Splitting at the first ':' also rejects an IPv6 address without brackets: "::1" leaves an
    // empty host, and "a:1:2" leaves the port "1:2", which is not all digits.
    host = std::string_view(authority).substr(0, colon);
    port = std::string_view(authority).substr(colon + 1);
    // Further down an empty port means that none was given, so a trailing ':' has to be caught
    // here.
    if (port.empty()) return "must name a port after the ':'; got " + plugin::quote(authority);
  }
  if (host.empty() || (host[0] != '[' && !std::all_of(host.begin(), host.end(), hostNameChar)))
    return "must name a host of letters, digits, '-', '.' and '_' (no escapes or blanks); got " +
           plugin::quote(std::string(host));
  if (!port.empty()) {
    // At most five digits keeps std::stoi from overflowing. Any other text counts as 0 and so
    // fails the same range check as 0 or 70000.
    const bool digits =
        port.size() <= 5 && std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
    const int number = digits ? std::stoi(std::string(port)) : 0;
    if (number < 1 || number > 65535)
      return "must name a port from 1 to 65535; got the port " + plugin::quote(std::string(port));
  }
  return std::nullopt;
}

}  // namespace

std::pair<std::string, plugin::Error> checkApiHost(std::string host) {
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.empty()) return {host, std::nullopt};
  std::string lower = host;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
  // The offset is the length of the scheme prefix, and 0 means that neither was found.
  size_t start = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  const std::string authority = host.substr(start);
  // Credentials would end up in every request and error text: refuse without echoing them.
  if (start && authority.substr(0, authority.find_first_of("/?#")).find('@') != std::string::npos)
    return {"", plugin::quote("api_host") + " must not hold credentials: set access_token or oauth_token instead"};
  if (!start || authority.empty())
    return {"", plugin::quote("api_host") + " must be an http:// or https:// URL of the Quorvel host, e.g. " +
                    kPublicHost + "; got " + plugin::quote(host)};
  // The REST paths are appended to the host: anything after it would change every request.
  if (authority.find_first_of("/?#") != std::string::npos)
    return {"", plugin::quote("api_host") + " must name only the scheme, host and port, without a path, query or " +
                    "fragment; got " + plugin::quote(host)};
  // checkHostAndPort leaves the setting's name out of its messages, so it is added here.
  if (plugin::Error e = checkHostAndPort(authority)) return {"", plugin::quote("api_host") + " " + *e};
  return {host, std::nullopt};
}

TransportSettings transportSettings(const plugin::ResourceData& d) {
  // Left out reads as 0, which validation refuses when configured.
  auto seconds = [&](const char* name, int fallback) {
    const int64_t v = d.getInt(name);
    return std::chrono::seconds(v > 0 ? v : fallback);
  };
  TransportSettings t;
  t.policy.MaxTotalWait = seconds("max_retry_wait_seconds", kDefaultMaxRetryWaitSeconds);
  t.policy.WaitSetting = "max_retry_wait_seconds";
  t.timeouts.Deadline = seconds("request_timeout_seconds", kDefaultRequestTimeoutSeconds);
  t.requestsPerSecond = d.getFloat("requests_per_second");
  return t;
}

// The host is checked before the tokens, so a bad host is reported even if no token is set. When
// both tokens are set, the OAuth token wins.
std::pair<plugin::Meta, plugin::Error> providerConfigure(plugin::ResourceData& d) {
  auto [apiHost, hostErr] = checkApiHost(d.getString("api_host"));
  if (hostErr) return {plugin::Meta{}, hostErr};
  std::string accessToken = d.getString("access_token");
  std::string oauthToken = d.getString("oauth_token");
  const TransportSettings transport = transportSettings(d);
  std::pair<std::shared_ptr<Client>, plugin::Error> built;
  if (!oauthToken.empty())
    built = newClient(oauthToken, apiHost, true, transport);
  else if (!accessToken.empty())
    built = newClient(accessToken, apiHost, false, transport);
  else
    return {plugin::Meta{}, "either an " + plugin::quote("access_token") + " or " + plugin::quote("oauth_token") +
                                " must be specified (or the environment variable QUORVEL_ACCESS_TOKEN or "
                                "QUORVEL_OAUTH_TOKEN)."};
  if (built.second) return {plugin::Meta{}, built.second};
  // This has to happen before the next line, after which the client is reachable only through a
  // pointer to const.
  built.first->omitProjectEnvironments = d.getBool("omit_project_environments");
  return {plugin::Meta{std::shared_ptr<const Client>(built.first)}, std::nullopt};
}

std::pair<std::shared_ptr<Client>, plugin::Error> newClient(const std::string& token, const std::string& apiHost,
                                                            bool oauth, const TransportSettings& transport) {
  if (token.empty()) return {nullptr, "token cannot be empty"};
  auto cfg = std::make_shared<qvapi::Configuration>();
  // The path is appended directly, so apiHost must have no trailing slash, as checkApiHost
  // ensures.
  cfg->BasePath = (apiHost.empty() ? std::string(kPublicHost) : apiHost) + "/api/v2";
  cfg->AddDefaultHeader("QV-API-Version", "20160426");
  cfg->UserAgent = std::string("quorvel-terraform-provider/") + kVersion;
  // One transport per session, built once: its requests share the pause after a 429 and the pacing.
  cfg->HTTPClient =
      std::make_shared<qvapi::HTTPClient>(transport.policy, transport.timeouts, transport.requestsPerSecond);

  // Cancellable, so that the host's Stop ends what is in flight instead of waiting it out.
  auto [base, cancel] = qvapi::Context::Background().WithCancel();
  // Both variants derive from base, so cancelling reaches either. The OAuth one replaces the first
  // instead of extending it, and so carries no API key.
  qvapi::Context ctx = base.WithValue(qvapi::ContextAPIKey, qvapi::APIKey{token, ""});
  if (oauth) ctx = base.WithValue(qvapi::ContextAccessToken, token);

  auto client = std::make_shared<Client>();
  // The token is stored here for OAuth as well, and apiHost stays empty when the public host is
  // used.
  client->apiKey = token;
  client->apiHost = apiHost;
  client->qv = qvapi::NewAPIClient(cfg);
  client->ctx = std::move(ctx);
  client->cancel = std::move(cancel);
  return {client, std::nullopt};
}

// Null and unknown values pass. The test is written as the accepted range, so 0 is refused, 10000
// is accepted, and NaN, which fails both comparisons, is refused too.
plugin::ValidateResult validateRequestsPerSecond(const plugin::Value& value, const std::string& path) {
  if (value.isNull() || !value.isKnown()) return {};
  const double rps = value.asDouble();
  if (rps > 0 && rps <= 10000) return {};
  char shown[32];
  std::snprintf(shown, sizeof shown, "%g", rps);
  return {{}, {"expected " + path + " to be above 0 and at most 10000 requests per second, got " + shown}};
}

// A stop can come before the provider was configured; there is no client to cancel then.
void providerStop(const plugin::Meta& meta) {
  if (!meta.has_value()) return;
  const Client& c = clientOf(meta);
  qvapi::logLine("[DEBUG] stop requested: cancelling requests in flight and retry waits");
  if (c.cancel) c.cancel();
}

// The cast needs the exact type stored by providerConfigure, including the const, and throws
// std::bad_any_cast for an empty meta. The reference is valid only while some shared pointer, such
// as the one in meta, keeps the client alive.
const Client& clientOf(const plugin::Meta& meta) { return *std::any_cast<const std::shared_ptr<const Client>&>(meta); }

}  // namespace quorvel
