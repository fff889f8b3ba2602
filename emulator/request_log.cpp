#include "emulator/request_log.h"

#include "emulator/json_text.h"

#include <strings.h>

namespace emulator {
namespace {

std::string mask(const std::string& value) {
  auto blank = value.find(' ');
  return blank == std::string::npos ? "****" : value.substr(0, blank) + " ****";
}

}  // namespace

void RequestLog::add(Json entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entry["seq"] = ++seq_;
  entries_.push_back(std::move(entry));
}

Json RequestLog::all() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

void RequestLog::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_ = Json::array();
}

Json describeRequest(const httplib::Request& req, const std::string& path, const std::string& query,
                     const std::string& body) {
  Json headers = Json::object();
  for (const auto& [name, raw] : req.headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
      continue;  // added by the HTTP library, not sent by the client
    std::string value = strcasecmp(name.c_str(), "Authorization") == 0 ? mask(raw) : raw;
    if (!headers.contains(name)) headers[name] = Json::array();
    headers[name].push_back(value);
  }
  Json entry{{"method", req.method}, {"path", path}, {"query", query}, {"headers", headers},
             {"body", body}};
  try {
    entry["json"] = body.empty() ? Json() : parseJson(body, kMaxBodyDepth, "the request body");
  } catch (const ApiError&) {
    entry["json"] = Json();
  }
  return entry;
}

}  // namespace emulator
