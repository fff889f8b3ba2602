#include "api-client/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>

#include "api-client/curl_exchange.h"
#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "api-client/record.h"
#include "sync/mutex.h"

namespace qvapi {
namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Failures after which the service may not have seen the request at all, or a retry may help.
bool transientCurlError(CURLcode c) {
  switch (c) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:
      return true;
    default:
      return false;
  }
}

struct JitterSource {
  qvsync::Mutex mu;
  std::mt19937_64 gen ABSL_GUARDED_BY(mu){
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())};
};

double jitter() {  // uniform in [0.5, 1)
  static JitterSource source;
  qvsync::MutexLock lock(source.mu);
  return 0.5 + std::uniform_real_distribution<double>(0, 0.5)(source.gen);
}

std::string formatPause(std::chrono::milliseconds d) {
  return formatFloatV(static_cast<double>(d.count()) / 1000.0, 64) + "s";
}

std::string wholeSeconds(std::chrono::milliseconds d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d + std::chrono::milliseconds(500)).count()) +
         "s";
}

std::atomic<void (*)(const std::string&, const std::string&)> retryNoticeHook{nullptr};

// What the user hears of one request's retries: short blips only in the debug log; once the
// failures have taken kRetryNoticeAfter, a [WARN] line per retry and, when the request ends, one
// summary for the host's output.
class RetryReport {
 public:
  RetryReport(const RetryPolicy& policy, const std::string& subject) : policy_(policy), subject_(subject) {}
  RetryReport(const RetryReport&) = delete;
  RetryReport& operator=(const RetryReport&) = delete;
  ~RetryReport() {
    if (!warned_) return;
    if (auto hook = retryNoticeHook.load()) {
      hook(subject_ + " was retried " + std::to_string(retries_) + (retries_ == 1 ? " time" : " times") + " over " +
               wholeSeconds(spent_) + " (" + last_ + ")",
           "The service failed or was slow to answer; requests are retried for at most " +
               wholeSeconds(policy_.MaxTotalWait) + " in all" + setting() + ".");
    }
  }
  // why: "<method> <url>: <what happened>"; spent: the time failing so far, pauses included.
  void retrying(const std::string& why, int retry, std::chrono::milliseconds spent, std::chrono::milliseconds pause,
                std::chrono::milliseconds bound) {
    note(why, retry + 1, spent + pause);
    if (spent + pause < kRetryNoticeAfter) {
      logPrintf("[DEBUG] %s; retrying in %s (retry %d)", why.c_str(), formatPause(pause).c_str(), retry + 1);
      return;
    }
    warned_ = true;
    logPrintf("[WARN] %s; failing for %s, retrying in %s (retry %d), giving up after %s in all%s", why.c_str(),
              wholeSeconds(spent).c_str(), formatPause(pause).c_str(), retry + 1, wholeSeconds(bound).c_str(),
              setting().c_str());
  }

  // The next pause would pass the bound: a request that fails after retries is told of them, however
  // short they were.
  void givingUp(const std::string& why, int retries, std::chrono::milliseconds spent) {
    if (retries == 0) return;
    note(why, retries, spent);
    warned_ = true;
    logPrintf("[WARN] %s; failing for %s, giving up: another retry would pass %s in all%s", why.c_str(),
              wholeSeconds(spent).c_str(), wholeSeconds(policy_.MaxTotalWait).c_str(), setting().c_str());
  }

 private:
  void note(const std::string& why, int retries, std::chrono::milliseconds spent) {
    last_ = why.rfind(subject_ + ": ", 0) == 0 ? why.substr(subject_.size() + 2) : why;
    retries_ = retries;
    spent_ = spent;
  }
  std::string setting() const { return policy_.WaitSetting.empty() ? "" : " (" + policy_.WaitSetting + ")"; }
  const RetryPolicy& policy_;
  const std::string& subject_;
  std::string last_;
  int retries_ = 0;
  std::chrono::milliseconds spent_{0};
  bool warned_ = false;
};

}  // namespace

void SetRetryNoticeHook(void (*hook)(const std::string& summary, const std::string& detail)) {
  retryNoticeHook.store(hook);
}

