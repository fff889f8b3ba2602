/*
 * Breaks request paths and queries into decoded parts and picks the handler for a call. Patterns
 * are split once, when added, and dispatch splits the raw path the same way and compares segment
 * by segment. Decoding comes after splitting, so an encoded slash stays inside its segment:
 * "a%2Fb" reaches a handler as the single parameter "a/b".
 */
#include "emulator/router.h"

#include "emulator/json_text.h"

namespace emulator {

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  // One leading slash is skipped, so "" and "/" give no segments. A trailing slash adds an empty
  // one: "/projects/" splits into "projects" and "".
  size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  if (start >= path.size()) return out;
  while (true) {
    size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percentDecode(const std::string& s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // An incomplete or invalid escape is not an error; "%zz" is copied through unchanged.
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else if (plusIsSpace && s[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::multimap<std::string, std::string> parseQuery(const std::string& raw) {
  std::multimap<std::string, std::string> out;
  size_t start = 0;
  while (start < raw.size()) {
    size_t amp = raw.find('&', start);
    std::string pair = raw.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    // Empty pairs are skipped, so "a=1&&b" gives a = "1" and b = "". Only the first "=" splits, so
    // "a=b=c" gives the value "b=c".
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string key = pair.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
      out.emplace(percentDecode(key, true), percentDecode(value, true));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

Json Call::body() const {
  // A substring test, so parameters as in "application/json; charset=utf-8" are accepted, and
  // "application/json-patch+json" passes too.
  if (contentType.find("application/json") == std::string::npos)
    throw ApiError(415, "unsupported_media_type", "request bodies must be sent as application/json");
  if (rawBody == nullptr || rawBody->empty()) throw badRequest("the request body is empty");
  return parseJson(*rawBody, kMaxBodyDepth, "the request body");
}

std::string Call::queryValue(const std::string& key) const {
  auto it = query.find(key);
  return it == query.end() ? "" : it->second;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler) {
  routes_.push_back(Route{method, splitPath(pattern), std::move(handler)});
}

// Routes are tried in the order they were added, and the first that fits both path and method
// runs.
Reply Router::dispatch(Call& call) const {
  auto segments = splitPath(call.path);
  bool pathKnown = false;
  for (const auto& route : routes_) {
    if (route.segments.size() != segments.size()) continue;
    std::vector<std::string> params;
    bool match = true;
    for (size_t i = 0; i < segments.size() && match; ++i) {
      if (route.segments[i] == "{}") {
        std::string decoded = percentDecode(segments[i]);
        // An empty segment never fills a "{}", so "/projects/" does not reach the handler for a
        // single project.
        if (decoded.empty()) match = false;
        params.push_back(decoded);
      } else {
        match = route.segments[i] == segments[i];
      }
    }
    if (!match) continue;
    // Remembered across the loop, so that a path fitting some route but with no matching method
    // ends in 405 and not 404.
    pathKnown = true;
    if (route.method != call.method) continue;
    call.params = std::move(params);
    return route.handler(call);
  }
  if (pathKnown) throw ApiError(405, "method_not_allowed", "method not allowed for this path");
  throw notFound("unknown resource path");
}

}  // namespace emulator
