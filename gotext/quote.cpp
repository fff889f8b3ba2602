#include "gotext/quote.h"

#include <cstdint>

#include "gotext/printable.h"

namespace gotext {
namespace {

// Length of the valid UTF-8 sequence at s[i] and its rune, or 0 for a byte that starts none
// (overlong forms, surrogates and runes past U+10FFFF included), as Go decodes it.
size_t decodeRune(std::string_view s, size_t i, char32_t& r) {
  // Bytes are read as unsigned, since a plain char may be negative and would break the range
  // comparisons. The caller must pass i below s.size().
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // Lead bytes C0 and C1 could only start overlong forms, so two-byte sequences begin at C2 and
  // need no later minimum check.
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  // The mask keeps the lead byte's payload bits. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  uint32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  r = cp;
  return n;
}

// Writes exactly digits hex digits, highest first and zero-padded, so U+2028 with four becomes
// 2028 and 0x7 with two becomes 07.
void appendHex(std::string& out, const char* prefix, uint32_t v, int digits) {
  static const char* hex = "0123456789abcdef";
  out += prefix;
  for (int i = digits - 1; i >= 0; --i) out += hex[(v >> (4 * i)) & 0xF];
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '"':
          out += "\\\"";
          break;
        default:
          if (c < 0x20 || c == 0x7F)
            appendHex(out, "\\x", c, 2);
          else
            out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    char32_t r = 0;
    size_t n = decodeRune(s, i, r);
    // Only one byte is consumed here, so a truncated E2 82 before a quote mark yields \xe2\x82\"
    // and the quote mark is still escaped.
    if (n == 0) {
      appendHex(out, "\\x", c, 2);
      ++i;
      continue;
    }
    if (isPrint(r))
      out.append(s.substr(i, n));
    else if (r < 0x10000)
      appendHex(out, "\\u", r, 4);
    else
      appendHex(out, "\\U", r, 8);
    i += n;
  }
  return out + "\"";
}

namespace {

// Where a text past kMaxQuotedBytes is cut: stepped back over continuation bytes, so the cut
// splits no rune (into \x escapes or a broken sequence).
size_t cutPoint(std::string_view s) {
  size_t cut = kMaxQuotedBytes;
  for (size_t back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80; ++back) --cut;
  return cut;
}

std::string lengthSaid(std::string_view s) { return "... (" + std::to_string(s.size()) + " bytes)"; }

}  // namespace

std::string quoteShort(std::string_view s) {
  if (s.size() <= kMaxQuotedBytes) return quote(s);
  return quote(s.substr(0, cutPoint(s))) + lengthSaid(s);
}

std::string shortText(std::string_view s) {
  if (s.size() <= kMaxQuotedBytes) return std::string(s);
  return std::string(s.substr(0, cutPoint(s))) + lengthSaid(s);
}

}  // namespace gotext