void Headers::Set(const std::string& name, const std::string& value) {
  Del(name);
  Add(name, value);
}

void Headers::Del(const std::string& name) {
  entries_.erase(
      std::remove_if(entries_.begin(), entries_.end(), [&](const auto& e) { return equalFoldAscii(e.first, name); }),
      entries_.end());
}

std::string Headers::Get(const std::string& name) const {
  for (const auto& e : entries_)
    if (equalFoldAscii(e.first, name)) return e.second;
  return "";
}

std::vector<std::string> Headers::Values(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& e : entries_)
    if (equalFoldAscii(e.first, name)) out.push_back(e.second);
  return out;
}

bool Headers::Has(const std::string& name) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return equalFoldAscii(e.first, name); });
}

// Idle easy handles, most recently used first: a thread that sends requests one after another
// takes back the handle it used last and with it that handle's open connection.
struct HTTPClient::Pool {
  qvsync::Mutex mu;
  std::vector<CURL*> idle ABSL_GUARDED_BY(mu);
  CURL* take() {
    {
      qvsync::MutexLock lock(mu);
      if (!idle.empty()) {
        CURL* h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }
  void give(CURL* h) {
    curl_easy_reset(h);  // keeps live connections
    qvsync::MutexLock lock(mu);
    idle.push_back(h);
  }
  ~Pool() {
    for (CURL* h : idle) curl_easy_cleanup(h);
  }
};

std::chrono::milliseconds defaultStallTimeout() {
  if (const char* v = std::getenv("QUORVEL_HTTP_STALL_TIMEOUT_MS"); v && *v) {
    char* end = nullptr;
    const long long ms = std::strtoll(v, &end, 10);
    if (*end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
  }
  return std::chrono::seconds(60);
}

HTTPClient::HTTPClient(RetryPolicy policy, Timeouts timeouts, double requestsPerSecond)
    : policy_(std::move(policy)), timeouts_(timeouts), pool_(std::make_unique<Pool>()), limiter_(requestsPerSecond) {
  globalInit();
}
HTTPClient::~HTTPClient() = default;

namespace {

// An exchange that ended without a whole reply, and the words every error of it shares.
struct Failure {
  Failure(const Request& req, const CurlExchange& x, const std::string& subject)
      : what(subject),
        partial(x.resp->StatusCode >= 200 ? x.resp : nullptr),
        reading(partial ? " reading the " + partial->Status + " reply:" : ""),
        unknownOutcome(x.write && x.requestStarted && !partial ? "; the " + req.Method + " " + kOutcomeUnknown : "") {}
  // "<what>:<reading> <text><unknownOutcome>"
  error replyError(const std::string& text) const {
    return error::New(what + ":" + reading + " " + text + unknownOutcome);
  }
  const std::string& what;  // "<METHOD> <url>"
  // A reply cut short still tells its status and headers: a 404 whose body broke off still
  // means gone.
  std::shared_ptr<Response> partial;
  std::string reading;  // " reading the <status> reply:" once a status came
  // A write that went out and got no reply: the service may have applied it or not.
  std::string unknownOutcome;
};

// One of the callbacks ended the exchange: why, and whether a GET may try again.
std::optional<error> endedByCallback(const Request& req, const CurlExchange& x, CURLcode rc, const Failure& f,
                                     const Timeouts& timeouts, bool& transient) {
  const bool aborted = rc == CURLE_ABORTED_BY_CALLBACK;
  const std::string stallText = formatPause(std::chrono::duration_cast<std::chrono::milliseconds>(timeouts.Stall));
  if (aborted && x.stalled) {
    transient = true;
    return f.replyError("no data from the service for " + stallText);
  }
  if (aborted && x.stopOutlasted) return f.replyError("stop requested, and no reply within " + stallText + " after it");
  if (x.resendRefused)
    return error::New(f.what + ": the connection closed before any reply; a " + req.Method +
                      " is not sent again, so it " + kOutcomeUnknown);
  if (aborted) return error::New(f.what + ": context canceled" + f.unknownOutcome);
  return std::nullopt;
}

// libcurl itself ended the exchange: the timeout that struck, or libcurl's own words.
std::pair<std::shared_ptr<Response>, error> endedByLibcurl(const CurlExchange& x, const ExchangeEnd& sent,
                                                           const Failure& f, const Timeouts& timeouts,
                                                           bool& transient) {
  transient = transientCurlError(sent.rc);
  const std::string detail = x.errbuf[0] ? x.errbuf : curl_easy_strerror(sent.rc);
  const auto tookNearly = [&](std::chrono::milliseconds limit) {
    return sent.tookUs >= std::chrono::duration_cast<std::chrono::microseconds>(limit).count() * 9 / 10;
  };
  // libcurl words a connect timeout in several ways depending on where it struck.
  if ((sent.rc == CURLE_OPERATION_TIMEDOUT || sent.rc == CURLE_COULDNT_CONNECT) && sent.connectedAfterUs == 0 &&
      tookNearly(timeouts.Connect))
    return {nullptr,
            error::New(f.what + ": no connection within " + formatPause(timeouts.Connect) + " (" + detail + ")")};
  // The deadline of the whole exchange: a reply that trickles in never trips the stall timeout.
  if (sent.rc == CURLE_OPERATION_TIMEDOUT && timeouts.Deadline.count() > 0 && tookNearly(timeouts.Deadline))
    return {f.partial, f.replyError("no complete reply within " + formatPause(timeouts.Deadline) +
                                    ", the deadline of one request")};
  return {f.partial, f.replyError(detail)};
}

// Decide: done with a whole reply, or the error of an exchange cut short (`transient`: a GET may
// try again).
std::pair<std::shared_ptr<Response>, error> decide(const Request& req, CurlExchange& x, const ExchangeEnd& sent,
                                                   const std::string& what, const Timeouts& timeouts, bool& transient) {
  if (sent.rc == CURLE_OK) return {x.resp, {}};
  const Failure f(req, x, what);
  if (x.tooLarge) {
    x.resp->Body.clear();
    return {f.partial, error::New(what + ":" + f.reading + " the reply body is larger than " +
                                  std::to_string(kMaxReplyBytes >> 20) + " MiB, the most a reply may hold; refused")};
  }
  if (auto err = endedByCallback(req, x, sent.rc, f, timeouts, transient)) return {f.partial, *err};
  return endedByLibcurl(x, sent, f, timeouts, transient);
}

}  // namespace

std::pair<std::shared_ptr<Response>, error> HTTPClient::once(const Request& req, bool& transient) {
  transient = false;
  const std::string what = req.Method + " " + redactURL(req.URL);
  if (req.Ctx && req.Ctx->Cancelled()) return {nullptr, error::New(what + ": context canceled")};
  CURL* h = pool_->take();
  if (!h) return {nullptr, error::New("cannot create an HTTP handle")};
  CurlExchange x(req, timeouts_, what);
  // The callbacks read the reply into `x` as it arrives.
  const ExchangeEnd sent = sendRequest(h, buildRequest(h, req, timeouts_, x));
  pool_->give(h);
  return decide(req, x, sent, what, timeouts_, transient);
}

namespace {

struct ParsedURL {
  std::string scheme, host, port;
  std::string origin() const { return scheme + "://" + host + ":" + port; }
};

std::optional<ParsedURL> parseAbsolute(CURLU* u) {
  ParsedURL p;
  for (auto [part, into, flags] : {std::tuple{CURLUPART_SCHEME, &p.scheme, 0u}, std::tuple{CURLUPART_HOST, &p.host, 0u},
                                   std::tuple{CURLUPART_PORT, &p.port, static_cast<unsigned>(CURLU_DEFAULT_PORT)}}) {
    char* v = nullptr;
    // A scheme without a known default port has none; the caller refuses such schemes anyway.
    if (curl_url_get(u, part, &v, flags) != CURLUE_OK) {
      if (part == CURLUPART_PORT) continue;
      return std::nullopt;
    }
    *into = v;
    curl_free(v);
  }
  std::transform(p.scheme.begin(), p.scheme.end(), p.scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  std::transform(p.host.begin(), p.host.end(), p.host.begin(), [](unsigned char c) { return std::tolower(c); });
  return p;
}

bool redirects(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

}  // namespace

std::pair<Request, error> redirectTarget(const Request& from, const Response& resp) {
  std::string location = resp.Header.Get("Location");
  std::string what = from.Method + " " + redactURL(from.URL);
  if (!redirects(resp.StatusCode) || location.empty())
    return {from, error::New(what + ": " + resp.Status + " is no redirect")};
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, from.URL.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
    return {from, error::New(what + ": cannot parse the request URL")};
  auto before = parseAbsolute(u.get());
  // A scheme this libcurl does not speak still parses, so that the reply is refused for its scheme.
  if (curl_url_set(u.get(), CURLUPART_URL, location.c_str(), CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return {from, error::New(what + ": " + resp.Status + " names a Location that is not a URL")};
  auto after = parseAbsolute(u.get());
  char* next = nullptr;
  if (!before || !after || curl_url_get(u.get(), CURLUPART_URL, &next, 0) != CURLUE_OK)
    return {from, error::New(what + ": " + resp.Status + " names a Location that is not a URL")};
  Request to = from;
  to.URL = next;
  curl_free(next);
  if (after->scheme != "http" && after->scheme != "https")
    return {from,
            error::New(what + ": " + resp.Status + " redirects to an unsupported scheme " + goQuote(after->scheme))};
  if (before->scheme == "https" && after->scheme == "http")
    return {from, error::New(what + ": " + resp.Status + " redirects from https to http (" + redactURL(to.URL) +
                             "); not followed")};
  bool sameOrigin = before->origin() == after->origin();
  int code = resp.StatusCode;
  if (code == 301 || code == 302 || code == 303) {
    if (from.Method != "GET" && from.Method != "HEAD") {  // as browsers and Go's client do
      to.Method = "GET";
      to.Body.reset();
      to.Header.Del("Content-Type");
    }
  } else if (!sameOrigin && (from.Method != "GET" || from.Body)) {  // 307 or 308: method and body stay
    return {from, error::New(what + ": " + resp.Status + " redirects to another origin (" + redactURL(to.URL) +
                             "); a " + from.Method + " is re-sent only to the same origin")};
  }
  if (!sameOrigin) {  // credentials and the Host override belong to the first origin
    to.Header.Del("Authorization");
    to.Header.Del("Cookie");
    to.Host.clear();
  }
  return {to, {}};
}

std::pair<std::shared_ptr<Response>, error> HTTPClient::follow(const Request& req, bool& transient) {
  constexpr int kMaxRedirects = 10;
  Request cur = req;
  for (int hops = 0;; ++hops) {
    auto [resp, err] = once(cur, transient);
    if (err || !resp || !redirects(resp->StatusCode) || resp->Header.Get("Location").empty()) return {resp, err};
    if (hops == kMaxRedirects)
      return {resp, error::New(req.Method + " " + redactURL(req.URL) + ": stopped after 10 redirects")};
    auto [next, why] = redirectTarget(cur, *resp);
    if (why) return {resp, why};
    logPrintf("[DEBUG] %s %s: %s; following to %s %s", cur.Method.c_str(), redactURL(cur.URL).c_str(),
              resp->Status.c_str(), next.Method.c_str(), redactURL(next.URL).c_str());
    cur = std::move(next);
  }
}

std::pair<std::shared_ptr<Response>, error> HTTPClient::Do(const Request& req) {
  using std::chrono::milliseconds;
  AboutToWait();
  milliseconds waited{0};
  bool limiterPaused = false;
  const std::string subject = req.Method + " " + redactURL(req.URL);
  RetryReport report(policy_, subject);
  for (int retry = 0;; ++retry) {
    // A retry after a 429 has just waited out the pause the reply gave: that is its turn (unless
    // another 429 came meanwhile).
    const bool paused = limiterPaused;
    limiterPaused = false;
    if (!awaitTurn(req, !paused))
      return {nullptr, error::New(req.Method + " " + redactURL(req.URL) +
                                  ": context canceled while waiting for the account's rate limit")};
    bool transient = false;
    const auto sent = std::chrono::steady_clock::now();
    auto [resp, err] = follow(req, transient);
    if (resp) limiter_.observe(*resp);
    bool idempotent = req.Method == "GET";
    std::string why;  // "<method> <url>: <what happened>"
    std::optional<milliseconds> asked;
    if (err) {
      if (!idempotent || !transient) return {resp, err};
      why = err.Error();
    } else if (resp->StatusCode == 429 || (idempotent && (resp->StatusCode == 500 || resp->StatusCode == 502 ||
                                                          resp->StatusCode == 503 || resp->StatusCode == 504))) {
      why = subject + ": " + resp->Status;
      asked = parseRetryAfter(resp->Header.Get("Retry-After"));
      limiterPaused = resp->StatusCode == 429 && limiter_.pauseLeft().count() > 0;
      if (limiterPaused) asked = limiter_.pauseLeft();
    } else {
      return {resp, err};
    }
    milliseconds backoff = std::min(policy_.MaxDelay, policy_.BaseDelay * (int64_t{1} << std::min(retry, 20)));
    milliseconds pause =
        asked ? *asked : milliseconds(static_cast<int64_t>(static_cast<double>(backoff.count()) * jitter()));
    milliseconds bound = err ? std::min(policy_.MaxTotalWait, policy_.MaxTransportFailureWait) : policy_.MaxTotalWait;
    // The failed attempt counts too (a reply that took its deadline to fail took that long), in
    // real time only: a test's Sleep keeps a clock of its own.
    if (!policy_.Sleep) waited += std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - sent);
    if (waited + pause > bound || (req.Ctx && req.Ctx->Cancelled())) {
      if (!(req.Ctx && req.Ctx->Cancelled())) report.givingUp(why, retry, waited);
      return {resp, err};
    }
    report.retrying(why, retry, waited, pause, bound);
    if (policy_.Sleep) {
      policy_.Sleep(pause);
    } else if (req.Ctx) {
      if (!req.Ctx->SleepFor(pause))
        return {nullptr, error::New(subject + ": context canceled while waiting to retry (" +
                                    (resp ? resp->Status : std::string("after a transport failure")) + ")")};
    } else {
      std::this_thread::sleep_for(pause);
    }
    waited += pause;
  }
}

bool HTTPClient::awaitTurn(const Request& req, bool reserve) {
  // After the turn's own wait, a 429 or a spent budget reported meanwhile holds it further. Test
  // time (policy_.Sleep) does not pass: there a hold cannot be told from the pause just waited.
  if (!reserve && policy_.Sleep) return true;
  std::chrono::milliseconds wait = reserve ? limiter_.reserve() : limiter_.holdLeft();
  for (int holds = 0; wait.count() > 0 && holds < 100; ++holds, wait = limiter_.holdLeft()) {
    if (wait >= std::chrono::milliseconds(100))
      logPrintf("[DEBUG] %s %s: waiting %s for the account's rate limit", req.Method.c_str(),
                redactURL(req.URL).c_str(), formatPause(wait).c_str());
    if (policy_.Sleep) {
      policy_.Sleep(wait);
      return true;  // test time does not pass
    }
    if (req.Ctx) {
      if (!req.Ctx->SleepFor(wait)) return false;
    } else {
      std::this_thread::sleep_for(wait);
    }
  }
  return true;
}

std::optional<std::chrono::milliseconds> parseRetryAfter(const std::string& value) {
  std::string v = trim(value);
  if (v.empty()) return std::nullopt;
  if (std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (v.size() > 9) return std::chrono::milliseconds::max() / 2;
    return std::chrono::seconds(std::stoll(v));
  }
  time_t when = curl_getdate(v.c_str(), nullptr);
  if (when < 0) return std::nullopt;
  auto until = std::chrono::system_clock::from_time_t(when) - std::chrono::system_clock::now();
  return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(until));
}

std::string redactURL(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  size_t start = scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
  if (at == std::string::npos || at < start) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

}  // namespace qvapi
