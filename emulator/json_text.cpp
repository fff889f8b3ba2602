/*
 * Guards the JSON library against text it cannot handle. parseJson measures the nesting with a
 * flat scan and parses only what stays within the limit, turning both kinds of failure into a 400.
 * validUtf8 and utf8Starts walk text with the same sequenceLength, one repairing it and the other
 * recording where characters begin.
 */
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
  } catch (const Json::exception&) {  // a parse error, or a number too large for a double (out_of_range)
    throw badRequest(what + " is not valid JSON");
  }
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0 (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF).
size_t sequenceLength(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  size_t n = 0;
  // Some lead bytes narrow this range: E0 80 would start an overlong form and ED A0 a surrogate,
  // so both are refused.
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string validUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = sequenceLength(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Skips one byte only, so what follows is kept: C3 28 becomes U+FFFD and "(".
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

std::vector<size_t> utf8Starts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size();) {
    starts.push_back(i);
    const size_t n = sequenceLength(text, i);
    // Steps over a malformed byte singly, so the loop always advances.
    i += n == 0 ? 1 : n;
  }
  return starts;
}

}  // namespace emulator
