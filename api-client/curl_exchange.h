// One exchange of one request on a libcurl easy handle: sets the handle up from the Request, sends
// it, and reads the reply through callbacks that also decide when the exchange must end early.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "api-client/http_client.h"

namespace qvapi {

// One hop of one request: the reply as it arrives, and what the callbacks decided. The handle
// points at it while the exchange runs, so it stays in place (no copies).
struct CurlExchange {
  CurlExchange(const Request& req, const Timeouts& timeouts, const std::string& subject);
  CurlExchange(const CurlExchange&) = delete;
  CurlExchange& operator=(const CurlExchange&) = delete;

  std::shared_ptr<Response> resp = std::make_shared<Response>();
  const Context* ctx = nullptr;
  bool mayResend = false;
  bool resendRefused = false;
  bool write = false;           // not a GET or HEAD: the service may change something
  bool requestStarted = false;  // libcurl began to send the request (on some connection)
  std::chrono::steady_clock::duration stallTimeout{};
  std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
  curl_off_t lastBytes = -1;
  bool stalled = false;
  const std::string* what = nullptr;                              // "<METHOD> <url>" for log lines
  std::optional<std::chrono::steady_clock::time_point> stopSeen;  // cancelled while a write was out
  bool stopOutlasted = false;                                     // ...and no reply within the stall timeout after that
  bool tooLarge = false;
  char errbuf[CURL_ERROR_SIZE] = {0};  // libcurl's own words for a failure
};

// The request's header lines as libcurl holds them, freed with the exchange.
using HeaderList = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

// Build: sets `h` up to send `req` by the transport's rules, with `x` reading the reply.
HeaderList buildRequest(CURL* h, const Request& req, const Timeouts& timeouts, CurlExchange& x);

// What libcurl said when the exchange ended, read before the handle goes back to its pool.
struct ExchangeEnd {
  CURLcode rc = CURLE_OK;
  curl_off_t connectedAfterUs = 0;  // 0: no connection was made
  curl_off_t tookUs = 0;
};

// Send: runs the exchange to its end; the reply is in `x` as far as it came.
ExchangeEnd sendRequest(CURL* h, const HeaderList& headers);

// Without the blanks and line ends around a header line or value.
std::string trim(std::string s);

}  // namespace qvapi
