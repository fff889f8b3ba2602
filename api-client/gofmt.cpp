#include "api-client/gofmt.h"

namespace qvapi {
namespace {

size_t runeLength(std::string_view s, size_t i, uint32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void appendHex(std::string& out, const char* prefix, uint32_t v, int digits) {
  static const char* hex = "0123456789abcdef";
  out += prefix;
  for (int i = digits - 1; i >= 0; --i) out += hex[(v >> (4 * i)) & 0xF];
}

}  // namespace

std::string goQuote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
          if (c < 0x20 || c == 0x7F) appendHex(out, "\\x", c, 2);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t n = runeLength(s, i, cp);
    if (n == 0) {
      appendHex(out, "\\x", c, 2);
      ++i;
      continue;
    }
    bool printable = !(cp < 0xA0 || cp == 0xAD || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF ||
                       (cp >= 0xFFF9 && cp <= 0xFFFB));
    if (printable) out.append(s.substr(i, n));
    else if (cp < 0x10000) appendHex(out, "\\u", cp, 4);
    else appendHex(out, "\\U", cp, 8);
    i += n;
  }
  return out + "\"";
}

void renderBadVerb(std::string& out, char verb, const std::string& value) {
  out += "%!";
  out += verb;
  out += "(" + value + ")";
}

void renderText(std::string& out, std::string_view s, char verb) {
  if (verb == 's' || verb == 'v') out.append(s);
  else if (verb == 'q') out += goQuote(s);
  else renderBadVerb(out, verb, std::string(s));
}

void renderInt(std::string& out, long long v, char verb) {
  if (verb == 'd' || verb == 'v') out += std::to_string(v);
  else renderBadVerb(out, verb, std::to_string(v));
}

std::string sprintfArgs(std::string_view format, const std::vector<FmtArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    bool plus = false;
    char verb = format[++i];
    if (verb == '+' && i + 1 < format.size()) {
      plus = true;
      verb = format[++i];
    }
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    args[next++].render(out, verb, plus);
  }
  if (next < args.size()) out += "%!(EXTRA)";
  return out;
}

}  // namespace qvapi
