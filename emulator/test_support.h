// Test helpers: an in-process emulator on a free loopback port and a client that sends
// requests the way the provider does (token, version header, JSON content type).
#pragma once

#include "emulator/server.h"

#include <httplib.h>

#include <memory>
#include <string>

namespace emulator::testing {

inline constexpr const char* kToken = "api-token-123";
inline constexpr const char* kOAuth = "oauth-token-456";

class Running {
 public:
  explicit Running(size_t pageSize = 20) {
    Options options;
    options.token = kToken;
    options.oauthToken = kOAuth;
    options.pageSize = pageSize;
    options.maxBodyBytes = 64 * 1024;
    emulator_ = std::make_unique<Emulator>(options);
    port_ = emulator_->start();
  }
  int port() const { return port_; }
  Emulator& emulator() { return *emulator_; }

  // A client that sends the provider's headers (keep-alive off unless asked).
  httplib::Client client(bool keepAlive = false) const {
    httplib::Client c("127.0.0.1", port_);
    c.set_keep_alive(keepAlive);
    c.set_default_headers({{"Authorization", kToken}, {"QV-API-Version", "20160426"}, {"Accept", "application/json"}});
    return c;
  }
  // A client without any default headers.
  httplib::Client bare() const { return httplib::Client("127.0.0.1", port_); }

 private:
  std::unique_ptr<Emulator> emulator_;
  int port_ = -1;
};

inline Json body(const httplib::Result& r) { return Json::parse(r->body); }

inline httplib::Result post(httplib::Client& c, const std::string& path, const Json& b) {
  return c.Post(("/api/v2" + path).c_str(), b.dump(), "application/json");
}
inline httplib::Result patch(httplib::Client& c, const std::string& path, const Json& b) {
  return c.Patch(("/api/v2" + path).c_str(), b.dump(), "application/json");
}
inline httplib::Result get(httplib::Client& c, const std::string& path) { return c.Get(("/api/v2" + path).c_str()); }

}  // namespace emulator::testing
