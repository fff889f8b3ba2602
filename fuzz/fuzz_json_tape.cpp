// Reply bodies through the fast JSON reader and through nlohmann's. Whatever the fast reader
// takes, nlohmann's must take too and read as the same values, kinds, strings and key order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "api-client/json_text.h"
#include "api-client/record.h"

namespace {

// Kind and size are compared first, so the array and object loops below can index ys with an index
// bounded by xs alone.
bool same(qvapi::JsonNode a, qvapi::JsonNode b) {
  using qvapi::JsonKind;
  if (a.kind() != b.kind() || a.size() != b.size()) return false;
  switch (a.kind()) {
    case JsonKind::Bool:
      return a.boolean() == b.boolean();
    case JsonKind::String:
      return a.str() == b.str();
    case JsonKind::Int:
      return a.int64() == b.int64();
    case JsonKind::Uint:
      return a.uint64() == b.uint64();
    case JsonKind::Float: {
      double x = a.float64(), y = b.float64();
      // Comparing the bytes of the doubles tells 0.0 from -0.0, which == would call equal, and
      // lets a NaN match one with the same bits.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case JsonKind::Array: {
      std::vector<qvapi::JsonNode> xs, ys;
      a.forEachElement([&](qvapi::JsonNode e) { xs.push_back(e); });
      b.forEachElement([&](qvapi::JsonNode e) { ys.push_back(e); });
      for (size_t i = 0; i < xs.size(); ++i)
        if (!same(xs[i], ys[i])) return false;
      return true;
    }
    case JsonKind::Object: {
      // Members are paired by position, not looked up by key, so {"a":1,"b":2} against
      // {"b":2,"a":1} counts as a mismatch.
      std::vector<std::pair<std::string_view, qvapi::JsonNode>> xs, ys;
      a.forEachMember([&](std::string_view k, qvapi::JsonNode v) { xs.emplace_back(k, v); });
      b.forEachMember([&](std::string_view k, qvapi::JsonNode v) { ys.emplace_back(k, v); });
      for (size_t i = 0; i < xs.size(); ++i)
        if (xs[i].first != ys[i].first || !same(xs[i].second, ys[i].second)) return false;
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  // When a repair was made, body becomes a view into repaired, so that string has to stay in scope
  // until both readers are done.
  std::optional<std::string> repaired = qvapi::replaceInvalidUtf8(body);
  if (repaired) body = *repaired;
  qvapi::JsonTape fast;
  // The check runs one way: input the fast reader refuses ends here, whatever the other parser
  // would make of it.
  if (!fast.read(body)) return 0;
  qvapi::JsonIn dom;
  if (qvapi::parseJsonDocument(body, dom)) __builtin_trap();
  qvapi::JsonTape full;
  full.fromDom(dom);
  if (!same(fast.root(), full.root())) __builtin_trap();
  return 0;
}
