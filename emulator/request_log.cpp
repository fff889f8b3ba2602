/*
 * Turns a request into a JSON entry and keeps the entries in memory behind one lock. An entry is
 * built without the lock; the caller may add its outcome before handing it to the log, which
 * numbers it.
 */
#include "emulator/request_log.h"

#include "emulator/json_text.h"

#include <strings.h>

namespace emulator {
namespace {

// A value without a blank has no scheme word to keep, so it is hidden whole.
std::string mask(const std::string& value) {
  auto blank = value.find(' ');
  return blank == std::string::npos ? "****" : value.substr(0, blank) + " ****";
}

}  // namespace

void RequestLog::add(Json entry) {
  qvsync::MutexLock lock(mutex_);
  entry["seq"] = ++seq_;
  entries_.push_back(std::move(entry));
}

// Returns a copy made under the lock, so a caller can read it while other threads add.
Json RequestLog::all() const {
  qvsync::MutexLock lock(mutex_);
  return entries_;
}

// The numbering goes on after a clear: with three entries logged before it, the next gets 4.
void RequestLog::clear() {
  qvsync::MutexLock lock(mutex_);
  entries_ = Json::array();
}

Json describeRequest(const httplib::Request& req, const std::string& path, const std::string& query,
                     const std::string& body) {
  Json headers = Json::object();
  for (const auto& [name, raw] : req.headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
      continue;  // added by the HTTP library, not sent by the client
    std::string value = validUtf8(strcasecmp(name.c_str(), "Authorization") == 0 ? mask(raw) : raw);
    const std::string key = validUtf8(name);
    // Each name holds an array, so a header sent twice keeps both values.
    if (!headers.contains(key)) headers[key] = Json::array();
    headers[key].push_back(value);
  }
  // Every text is kept printable, so one request of stray bytes cannot make the log unreadable.
  Json entry{{"method", validUtf8(req.method)},
             {"path", validUtf8(path)},
             {"query", validUtf8(query)},
             {"headers", headers},
             {"body", validUtf8(body)}};
  try {
    entry["json"] = body.empty() ? Json() : parseJson(body, kMaxBodyDepth, "the request body");
  } catch (const ApiError&) {
    entry["json"] = Json();
  }
  return entry;
}

}  // namespace emulator
