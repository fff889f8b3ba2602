/*
 * Applies patch operations to a copy of a stored object while bounding the size and nesting of
 * what they build. applyPatch asks placed() which value an operation would insert, measures it
 * against the remaining budget, and only then lets the JSON library run that operation. Library
 * exceptions become 400 errors, and the caller's object stays unchanged because the work happens
 * on the copy. flagPatchOperations unwraps the flag form of a patch body into a plain list of
 * operations.
 */
#include "emulator/patch.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace emulator {
namespace {

// nlohmann's messages start with "[json.exception.<kind>.<n>] "; the rest is the reason.
std::string reason(const Json::exception& e) {
  std::string what = e.what();
  auto close = what.find("] ");
  return close == std::string::npos ? what : what.substr(close + 2);
}

ApiError tooLarge(const PatchLimits& limits) {
  return ApiError(413, "payload_too_large",
                  "the patched object would be larger than " + std::to_string(limits.maxBytes) + " bytes");
}

ApiError tooDeep(const PatchLimits& limits) {
  return badRequest("the patched object would nest deeper than " + std::to_string(limits.maxDepth) + " levels");
}

// The value an operation places into the document, or null when it places none (remove,
// test) or its source does not resolve (the patch itself then reports the error).
const Json* placed(const Json& doc, const Json& op) {
  // An "op" that is present but not a string makes value() throw, which applyPatch turns into a
  // 400.
  const std::string kind = op.value("op", "");
  if ((kind == "add" || kind == "replace") && op.contains("value")) return &op["value"];
  if ((kind == "copy" || kind == "move") && op.contains("from") && op["from"].is_string()) {
    try {
      // The pointer refers into doc itself, so it is good only until the next operation changes
      // the document; applyPatch finishes with it before patching.
      return &doc.at(Json::json_pointer(op["from"].get<std::string>()));
    } catch (const Json::exception&) {
      return nullptr;
    }
  }
  return nullptr;
}

// Counts the "/" characters of the target path, which is how many containers surround the placed
// value: "/a/b" gives 2.
size_t pathDepth(const Json& op) {
  if (!op.contains("path") || !op["path"].is_string()) return 0;
  const std::string& path = op["path"].get_ref<const std::string&>();
  size_t tokens = 0;
  for (char c : path) tokens += c == '/';
  return tokens;
}

}  // namespace

Extent measure(const Json& value, size_t stopAbove) {
  Extent out;
  // Iterative, so a deep value cannot exhaust the stack: (value, its depth) pairs to visit.
  std::vector<std::pair<const Json*, size_t>> todo{{&value, 0}};
  while (!todo.empty() && out.bytes <= stopAbove) {
    auto [v, depth] = todo.back();
    todo.pop_back();
    switch (v->type()) {
      case Json::value_t::object:
        out.depth = std::max(out.depth, depth + 1);
        // Two braces plus a comma between members; each key then adds two quotes and a colon.
        // {"a":[1,2]} comes to 2 + 4 + 3 + 2 = 11 bytes.
        out.bytes += 2 + (v->empty() ? 0 : v->size() - 1);
        // This leaves only the switch; the loop condition then ends the walk, before a huge
        // container has queued its children.
        if (out.bytes > stopAbove) break;
        for (const auto& [key, member] : v->items()) {
          out.bytes += key.size() + 3;
          todo.emplace_back(&member, depth + 1);
        }
        break;
      case Json::value_t::array:
        out.depth = std::max(out.depth, depth + 1);
        out.bytes += 2 + (v->empty() ? 0 : v->size() - 1);
        if (out.bytes > stopAbove) break;
        for (const auto& element : *v) todo.emplace_back(&element, depth + 1);
        break;
      case Json::value_t::string:
        out.bytes += v->get_ref<const std::string&>().size() + 2;
        break;
      default:
        out.bytes += 1;
        break;
    }
  }
  return out;
}

Json applyPatch(const Json& doc, const Json& operations, const PatchLimits& limits) {
  if (!operations.is_array()) throw badRequest("the patch must be a JSON array of operations");
  for (const auto& op : operations)
    if (!op.is_object()) throw badRequest("each patch operation must be a JSON object");
  Json result = doc;
  size_t placedBytes = 0;
  try {
    // One operation at a time, so each is measured against what the ones before it built.
    for (const auto& op : operations) {
      if (const Json* value = placed(result, op)) {
        // The subtraction cannot wrap, since a total above maxBytes has already thrown. With a
        // limit of 100 and 60 placed, the walk stops once the value passes 40. A walk cut short
        // leaves a partial depth, but the size check below throws before that depth is used.
        const Extent e = measure(*value, limits.maxBytes - placedBytes);
        placedBytes += e.bytes;
        if (placedBytes > limits.maxBytes) throw tooLarge(limits);
        // Placing [1], of depth 1, at "/a/b" makes 2 + 1 = 3 levels.
        if (pathDepth(op) + e.depth > limits.maxDepth) throw tooDeep(limits);
      }
      result.patch_inplace(Json::array({op}));
    }
  } catch (const Json::exception& e) {
    throw badRequest("invalid patch: " + reason(e));
  }
  // The placed values can fit the budget while the whole does not: an 80 byte object given 30 more
  // passes a limit of 100.
  if (measure(result, limits.maxBytes).bytes > limits.maxBytes) throw tooLarge(limits);
  return result;
}

Json flagPatchOperations(const Json& body) {
  if (body.is_array()) return body;
  if (!body.is_object()) throw badRequest("the patch must be a JSON object with \"patch\"");
  for (const auto& [name, value] : body.items()) {
    if (name == "comment") {
      if (!value.is_string()) throw badRequest("field \"comment\" must be a string");
    } else if (name != "patch") {
      throw badRequest("unknown field \"" + name + "\" in the patch");
    }
  }
  // A body without "patch" yields no operations, so applyPatch returns an equal copy.
  if (!body.contains("patch")) return Json::array();
  return body["patch"];
}

}  // namespace emulator
