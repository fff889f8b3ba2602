// The provider's session: the credential in use, the REST client and the request context that
// carries the credential. Built once by configure, read-only afterwards.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "api-client/client.h"
#include "plugin/framework/resource_data.h"
#include "quorvel/plan_notes.h"

namespace quorvel {

inline constexpr const char* kVersion = "1.2.1";
inline constexpr const char* kPublicHost = "https://app.quorvel.com";
// The defaults of max_retry_wait_seconds and request_timeout_seconds.
inline constexpr int kDefaultMaxRetryWaitSeconds = 300;
inline constexpr int kDefaultRequestTimeoutSeconds = 120;

// Thread safety: shared by every call once configure returns and read-only from then: the REST
// client and the context are safe for concurrent use, cancel may run beside calls, and planNotes
// has its own lock.
struct Client {
  std::string apiKey;
  std::string apiHost;
  std::shared_ptr<qvapi::APIClient> qv;
  qvapi::Context ctx;  // cancelled by cancel(): requests in flight and retry waits end
  std::function<void()> cancel;
  // `omit_project_environments`: a project without an `environments` block keeps no list in the state.
  bool omitProjectEnvironments = false;
  std::shared_ptr<PlanNotes> planNotes = std::make_shared<PlanNotes>();  // written at plan, by the plans
};

// The service address as requests use it: trailing slashes trimmed; an error naming `api_host`
// unless it is an http(s) URL of a host (and port) alone, without path, query or credentials.
std::pair<std::string, plugin::Error> checkApiHost(std::string host);
// What the session's transport takes from the provider's settings: the retry budget, the deadline
// of a request, the requests-per-second cap.
struct TransportSettings {
  qvapi::RetryPolicy policy;
  qvapi::Timeouts timeouts;
  double requestsPerSecond = 0;  // 0: no cap
};
TransportSettings transportSettings(const plugin::ResourceData& d);
// The configure hook: checks `api_host`, picks the OAuth token over the access token and builds the session.
std::pair<plugin::Meta, plugin::Error> providerConfigure(plugin::ResourceData& d);
std::pair<std::shared_ptr<Client>, plugin::Error> newClient(const std::string& token, const std::string& apiHost,
                                                            bool oauth, const TransportSettings& transport = {});
// `requests_per_second`: a number above 0, at most 10000.
plugin::ValidateResult validateRequestsPerSecond(const plugin::Value& value, const std::string& path);
// The host's Stop: cancels the session's context (nothing to do before configure).
void providerStop(const plugin::Meta& meta);
// The session a lifecycle function was handed.
const Client& clientOf(const plugin::Meta& meta);

}  // namespace quorvel
