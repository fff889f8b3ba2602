#include "api-client/http_client.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "api-client/record.h"
#include "sync/mutex.h"

namespace qvapi {
namespace {

// Every registered status code, for status lines that carry no reason phrase (HTTP/2 never does).
const char* reasonPhrase(int code) {
  switch (code) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Request Entity Too Large";
    case 414:
      return "Request URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Requested Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One hop of one request: the reply as it arrives, and what the callbacks decided.
struct Exchange {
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
  bool stopOutlasted = false;  // ...and no reply came within the stall timeout after that
  bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  Exchange& x = *static_cast<Exchange*>(user);
  if (x.resp->Body.size() + size * n > kMaxReplyBytes) {
    x.tooLarge = true;
    return 0;  // libcurl ends the transfer: nothing more is read
  }
  x.resp->Body.append(data, size * n);
  return size * n;
}

// Called once a connection is ready, right before the request goes out on it. A second call
// means libcurl is about to send the request again, on a new connection, after the one it
// reused closed without a reply: a write may already have been applied, so it is not resent.
int onPrereq(void* user, char*, char*, int, int) {
  Exchange& x = *static_cast<Exchange*>(user);
  if (x.requestStarted && !x.mayResend) {
    x.resendRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  x.requestStarted = true;
  return CURL_PREREQFUNC_OK;
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  Response& r = *static_cast<Exchange*>(user)->resp;
  std::string line = trim(std::string(data, size * n));
  if (line.rfind("HTTP/", 0) == 0) {  // a new status line: an earlier reply was interim
    r.Header = Headers();
    size_t sp = line.find(' ');
    r.Proto = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    r.StatusCode = std::atoi(rest.c_str());
    std::string reason = rest.size() > 4 ? trim(rest.substr(4)) : "";
    if (reason.empty()) reason = reasonPhrase(r.StatusCode);
    r.Status = std::to_string(r.StatusCode) + (reason.empty() ? "" : " " + reason);
  } else if (size_t colon = line.find(':'); colon != std::string::npos) {
    r.Header.Add(line.substr(0, colon), trim(line.substr(colon + 1)));
  }
  return size * n;
}

// Called about once a second even while nothing moves: ends the exchange when no byte has gone
// either way for the stall timeout, and when the context is cancelled. A write already on its way
// is let finish instead (for at most the stall timeout more), so that its result can be recorded.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  Exchange& x = *static_cast<Exchange*>(user);
  auto now = std::chrono::steady_clock::now();
  if (x.ctx && x.ctx->Cancelled()) {
    if (!x.write || !x.requestStarted) return 1;
    if (!x.stopSeen) {
      x.stopSeen = now;
      logLine("[DEBUG] " + (x.what ? *x.what + ": " : std::string()) +
              "stop requested while a write is on its way: waiting for its reply");
    } else if (x.stallTimeout.count() > 0 && now - *x.stopSeen >= x.stallTimeout) {
      x.stopOutlasted = true;
      return 1;
    }
  }
  if (dlnow + ulnow != x.lastBytes) {
    x.lastBytes = dlnow + ulnow;
    x.lastProgress = now;
  } else if (x.stallTimeout.count() > 0 && now - x.lastProgress >= x.stallTimeout) {
    x.stalled = true;
    return 1;
  }
  return 0;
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

// The CA bundle: SSL_CERT_FILE when set, else the first of the places Linux distributions keep
// theirs. libcurl knows only the path it was built with (Debian's), and a released static binary
// runs on RHEL, Amazon Linux, SUSE and Alpine too. Empty: libcurl's own default.
const std::string& caBundle() {
  static const std::string path = [] {
    if (const char* f = std::getenv("SSL_CERT_FILE"); f && *f) return std::string(f);
    for (const char* p :
         {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/ca-bundle.pem",
          "/etc/pki/tls/cacert.pem", "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/cert.pem"})
      if (access(p, R_OK) == 0) return std::string(p);
    return std::string();
  }();
  return path;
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

std::pair<std::shared_ptr<Response>, error> HTTPClient::once(const Request& req, bool& transient) {
  transient = false;
  std::string what = req.Method + " " + redactURL(req.URL);
  if (req.Ctx && req.Ctx->Cancelled()) return {nullptr, error::New(what + ": context canceled")};
  CURL* h = pool_->take();
  if (!h) return {nullptr, error::New("cannot create an HTTP handle")};
  bool reads = req.Method == "GET" || req.Method == "HEAD";
  Exchange x;
  x.ctx = req.Ctx ? &*req.Ctx : nullptr;
  x.stallTimeout = timeouts_.Stall;
  // A write without a body is never sent on a reused connection (below), so only the DELETE,
  // which may be repeated, can meet one that closed; a write with a body is sent once.
  x.mayResend = reads || !req.Body;
  x.write = !reads;
  x.what = &what;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, req.URL.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // Do follows redirects by its own rules
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.Connect.count()));
  if (timeouts_.Deadline.count() > 0)
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts_.Deadline.count()));
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (!caBundle().empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caBundle().c_str());
  // libcurl reads only the lower-case http_proxy for plain HTTP; honour the upper-case one too.
  if (req.URL.rfind("http://", 0) == 0 && !std::getenv("http_proxy"))
    if (const char* p = std::getenv("HTTP_PROXY"); p && *p) curl_easy_setopt(h, CURLOPT_PROXY, p);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onPrereq);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &x);
  if (req.Method == "GET" && !req.Body)
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  else
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.Method.c_str());
  if (req.Method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (req.Body) {
    // Handed over in place, so that libcurl sends a small body with the headers, in one write.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.Body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.Body->data());
  } else if (!reads && req.Method != "DELETE") {
    // A write without a body is kept off reused connections rather than guarded like one with a
    // body: on a fresh connection libcurl never has a dead reused one to resend it after.
    // That connection is closed after its reply, or idle ones would hold the service's workers.
    // A DELETE may be sent again: it is idempotent, and a repeat that meets 404 means gone.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  }
  curl_slist* list = nullptr;
  bool userAgentDone = false;
  for (const auto& [name, value] : req.Header.entries()) {
    if (equalFoldAscii(name, "User-Agent")) {  // only the first value counts; an empty one sends none
      if (!userAgentDone && !value.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, value.c_str());
      userAgentDone = true;
      continue;
    }
    if (equalFoldAscii(name, "Host")) continue;
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  if (!req.Host.empty()) list = curl_slist_append(list, ("Host: " + req.Host).c_str());
  if (!req.Header.Has("Accept")) list = curl_slist_append(list, "Accept:");
  list = curl_slist_append(list, "Expect:");
  if (req.Body && !req.Header.Has("Content-Type")) list = curl_slist_append(list, "Content-Type:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(list);
  curl_off_t connectedAfter = 0, tookUs = 0;
  curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectedAfter);
  curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &tookUs);
  pool_->give(h);
  if (rc == CURLE_OK) return {x.resp, {}};
  // A reply cut short still tells its status and headers: a 404 whose body broke off still
  // means gone.
  std::shared_ptr<Response> partial = x.resp->StatusCode >= 200 ? x.resp : nullptr;
  std::string reading = partial ? " reading the " + partial->Status + " reply:" : "";
  if (x.tooLarge) {
    x.resp->Body.clear();
    return {partial, error::New(what + ":" + reading + " the reply body is larger than " +
                                std::to_string(kMaxReplyBytes >> 20) + " MiB, the most a reply may hold; refused")};
  }
  // A write that went out and got no reply: the service may have applied it or not.
  const std::string unknownOutcome =
      x.write && x.requestStarted && !partial ? "; the " + req.Method + " " + kOutcomeUnknown : "";
  const std::string stallText = formatPause(std::chrono::duration_cast<std::chrono::milliseconds>(timeouts_.Stall));
  if (rc == CURLE_ABORTED_BY_CALLBACK && x.stalled) {
    transient = true;
    return {partial, error::New(what + ":" + reading + " no data from the service for " + stallText + unknownOutcome)};
  }
  if (rc == CURLE_ABORTED_BY_CALLBACK && x.stopOutlasted)
    return {partial, error::New(what + ":" + reading + " stop requested, and no reply within " + stallText +
                                " after it" + unknownOutcome)};
  if (x.resendRefused)
    return {partial, error::New(what + ": the connection closed before any reply; a " + req.Method +
                                " is not sent again, so it " + kOutcomeUnknown)};
  if (rc == CURLE_ABORTED_BY_CALLBACK) return {partial, error::New(what + ": context canceled" + unknownOutcome)};
  transient = transientCurlError(rc);
  std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  // libcurl words a connect timeout in several ways depending on where it struck.
  if ((rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_COULDNT_CONNECT) && connectedAfter == 0 &&
      tookUs >= std::chrono::duration_cast<std::chrono::microseconds>(timeouts_.Connect).count() * 9 / 10)
    return {nullptr,
            error::New(what + ": no connection within " + formatPause(timeouts_.Connect) + " (" + detail + ")")};
  // The deadline of the whole exchange: a reply that trickles in never trips the stall timeout.
  if (rc == CURLE_OPERATION_TIMEDOUT && timeouts_.Deadline.count() > 0 &&
      tookUs >= std::chrono::duration_cast<std::chrono::microseconds>(timeouts_.Deadline).count() * 9 / 10)
    return {partial, error::New(what + ":" + reading + " no complete reply within " + formatPause(timeouts_.Deadline) +
                                ", the deadline of one request" + unknownOutcome)};
  return {partial, error::New(what + ":" + reading + " " + detail + unknownOutcome)};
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
