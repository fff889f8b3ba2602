// The shortest decimal digits that read back as the same float (bits 32 or 64), written in
// exponent form or in plain form. Thread-safe.
#pragma once

#include <string>

namespace gotext {

// "1.5e-07", "1e+21": the exponent signed and at least two digits. NaN and infinities as
// "nan", "inf" and "-inf".
std::string shortestScientific(double v, int bits = 64);
// "0.00000015", "1000000000000000000000": never an exponent. NaN and infinities as above.
std::string shortestPlain(double v, int bits = 64);

}  // namespace gotext
