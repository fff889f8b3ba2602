#include "quorvel/config.h"

#include "api-client/logger.h"
#include "plugin/diagnostics.h"

namespace quorvel {

std::pair<plugin::Meta, plugin::Error> providerConfigure(plugin::ResourceData& d) {
  std::string apiHost = d.getString("api_host");
  std::string accessToken = d.getString("access_token");
  std::string oauthToken = d.getString("oauth_token");
  std::pair<std::shared_ptr<Client>, plugin::Error> built;
  if (!oauthToken.empty()) built = newClient(oauthToken, apiHost, true);
  else if (!accessToken.empty()) built = newClient(accessToken, apiHost, false);
  else
    return {plugin::Meta{}, "either an " + plugin::quote("access_token") + " or " + plugin::quote("oauth_token") +
                                " must be specified."};
  if (built.second) return {plugin::Meta{}, built.second};
  return {plugin::Meta{std::shared_ptr<const Client>(built.first)}, std::nullopt};
}

std::pair<std::shared_ptr<Client>, plugin::Error> newClient(const std::string& token, const std::string& apiHost,
                                                            bool oauth) {
  if (token.empty()) return {nullptr, "token cannot be empty"};
  auto cfg = std::make_shared<qvapi::Configuration>();
  cfg->BasePath = (apiHost.empty() ? std::string(kPublicHost) : apiHost) + "/api/v2";
  cfg->AddDefaultHeader("QV-API-Version", "20160426");
  cfg->UserAgent = std::string("quorvel-terraform-provider/") + kVersion;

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

void providerStop(const plugin::Meta& meta) {
  if (!meta.has_value()) return;
  const Client& c = clientOf(meta);
  qvapi::logLine("[DEBUG] stop requested: cancelling requests in flight and retry waits");
  if (c.cancel) c.cancel();
}

const Client& clientOf(const plugin::Meta& meta) {
  return *std::any_cast<const std::shared_ptr<const Client>&>(meta);
}

}  // namespace quorvel
