/*
 * Cuts one page out of a complete JSON list and builds the links to it and to the page after it.
 * page() reads limit and offset through numberParam, copies that range, and lets href rebuild the
 * request's query with the numbers actually used. Nothing is kept between requests, so a client
 * moves on by following "next".
 */
#include "emulator/paging.h"

#include <cctype>
#include <charconv>

namespace emulator {
namespace {

size_t numberParam(const Call& call, const std::string& key, size_t fallback) {
  if (call.query.find(key) == call.query.end()) return fallback;
  std::string text = call.queryValue(key);
  size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // For an unsigned type from_chars accepts no sign or leading space, the end check refuses a tail
  // such as "12x", and a number too large for size_t sets ec.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw badRequest("query parameter \"" + key + "\" must be a non-negative integer");
  return value;
}

std::string encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string href(const Call& call, size_t limit, size_t offset) {
  std::string query;
  for (const auto& [key, value] : call.query) {
    if (key == "limit" || key == "offset") continue;
    // The pairs in call.query are decoded, so they are encoded again here; a filter such as "tag"
    // thus carries over to the next page.
    query += encode(key) + "=" + encode(value) + "&";
  }
  query += "limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset);
  return "/api/v2" + call.path + "?" + query;
}

}  // namespace

Json selfLinks(const std::string& path) {
  return Json{{"self", {{"href", "/api/v2" + path}, {"type", "application/json"}}}};
}

Json page(const Call& call, const Json& items) {
  size_t limit = numberParam(call, "limit", call.pageSize);
  if (limit == 0 || limit > call.pageSize) limit = call.pageSize;
  size_t offset = numberParam(call, "offset", 0);
  Json slice = Json::array();
  for (size_t i = offset; i < items.size() && i < offset + limit; ++i) slice.push_back(items[i]);
  Json links{{"self", {{"href", href(call, limit, offset)}, {"type", "application/json"}}}};
  // With 45 items and a limit of 20, offset 20 links on to offset 40, and offset 40 gives five
  // items and no "next".
  if (offset + limit < items.size())
    links["next"] = {{"href", href(call, limit, offset + limit)}, {"type", "application/json"}};
  return Json{{"_links", links}, {"items", slice}, {"totalCount", items.size()}};
}

}  // namespace emulator
