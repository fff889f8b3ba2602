/*
 * Keeps an ordered list of fault rules and hands them out to matching requests. add checks a JSON
 * description completely before it takes the lock, so a refused rule leaves the table as it was.
 * take scans in the order of adding, spends one use of the first match and returns a copy that
 * stays valid after the lock is released. A rule leaves the list with its last use or through
 * clear.
 */
#include "emulator/faults.h"

#include <algorithm>
#include <cctype>

namespace emulator {
namespace {

const std::vector<std::string> kMembers = {"method", "path",        "count",   "status", "headers",
                                           "body",   "contentType", "delayMs", "close"};

// Both bounds are allowed. The value is compared as int64_t before it is narrowed, so 4294967297
// is refused and not cut down to 1.
int intMember(const Json& d, const char* name, int fallback, int lo, int hi) {
  if (!d.contains(name)) return fallback;
  const Json& v = d[name];
  if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi)
    throw badRequest(std::string("fault \"") + name + "\" must be an integer from " + std::to_string(lo) + " to " +
                     std::to_string(hi));
  return v.get<int>();
}

}  // namespace

Json toJson(const Fault& f) {
  return Json{{"id", f.id},           {"method", f.method},   {"path", f.pathPrefix}, {"remaining", f.remaining},
              {"status", f.status},   {"headers", f.headers}, {"body", f.body},       {"contentType", f.contentType},
              {"delayMs", f.delayMs}, {"close", f.close}};
}

Json FaultTable::add(const Json& d) {
  if (!d.is_object()) throw badRequest("a fault must be a JSON object");
  for (const auto& [name, value] : d.items())
    if (std::find(kMembers.begin(), kMembers.end(), name) == kMembers.end())
      throw badRequest("unknown field \"" + name + "\" in fault");
  Fault f;
  if (d.contains("method")) {
    if (!d["method"].is_string()) throw badRequest("fault \"method\" must be a string");
    f.method = d["method"].get<std::string>();
    // take compares methods exactly, so "get" is stored as "GET".
    std::transform(f.method.begin(), f.method.end(), f.method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (f.method == "*") f.method.clear();
  }
  if (!d.contains("path") || !d["path"].is_string() || d["path"].get<std::string>().empty() ||
      d["path"].get<std::string>()[0] != '/')
    throw badRequest("fault \"path\" must be a path prefix starting with \"/\"");
  f.pathPrefix = d["path"].get<std::string>();
  f.remaining = intMember(d, "count", 1, 1, 1000000);
  f.status = intMember(d, "status", 0, 0, 599);
  // intMember let 0 to 599 through; 1 to 99 must be refused here, while 0 stays valid as "no reply
  // of its own".
  if (f.status != 0 && f.status < 100) throw badRequest("fault \"status\" must be 100 to 599");
  f.delayMs = intMember(d, "delayMs", 0, 0, 120000);
  if (d.contains("close")) {
    if (!d["close"].is_boolean()) throw badRequest("fault \"close\" must be a boolean");
    f.close = d["close"].get<bool>();
  }
  if (d.contains("headers")) {
    if (!d["headers"].is_object()) throw badRequest("fault \"headers\" must be an object of strings");
    for (const auto& [name, value] : d["headers"].items())
      if (!value.is_string()) throw badRequest("fault \"headers\" must be an object of strings");
    f.headers = d["headers"];
  }
  // A body that is not a string is kept as its JSON text and, unless contentType is given,
  // labelled as JSON below.
  if (d.contains("body")) f.body = d["body"].is_string() ? d["body"].get<std::string>() : d["body"].dump();
  if (d.contains("contentType")) {
    if (!d["contentType"].is_string()) throw badRequest("fault \"contentType\" must be a string");
    f.contentType = d["contentType"].get<std::string>();
  } else if (d.contains("body") && !d["body"].is_string()) {
    f.contentType = "application/json; charset=utf-8";
  }
  if (f.status == 0 && !f.close && f.delayMs == 0) throw badRequest("a fault needs a status, a delayMs or close");
  qvsync::MutexLock lock(mutex_);
  f.id = nextId_++;
  faults_.push_back(f);
  return toJson(f);
}

std::optional<Fault> FaultTable::take(const std::string& method, const std::string& path) {
  qvsync::MutexLock lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!it->method.empty() && it->method != method) continue;
    // rfind from position 0 tests only the start of the path: "/flags" matches "/flags/a" and also
    // "/flagship".
    if (path.rfind(it->pathPrefix, 0) != 0) continue;
    // The placeholder is replaced in this copy, since the stored body must keep it for the next
    // use.
    Fault taken = *it;
    // "{{use}}" in a body counts the rule's uses (1, 2, ...): a reply that changes every time,
    // e.g. a list whose next link never ends.
    const std::string use = std::to_string(++it->used);
    for (size_t at = taken.body.find("{{use}}"); at != std::string::npos; at = taken.body.find("{{use}}", at))
      taken.body.replace(at, 7, use);
    // With a count of 2 the first take leaves 1 and the second reaches 0 and erases the rule; the
    // iterator is invalid after that.
    if (--it->remaining <= 0) faults_.erase(it);
    return taken;
  }
  return std::nullopt;
}

Json FaultTable::list() const {
  qvsync::MutexLock lock(mutex_);
  Json out = Json::array();
  for (const auto& f : faults_) out.push_back(toJson(f));
  return out;
}

void FaultTable::clear() {
  qvsync::MutexLock lock(mutex_);
  faults_.clear();
}

}  // namespace emulator
