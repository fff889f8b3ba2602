#include "gotext/shortest.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace gotext {

std::string shortestScientific(double v, int bits) {
  char buf[64];
  auto r = bits == 32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific)
                      : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return std::string(buf, r.ptr);
}

// Built from the exponent form, as to_chars' fixed form prints every digit of a large value's
// exact integer part instead of the shortest digits.
std::string shortestPlain(double v, int bits) {
  std::string sci = shortestScientific(v, bits);
  if (!std::isfinite(bits == 32 ? static_cast<float>(v) : v)) return sci;
  std::string sign = sci[0] == '-' ? "-" : "";
  size_t e = sci.find('e');
  std::string digits;
  for (size_t i = sign.size(); i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  int exp = std::atoi(sci.c_str() + e + 1);
  if (exp < 0) return sign + "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  size_t intLen = static_cast<size_t>(exp) + 1;
  if (digits.size() <= intLen) return sign + digits + std::string(intLen - digits.size(), '0');
  return sign + digits.substr(0, intLen) + "." + digits.substr(intLen);
}

}  // namespace gotext
