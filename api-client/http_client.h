// HTTPClient: the libcurl transport (TLS verified, proxies from the environment, pooled
// connections, safe for concurrent use). It retries 429 for every method, and transport failures,
// stalls and 500/502/503/504 for GET only, within a bounded total wait; a POST, PATCH or PUT is
// never sent twice (a DELETE may be: it is idempotent). A 429 pauses every request of the client
// until the time it gives, and requests pace themselves by the reply's rate-limit budget.
// Redirects (at most 10): never from https to http; 301/302/303 turn a write into a GET without
// body; 307/308 keep method and body, and a write follows them only within its origin;
// credentials never go to another origin. Cancelling the request's context ends any retry wait
// and the exchange, except a write already on its way: that one gets its reply (within the stall
// timeout), so its result is not lost. Reply bodies are bounded (kMaxReplyBytes).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api-client/context.h"
#include "api-client/error.h"
#include "api-client/rate_limiter.h"

namespace qvapi {

// Ends the error of a write whose request went out and got no reply; callers that must know
// whether an object was made (a create without a key) look for it.
inline constexpr const char* kOutcomeUnknown = "may or may not have been applied";

// Header fields in order; names compare without regard to letter case.
// Thread safety: a value type (Request, Response too): one owner writes it, others may read copies.
class Headers {
 public:
  void Add(const std::string& name, const std::string& value) { entries_.emplace_back(name, value); }
  void Set(const std::string& name, const std::string& value);
  void Del(const std::string& name);
  std::string Get(const std::string& name) const;  // the first value, or ""
  std::vector<std::string> Values(const std::string& name) const;
  bool Has(const std::string& name) const;
  bool empty() const { return entries_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

struct Request {
  std::string Method;
  std::string URL;
  Headers Header;
  std::optional<std::string> Body;  // absent: no body
  std::string Host;                 // sent as the Host header when not empty
  std::optional<Context> Ctx;       // cancelling it aborts the exchange
};

struct Response {
  int StatusCode = 0;
  std::string Status;  // "404 Not Found"
  std::string Proto;   // "HTTP/1.1"
  Headers Header;
  std::string Body;   // read whole (as far as it came, when the error says the read broke off)
  error DecodeError;  // set when a reply below 300 did not decode into the operation's result
  // Credentials the request carried (its token, secrets in its body): no text quoted from the
  // reply may show them. Set by the call template.
  std::vector<std::string> Credentials;
};

// The largest reply body read (after decoding any content encoding); a larger one ends the
// exchange with an error as soon as it passes this size. Far above any object of the service.
inline constexpr size_t kMaxReplyBytes = size_t{16} << 20;

struct RetryPolicy {
  std::chrono::milliseconds MaxTotalWait = std::chrono::minutes(5);
  // A host that cannot be reached at all is more likely misconfigured than busy: give up sooner.
  std::chrono::milliseconds MaxTransportFailureWait = std::chrono::seconds(10);
  std::chrono::milliseconds BaseDelay = std::chrono::seconds(1);  // first back-off without Retry-After
  std::chrono::milliseconds MaxDelay = std::chrono::seconds(30);
  std::function<void(std::chrono::milliseconds)> Sleep;  // empty: really sleep
  std::string WaitSetting;  // the setting that sets MaxTotalWait, named in retry notices (may be empty)
};

// Retries are logged at [DEBUG] until the request has spent this long failing, then at [WARN]
// (what failed, how long so far, the next pause, the most it will take in all); a request that
// got there, or that gives up after retries, gives the retry notice hook one summary when it ends.
inline constexpr std::chrono::milliseconds kRetryNoticeAfter = std::chrono::seconds(10);
// main.cpp sets it: the summary becomes a host warning of the call in progress. None by default.
void SetRetryNoticeHook(void (*hook)(const std::string& summary, const std::string& detail));

// 60 s, or QUORVEL_HTTP_STALL_TIMEOUT_MS when it holds a positive number: the end-to-end fault
// tests shorten it so that a stalled reply costs seconds, not minutes.
std::chrono::milliseconds defaultStallTimeout();

struct Timeouts {
  std::chrono::milliseconds Connect = std::chrono::seconds(10);
  // No byte received or sent for this long ends the exchange (a GET is then retried).
  std::chrono::milliseconds Stall = defaultStallTimeout();
  // One exchange ends after this long however steadily its bytes trickle in (0: no deadline).
  std::chrono::milliseconds Deadline = std::chrono::minutes(2);
};

// Thread safety: safe for concurrent use: the policy and timeouts are fixed by the constructor, the
// idle handles are under the pool's lock and the limiter has its own; each Do uses one handle.
class HTTPClient {
 public:
  // `requestsPerSecond` > 0 caps the requests this client sends (see RateLimiter).
  explicit HTTPClient(RetryPolicy policy = {}, Timeouts timeouts = {}, double requestsPerSecond = 0);
  virtual ~HTTPClient();
  HTTPClient(const HTTPClient&) = delete;
  HTTPClient& operator=(const HTTPClient&) = delete;

  // Sends the request, retrying as described above; the response is absent when no reply came.
  virtual std::pair<std::shared_ptr<Response>, error> Do(const Request& req);

 private:
  struct Pool;
  std::pair<std::shared_ptr<Response>, error> once(const Request& req, bool& transient);
  std::pair<std::shared_ptr<Response>, error> follow(const Request& req, bool& transient);
  // Waits for the request's turn under the account's budget (`reserve`: takes a new turn, else
  // only waits out a hold); false when the context ended the wait.
  bool awaitTurn(const Request& req, bool reserve);
  RetryPolicy policy_;
  Timeouts timeouts_;
  std::unique_ptr<Pool> pool_;
  RateLimiter limiter_;
};

// The next hop after a redirect reply with a Location, by the rules above, or the error that
// says why it is not followed.
std::pair<Request, error> redirectTarget(const Request& from, const Response& reply);

// The pause a Retry-After value asks for (delta seconds or an HTTP date), if it names one.
std::optional<std::chrono::milliseconds> parseRetryAfter(const std::string& value);
// The URL without user information, fit for a log line.
std::string redactURL(const std::string& url);

}  // namespace qvapi
