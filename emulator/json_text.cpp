#include "emulator/json_text.h"

namespace emulator {

size_t nestingDepth(const std::string& text, size_t limit) {
  size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

Json parseJson(const std::string& text, size_t maxDepth, const std::string& what) {
  if (nestingDepth(text, maxDepth) > maxDepth)
    throw badRequest(what + " nests deeper than " + std::to_string(maxDepth) + " levels");
  try {
    return Json::parse(text);
  } catch (const Json::parse_error&) {
    throw badRequest(what + " is not valid JSON");
  }
}

}  // namespace emulator
