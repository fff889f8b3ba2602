#include "http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "logger.h"
#include "record.h"

namespace qvapi {
namespace {

std::string reasonPhrase(int code) {
  switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Exchange {
  std::shared_ptr<Response> resp = std::make_shared<Response>();
  const Context* ctx = nullptr;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  static_cast<Exchange*>(user)->resp->Body.append(data, size * n);
  return size * n;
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
  if (line.rfind("HTTP/", 0) == 0) {  // a new status line: an earlier reply was interim or redirected
    r.Header = Headers();
    size_t sp = line.find(' ');
    r.Proto = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    r.StatusCode = std::atoi(rest.c_str());
    std::string reason = rest.size() > 4 ? rest.substr(4) : reasonPhrase(r.StatusCode);
    r.Status = std::to_string(r.StatusCode) + (reason.empty() ? "" : " " + reason);
  } else if (size_t colon = line.find(':'); colon != std::string::npos) {
    r.Header.Add(line.substr(0, colon), trim(line.substr(colon + 1)));
  }
  return size * n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const Context* ctx = static_cast<Exchange*>(user)->ctx;
  return ctx && ctx->Cancelled() ? 1 : 0;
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

std::mt19937_64& jitterSource(std::mutex*& m) {
  static std::mutex mu;
  static std::mt19937_64 gen(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  m = &mu;
  return gen;
}

double jitter() {  // uniform in [0.5, 1)
  std::mutex* m = nullptr;
  auto& gen = jitterSource(m);
  std::lock_guard<std::mutex> lock(*m);
  return 0.5 + std::uniform_real_distribution<double>(0, 0.5)(gen);
}

std::string formatPause(std::chrono::milliseconds d) {
  return formatFloatV(static_cast<double>(d.count()) / 1000.0, 64) + "s";
}

}  // namespace

void Headers::Set(const std::string& name, const std::string& value) {
  Del(name);
  Add(name, value);
}

void Headers::Del(const std::string& name) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const auto& e) { return equalFoldAscii(e.first, name); }),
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
  std::mutex mu;
  std::vector<CURL*> idle;
  CURL* take() {
    {
      std::lock_guard<std::mutex> lock(mu);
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
    std::lock_guard<std::mutex> lock(mu);
    idle.push_back(h);
  }
  ~Pool() {
    for (CURL* h : idle) curl_easy_cleanup(h);
  }
};

HTTPClient::HTTPClient(RetryPolicy policy) : policy_(std::move(policy)), pool_(std::make_unique<Pool>()) { globalInit(); }
HTTPClient::~HTTPClient() = default;

std::pair<std::shared_ptr<Response>, error> HTTPClient::once(const Request& req, bool& transient) {
  transient = false;
  CURL* h = pool_->take();
  if (!h) return {nullptr, error::New("cannot create an HTTP handle")};
  Exchange x;
  x.ctx = req.Ctx ? &*req.Ctx : nullptr;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, req.URL.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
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
  if (req.Method == "GET" && !req.Body) curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  else curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.Method.c_str());
  if (req.Method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (req.Body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.Body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.Body->data());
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
  pool_->give(h);
  if (rc != CURLE_OK) {
    if (rc == CURLE_ABORTED_BY_CALLBACK) return {nullptr, error::New(req.Method + " " + redactURL(req.URL) + ": context canceled")};
    transient = transientCurlError(rc);
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    return {nullptr, error::New(req.Method + " " + redactURL(req.URL) + ": " + detail)};
  }
  return {x.resp, {}};
}

std::pair<std::shared_ptr<Response>, error> HTTPClient::Do(const Request& req) {
  using std::chrono::milliseconds;
  milliseconds waited{0};
  for (int retry = 0;; ++retry) {
    bool transient = false;
    auto [resp, err] = once(req, transient);
    bool idempotent = req.Method == "GET";
    std::string why;
    std::optional<milliseconds> asked;
    if (resp && resp->StatusCode == 429) {
      why = resp->Status;
      asked = parseRetryAfter(resp->Header.Get("Retry-After"));
    } else if (idempotent && resp && (resp->StatusCode == 502 || resp->StatusCode == 503 || resp->StatusCode == 504)) {
      why = resp->Status;
      asked = parseRetryAfter(resp->Header.Get("Retry-After"));
    } else if (idempotent && !resp && transient) {
      why = err.Error();
    } else {
      return {resp, err};
    }
    milliseconds backoff = std::min(policy_.MaxDelay, policy_.BaseDelay * (int64_t{1} << std::min(retry, 20)));
    milliseconds pause = asked ? *asked : milliseconds(static_cast<int64_t>(static_cast<double>(backoff.count()) * jitter()));
    milliseconds bound = resp ? policy_.MaxTotalWait : std::min(policy_.MaxTotalWait, policy_.MaxTransportFailureWait);
    if (waited + pause > bound || (req.Ctx && req.Ctx->Cancelled())) return {resp, err};
    logPrintf("[DEBUG] %s %s: %s; retrying in %s (retry %d)", req.Method.c_str(), redactURL(req.URL).c_str(),
              why.c_str(), formatPause(pause).c_str(), retry + 1);
    if (policy_.Sleep) policy_.Sleep(pause);
    else std::this_thread::sleep_for(pause);
    waited += pause;
  }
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
