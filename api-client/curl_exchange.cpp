#include "api-client/curl_exchange.h"

#include <unistd.h>

#include <cstdlib>

#include "api-client/logger.h"
#include "api-client/record.h"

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

size_t onBody(char* data, size_t size, size_t n, void* user) {
  CurlExchange& x = *static_cast<CurlExchange*>(user);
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
  CurlExchange& x = *static_cast<CurlExchange*>(user);
  if (x.requestStarted && !x.mayResend) {
    x.resendRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  x.requestStarted = true;
  return CURL_PREREQFUNC_OK;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  Response& r = *static_cast<CurlExchange*>(user)->resp;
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
  CurlExchange& x = *static_cast<CurlExchange*>(user);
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

// Where the exchange goes and how long each part of it may take.
void setTransport(CURL* h, const Request& req, const Timeouts& timeouts, CurlExchange& x) {
  curl_easy_setopt(h, CURLOPT_URL, req.URL.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // Do follows redirects by its own rules
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.Connect.count()));
  if (timeouts.Deadline.count() > 0)
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.Deadline.count()));
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (!caBundle().empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caBundle().c_str());
  // libcurl reads only the lower-case http_proxy for plain HTTP; honour the upper-case one too.
  if (req.URL.rfind("http://", 0) == 0 && !std::getenv("http_proxy"))
    if (const char* p = std::getenv("HTTP_PROXY"); p && *p) curl_easy_setopt(h, CURLOPT_PROXY, p);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, x.errbuf);
}

void setCallbacks(CURL* h, CurlExchange& x) {
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onPrereq);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &x);
}

void setMethodAndBody(CURL* h, const Request& req) {
  if (req.Method == "GET" && !req.Body)
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  else
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.Method.c_str());
  if (req.Method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (req.Body) {
    // Handed over in place, so that libcurl sends a small body with the headers, in one write.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.Body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.Body->data());
  } else if (req.Method != "GET" && req.Method != "HEAD" && req.Method != "DELETE") {
    // A write without a body is kept off reused connections rather than guarded like one with a
    // body: on a fresh connection libcurl never has a dead reused one to resend it after.
    // That connection is closed after its reply, or idle ones would hold the service's workers.
    // A DELETE may be sent again: it is idempotent, and a repeat that meets 404 means gone.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  }
}

// The request's own header fields, and empty ones that keep libcurl from adding its defaults.
HeaderList setHeaders(CURL* h, const Request& req) {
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
  return HeaderList(list, curl_slist_free_all);
}

}  // namespace

CurlExchange::CurlExchange(const Request& req, const Timeouts& timeouts, const std::string& subject)
    : ctx(req.Ctx ? &*req.Ctx : nullptr), write(req.Method != "GET" && req.Method != "HEAD"), what(&subject) {
  stallTimeout = timeouts.Stall;
  // A write without a body is never sent on a reused connection (setMethodAndBody), so only the
  // DELETE, which may be repeated, can meet one that closed; a write with a body is sent once.
  mayResend = !write || !req.Body;
}

HeaderList buildRequest(CURL* h, const Request& req, const Timeouts& timeouts, CurlExchange& x) {
  setTransport(h, req, timeouts, x);
  setCallbacks(h, x);
  setMethodAndBody(h, req);
  return setHeaders(h, req);
}

ExchangeEnd sendRequest(CURL* h, const HeaderList&) {
  ExchangeEnd sent;
  sent.rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &sent.connectedAfterUs);
  curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &sent.tookUs);
  return sent;
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

}  // namespace qvapi
