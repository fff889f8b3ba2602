// Test support for lifecycle functions: a transport that records each request and answers from a
// script, and resource data built from a configuration object the way a plan would hand it over.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api-client/client.h"
#include "api-client/http_client.h"
#include "plugin/framework/normalize.h"
#include "plugin/framework/resource_data.h"
#include "quorvel/config.h"

namespace quorvel::testing {

struct Sent {
  std::string method;
  std::string path;  // below /api/v2
  std::string body;
};

class FakeService : public qvapi::HTTPClient {
 public:
  // Queues one reply; when the queue is empty every request gets 200 with the last body given.
  // Status 0 is no reply at all: the request went out and the connection broke.
  void reply(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mu_);
    replies_.emplace_back(status, std::move(body));
  }
  std::pair<std::shared_ptr<qvapi::Response>, qvapi::error> Do(const qvapi::Request& req) override {
    std::lock_guard<std::mutex> lock(mu_);
    sent_.push_back({req.Method, req.URL.substr(req.URL.find("/api/v2") + 7), req.Body.value_or("")});
    if (!replies_.empty()) {
      last_ = replies_.front();
      replies_.pop_front();
    }
    if (last_.first == 0)
      return {nullptr, qvapi::error::New(req.Method + " " + req.URL + ": connection reset; the " + req.Method + " " +
                                         qvapi::kOutcomeUnknown)};
    auto resp = std::make_shared<qvapi::Response>();
    resp->StatusCode = last_.first;
    resp->Status = std::to_string(last_.first) + (last_.first < 300 ? " OK" : " Error");
    resp->Header.Add("Content-Type", "application/json");
    resp->Body = last_.second;
    return {resp, {}};
  }
  std::vector<Sent> sent() {
    std::lock_guard<std::mutex> lock(mu_);
    return sent_;
  }

 private:
  std::mutex mu_;
  std::deque<std::pair<int, std::string>> replies_;
  std::pair<int, std::string> last_{200, "{}"};
  std::vector<Sent> sent_;
};

inline plugin::Meta metaFor(const std::shared_ptr<FakeService>& service) {
  auto [client, err] = newClient("api-token-not-for-logs", "https://service.test", false);
  client->qv->cfg->HTTPClient = service;
  return plugin::Meta{std::shared_ptr<const Client>(client)};
}

// Resource data over `schema` (with `id`) whose planned values are `config`, stored values `prior`.
inline plugin::ResourceData dataFor(const plugin::SchemaMap& schema, const plugin::Value& config,
                                    const plugin::Value& prior = plugin::Value()) {
  plugin::Value planned;
  if (auto err = plugin::conformObject(schema, config, planned)) throw std::runtime_error(*err);
  return plugin::ResourceData(&schema, prior, planned);
}

}  // namespace quorvel::testing
