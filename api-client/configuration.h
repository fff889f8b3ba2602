// Configuration of the REST client: base path, Host override, default headers, user agent and
// the HTTP client. Held by reference and read at every request; change it only while idle.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "api-client/http_client.h"

namespace qvapi {

// Thread safety: read by every request at once without a lock: set it up before the first.
struct Configuration {
  std::string BasePath = "https://app.quorvel.com/api/v2";
  std::string Host;    // when set, sent as the Host header instead of the URL's host
  std::string Scheme;  // carried, never read
  std::map<std::string, std::string> DefaultHeader;
  std::string UserAgent = "qvapi-cpp/2.0.0";
  std::shared_ptr<qvapi::HTTPClient> HTTPClient;  // null: NewAPIClient installs the default

  void AddDefaultHeader(const std::string& key, const std::string& value) { DefaultHeader[key] = value; }
};

std::shared_ptr<Configuration> NewConfiguration();

}  // namespace qvapi
