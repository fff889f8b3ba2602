/*
 * Runs one table of values through both forms at both widths and compares exact text, then checks
 * the smallest double's plain form separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gotext/shortest.h"

namespace {

// The 32-bit rows narrow before printing: 16777217 is 2^24 + 1, which a float cannot hold, so
// 16777216 comes out, and 1e39 exceeds the float range and gives inf.
TEST(Shortest, BothFormsAtBothWidths) {
  struct Case {
    double v;
    int bits;
    const char* scientific;
    const char* plain;
  } cases[] = {
      {0, 64, "0e+00", "0"},
      {-0.0, 64, "-0e+00", "-0"},
      {1.5, 64, "1.5e+00", "1.5"},
      {0.1, 64, "1e-01", "0.1"},
      {-1.5e-7, 64, "-1.5e-07", "-0.00000015"},
      {1e21, 64, "1e+21", "1000000000000000000000"},
      {123456789.125, 64, "1.23456789125e+08", "123456789.125"},
      {1e23, 64, "1e+23", "100000000000000000000000"},
      {5e-324, 64, "5e-324", nullptr},  // plain form checked below
      {0.1, 32, "1e-01", "0.1"},
      {static_cast<double>(0.1f), 32, "1e-01", "0.1"},
      {static_cast<double>(0.1f), 64, "1.0000000149011612e-01", "0.10000000149011612"},
      {16777217.0, 32, "1.6777216e+07", "16777216"},
      {std::numeric_limits<double>::infinity(), 64, "inf", "inf"},
      {-std::numeric_limits<double>::infinity(), 64, "-inf", "-inf"},
      {std::nan(""), 64, "nan", "nan"},
      {1e39, 32, "inf", "inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gotext::shortestScientific(c.v, c.bits), c.scientific) << c.v << " bits " << c.bits;
    if (c.plain) {
      EXPECT_EQ(gotext::shortestPlain(c.v, c.bits), c.plain) << c.v << " bits " << c.bits;
    }
  }
  // The exponent is -324, so 324 - 1 = 323 zeros stand between the point and the single digit.
  EXPECT_EQ(gotext::shortestPlain(5e-324), "0." + std::string(323, '0') + "5");
}

}  // namespace
