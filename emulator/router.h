// Matches a method and a raw request path against templates such as "/projects/{}/flags",
// one "{}" per path segment, and hands the handler the percent-decoded segments it captured.
#pragma once

#include "emulator/common.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace emulator {

class Store;

struct Call {
  std::string method;
  std::string path;                               // raw path after /api/v2, without query
  std::vector<std::string> params;                // decoded "{}" segments, in order
  std::multimap<std::string, std::string> query;  // decoded query parameters
  std::string contentType;
  const std::string* rawBody = nullptr;
  Store* store = nullptr;
  size_t pageSize = 20;

  // The body parsed as JSON; 415 unless the content type names JSON, 400 when malformed or
  // nested too deep.
  Json body() const;
  // The first value of a query parameter, or "" when absent.
  std::string queryValue(const std::string& key) const;
  const std::string& param(size_t i) const { return params.at(i); }
};

// A handler that fails (throws) must leave the store as it found it, apart from identifiers it
// drew (the dispatcher gives those back): it checks everything, or works on a copy of the one
// object it changes, before it changes the store.
using Handler = std::function<Reply(Call&)>;

// Thread safety: routes are added before serving; from then it is read-only and shared by every
// request thread.
class Router {
 public:
  void add(const std::string& method, const std::string& pattern, Handler handler);

  // Runs the matching handler; throws 404 for an unknown path, 405 for a known path with
  // another method.
  Reply dispatch(Call& call) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
};

// Splits a raw path at "/" (dropping the leading one) without decoding.
std::vector<std::string> splitPath(const std::string& path);
// Percent-decodes one path segment or query component ("+" stays "+" unless plusIsSpace).
std::string percentDecode(const std::string& s, bool plusIsSpace = false);
// Parses a raw query string into decoded pairs.
std::multimap<std::string, std::string> parseQuery(const std::string& raw);

}  // namespace emulator
