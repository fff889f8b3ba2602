#include "quorvel/config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "api-client/logger.h"
#include "plugin/framework/diagnostics.h"

namespace quorvel {

std::pair<std::string, plugin::Error> checkApiHost(std::string host) {
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.empty()) return {host, std::nullopt};
  std::string lower = host;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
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
  return {host, std::nullopt};
}

std::pair<plugin::Meta, plugin::Error> providerConfigure(plugin::ResourceData& d) {
  auto [apiHost, hostErr] = checkApiHost(d.getString("api_host"));
  if (hostErr) return {plugin::Meta{}, hostErr};
  std::string accessToken = d.getString("access_token");
  std::string oauthToken = d.getString("oauth_token");
  const double requestsPerSecond = d.getFloat("requests_per_second");
  std::pair<std::shared_ptr<Client>, plugin::Error> built;
  if (!oauthToken.empty())
    built = newClient(oauthToken, apiHost, true, requestsPerSecond);
  else if (!accessToken.empty())
    built = newClient(accessToken, apiHost, false, requestsPerSecond);
  else
    return {plugin::Meta{}, "either an " + plugin::quote("access_token") + " or " + plugin::quote("oauth_token") +
                                " must be specified (or the environment variable QUORVEL_ACCESS_TOKEN or "
                                "QUORVEL_OAUTH_TOKEN)."};
  if (built.second) return {plugin::Meta{}, built.second};
  built.first->omitProjectEnvironments = d.getBool("omit_project_environments");
  return {plugin::Meta{std::shared_ptr<const Client>(built.first)}, std::nullopt};
}

std::pair<std::shared_ptr<Client>, plugin::Error> newClient(const std::string& token, const std::string& apiHost,
                                                            bool oauth, double requestsPerSecond) {
  if (token.empty()) return {nullptr, "token cannot be empty"};
  auto cfg = std::make_shared<qvapi::Configuration>();
  cfg->BasePath = (apiHost.empty() ? std::string(kPublicHost) : apiHost) + "/api/v2";
  cfg->AddDefaultHeader("QV-API-Version", "20160426");
  cfg->UserAgent = std::string("quorvel-terraform-provider/") + kVersion;
  // One transport per session: its requests share the pause after a 429 and the pacing.
  cfg->HTTPClient = std::make_shared<qvapi::HTTPClient>(qvapi::RetryPolicy{}, qvapi::Timeouts{}, requestsPerSecond);

  // Cancellable, so that the host's Stop ends what is in flight instead of waiting it out.
  auto [base, cancel] = qvapi::Context::Background().WithCancel();
  qvapi::Context ctx = base.WithValue(qvapi::ContextAPIKey, qvapi::APIKey{token, ""});
  if (oauth) ctx = base.WithValue(qvapi::ContextAccessToken, token);

  auto client = std::make_shared<Client>();
  client->apiKey = token;
  client->apiHost = apiHost;
  client->qv = qvapi::NewAPIClient(cfg);
  client->ctx = std::move(ctx);
  client->cancel = std::move(cancel);
  return {client, std::nullopt};
}

plugin::ValidateResult validateRequestsPerSecond(const plugin::Value& value, const std::string& path) {
  if (value.isNull() || !value.isKnown()) return {};
  const double rps = value.asDouble();
  if (rps > 0 && rps <= 10000) return {};
  char shown[32];
  std::snprintf(shown, sizeof shown, "%g", rps);
  return {{}, {"expected " + path + " to be above 0 and at most 10000 requests per second, got " + shown}};
}

void providerStop(const plugin::Meta& meta) {
  if (!meta.has_value()) return;
  const Client& c = clientOf(meta);
  qvapi::logLine("[DEBUG] stop requested: cancelling requests in flight and retry waits");
  if (c.cancel) c.cancel();
}

const Client& clientOf(const plugin::Meta& meta) { return *std::any_cast<const std::shared_ptr<const Client>&>(meta); }

}  // namespace quorvel
