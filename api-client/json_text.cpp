/*
 * Writes JSON by appending to a caller's string. appendJsonAny walks a tree depth first and hands
 * strings and keys to appendJsonString and floats to appendJsonFloat. utf8Length is the shared
 * judge of valid text for escaping and for replaceInvalidUtf8, and both float writers take their
 * digits from shortestOf, differing in where exponent form begins. When a tree cannot be written,
 * the text appended up to that point stays in the output, so a caller must discard it on false.
 */
#include "api-client/json_text.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "gotext/shortest.h"

namespace qvapi {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid (overlong forms and
// surrogates included).
size_t utf8Length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // C0 and C1 would only start overlong forms, so two-byte leads begin at C2. ASCII gives 0 as
  // well, which is why callers test for bytes below 0x80 first.
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  // This bound must come before the reads of the following bytes, since a sequence can be cut off
  // by the end of the text.
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  unsigned char c1 = b(i + 1);
  // The second byte settles the range: E0 A0 starts at U+0800, ED A0 would be surrogate U+D800, F0
  // 90 starts at U+10000 and F4 90 would pass U+10FFFF.
  if (c == 0xE0 && c1 < 0xA0) return 0;
  if (c == 0xED && c1 >= 0xA0) return 0;
  if (c == 0xF0 && c1 < 0x90) return 0;
  if (c == 0xF4 && c1 >= 0x90) return 0;
  return n;
}

void appendEscape(std::string& out, unsigned v) {
  static const char* hex = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(v >> shift) & 0xF];
}

std::string shortestOf(double v, int bits, std::chars_format fmt) {
  return fmt == std::chars_format::scientific ? gotext::shortestScientific(v, bits) : gotext::shortestPlain(v, bits);
}

}  // namespace

std::optional<std::string> replaceInvalidUtf8(std::string_view s) {
  std::string out;
  size_t i = 0;
  for (size_t n; i < s.size(); i += n) {
    n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : utf8Length(s, i);
    // Leaving before the loop's increment keeps i on the first bad byte, where the copy below
    // starts.
    if (n == 0) break;
  }
  if (i == s.size()) return std::nullopt;  // the common case: nothing to replace
  out.reserve(s.size() + 8);
  out.append(s.substr(0, i));
  while (i < s.size()) {
    size_t n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : utf8Length(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Skips one byte, not a whole broken sequence, so a cut-off E2 82 yields two replacement
      // characters.
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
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
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          if (c < 0x20 || c == '<' || c == '>' || c == '&')
            appendEscape(out, c);
          else
            out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    size_t n = utf8Length(s, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    // U+2028 is E2 80 A8 and U+2029 is E2 80 A9; masking the lowest bit matches both, and
    // subtracting A8 gives the offset 0 or 1.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      appendEscape(out, 0x2028 + (static_cast<unsigned char>(s[i + 2]) - 0xA8));
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
}

bool appendJsonFloat(std::string& out, double v, int bits) {
  if (!std::isfinite(v) || (bits == 32 && !std::isfinite(static_cast<float>(v)))) return false;
  double a = std::fabs(bits == 32 ? static_cast<double>(static_cast<float>(v)) : v);
  bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
  if (bits == 32 && a != 0) {
    // At 32 bits the limits are narrowed too: 1e-6f is slightly below 1e-6, so a comparison as
    // doubles would put that value in exponent form.
    float fa = static_cast<float>(a);
    exp = fa < 1e-6f || fa >= 1e21f;
  }
  std::string t = shortestOf(v, bits, exp ? std::chars_format::scientific : std::chars_format::fixed);
  // e-07 becomes e-7, as the wire writes the exponent without a leading zero.
  size_t n = t.size();
  // In 1.5e-07 the zero at n - 2 goes, giving 1.5e-7, while e-10 has no zero there and stays.
  if (exp && n >= 4 && t[n - 4] == 'e' && t[n - 3] == '-' && t[n - 2] == '0') t.erase(n - 2, 1);
  out += t;
  return true;
}

bool appendJsonAny(std::string& out, const Any& v) {
  switch (v.type()) {
    case Any::value_t::null:
      out += "null";
      return true;
    case Any::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return true;
    case Any::value_t::number_integer:
      out += std::to_string(v.get<int64_t>());
      return true;
    case Any::value_t::number_unsigned:
      out += std::to_string(v.get<uint64_t>());
      return true;
    case Any::value_t::number_float:
      return appendJsonFloat(out, v.get<double>(), 64);
    case Any::value_t::string:
      appendJsonString(out, v.get_ref<const std::string&>());
      return true;
    case Any::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        if (!appendJsonAny(out, e)) return false;
      }
      out += ']';
      return true;
    }
    case Any::value_t::object: {  // std::map keeps the keys in ascending byte order
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, it.key());
        out += ':';
        if (!appendJsonAny(out, it.value())) return false;
      }
      out += '}';
      return true;
    }
    default:
      return false;
  }
}

std::string formatFloatV(double v, int bits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  std::string sci = shortestOf(v, bits, std::chars_format::scientific);
  // The exponent is read from the shortest digits: 123456 gives 5 and prints plain, 1234567 gives
  // 6 and stays 1.234567e+06.
  int exp = std::stoi(sci.substr(sci.find('e') + 1));
  if (exp < -4 || exp >= 6) return sci;
  return gotext::shortestPlain(v, bits);
}

}  // namespace qvapi
