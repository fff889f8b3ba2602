// Test helpers: a client aimed at a RecordingServer, with retry pauses recorded instead of slept.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "api-client/client.h"
#include "tests/support/recording_server.h"

namespace qvtest {

// Builds API clients that talk to a RecordingServer and lets tests check retry waits without
// waiting. A test creates a PauseLog, gives it to recordingPolicy, passes that policy to clientFor
// and reads the pauses back with get(), which copies them under the same mutex the Sleep callback
// takes.
struct PauseLog {
  std::mutex mu;
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<std::chrono::milliseconds> get() {
    std::lock_guard<std::mutex> lock(mu);
    return pauses;
  }
};

inline qvapi::RetryPolicy recordingPolicy(const std::shared_ptr<PauseLog>& log,
                                          std::chrono::milliseconds maxTotal = std::chrono::minutes(5)) {
  qvapi::RetryPolicy p;
  p.MaxTotalWait = maxTotal;
  // Capturing the shared_ptr by value keeps the log alive for as long as a copy of this callback
  // exists.
  p.Sleep = [log](std::chrono::milliseconds d) {
    std::lock_guard<std::mutex> lock(log->mu);
    log->pauses.push_back(d);
  };
  return p;
}

inline std::shared_ptr<qvapi::APIClient> clientFor(const RecordingServer& s, qvapi::RetryPolicy policy = {}) {
  auto cfg = qvapi::NewConfiguration();
  cfg->BasePath = s.baseURL() + "/api/v2";
  cfg->UserAgent = "quorvel-terraform-provider/1.2.1";
  cfg->AddDefaultHeader("QV-API-Version", "20160426");
  cfg->HTTPClient = std::make_shared<qvapi::HTTPClient>(std::move(policy));
  return qvapi::NewAPIClient(cfg);
}

inline qvapi::Context tokenContext(const std::string& token) {
  return qvapi::Context::Background().WithValue(qvapi::ContextAPIKey, qvapi::APIKey{token, ""});
}

}  // namespace qvtest
