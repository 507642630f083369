/*
 * Checks FormatFixed, which writes a number as text from a value, a minimum width and a number of
 * decimals. The instantiation hands one table row at a time to the parameterised body, which
 * compares the whole string, sign and padding included. The rows pin down the rounding, where an
 * exact half goes away from zero, and the layout, with spaces on the left and digits that are
 * never cut to fit. A separate test passes singles whose short decimal spelling would look like a
 * tie.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/fixed.h"

namespace {

struct FixedCase {
  const char* Name;
  // Extended precision, so that 258.0L * 0.1f or 2^-16440 reaches the function without first being
  // rounded to a double.
  long double Value;
  int Width;
  int Decimals;
  const char* Text;
};

// GoogleTest finds this through the argument's namespace; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const FixedCase& c, std::ostream* out) { *out << c.Name; }

class FormatFixedTable : public testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixedTable, WritesTheExactRoundedValue) {
  const FixedCase& c = GetParam();
  EXPECT_EQ(FormatFixed(c.Value, c.Width, c.Decimals), c.Text)
      << "value " << static_cast<double>(c.Value) << " width " << c.Width << " decimals " << c.Decimals;
}

// 0.0625 is exactly 62.5 thousandths and gives 0.063, while the next value below it gives 0.062.
// 99.99951171875 is 99999.51171875 thousandths, rounds to 100000 and so gains a digit. The names
// end up in the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFixedTable,
    testing::Values(
        FixedCase{"Zero", 0.0L, 6, 3, " 0.000"}, FixedCase{"EightCharactersNoPadding", 3870.0L, 6, 3, "3870.000"},
        FixedCase{"Negative", -2000.0L, 6, 3, "-2000.000"}, FixedCase{"SizeLine", 7740.0L, 6, 0, "  7740"},
        FixedCase{"NegativeSizeLine", -7740.0L, 6, 0, " -7740"}, FixedCase{"NegativeZero", -0.0L, 6, 0, "    -0"},
        FixedCase{"NegativeZeroDecimals", -0.0L, 6, 3, "-0.000"}, FixedCase{"HalfGoesUp", 7804.5L, 6, 0, "  7805"},
        FixedCase{"NegativeHalfGoesDown", -7804.5L, 6, 0, " -7805"}, FixedCase{"HalfOfEvenGoesUp", 2.5L, 0, 0, "3"},
        FixedCase{"ExactTieInDecimals", 0.0625L, 0, 3, "0.063"},
        FixedCase{"JustBelowTie", std::nextafter(0.0625L, 0.0L), 0, 3, "0.062"},
        FixedCase{"SmallNegativeShowsSign", -0.0004L, 6, 3, "-0.000"},
        FixedCase{"CarryThroughAllDigits", 99.99951171875L, 6, 3, "100.000"},
        FixedCase{"FocalOfLens50", 67.6259307861328125L, 6, 3, "67.626"},
        FixedCase{"LightX", -61237.2421875L, 6, 3, "-61237.242"}, FixedCase{"LightZ", 50000.0L, 6, 3, "50000.000"},
        FixedCase{"LongNeverCut", -1000000000.0L, 6, 3, "-1000000000.000"},
        FixedCase{"WidthBelowLength", 123456.5L, 2, 0, "123457"},
        FixedCase{"ExtendedProduct", 258.0L * 0.1f, 6, 3, "25.800"},
        FixedCase{"ExtendedProductWhole", 258.0L * 0.1f, 6, 0, "    26"},
        FixedCase{"Subnormal", std::ldexp(1.0L, -16440), 6, 3, " 0.000"},
        FixedCase{"NegativeSubnormal", -std::ldexp(1.0L, -16440), 6, 3, "-0.000"},
        FixedCase{"LargestSingle", 340282346638528859811704183484516925440.0L, 0, 0,
                  "340282346638528859811704183484516925440"},
        FixedCase{"TinyFraction", 0.0018335598L, 6, 3, " 0.002"},
        // Between -1 and 1 with as many digits as decimals: the "0" before
        // the point is still written.
        FixedCase{"HalfHasALeadingZero", 0.5L, 6, 3, " 0.500"},
        FixedCase{"NegativeFractionHasALeadingZero", -0.25L, 6, 3, "-0.250"},
        FixedCase{"OneDecimal", 0.75L, 0, 1, "0.8"},
        FixedCase{"JustBelowOneRoundsToOne", 0.99951171875L, 6, 3, " 1.000"},
        // Roundings whose carry runs through a whole 32-bit limb of the
        // exact digits, and past the last one into a new limb.
        FixedCase{"CarryThroughALimb", 8589934591.5L, 0, 0, "8589934592"},
        FixedCase{"CarryIntoANewLimb", 4294967295.5L, 0, 0, "4294967296"},
        FixedCase{"NegativeCarryIntoANewLimb", -4294967295.5L, 0, 0, "-4294967296"}),
    [](const testing::TestParamInfo<FixedCase>& info) { return std::string(info.param.Name); });

TEST(FormatFixed, RoundsTheExactBinaryValueNotItsShortDecimal) {
  // 0.0005f lies just above 0.0005, so it rounds up; 1.0005 as a single lies
  // below 1.0005 and rounds down.
  EXPECT_EQ(FormatFixed(0.0005f, 0, 3), "0.001");
  EXPECT_EQ(FormatFixed(1.0005f, 0, 3), "1.000");
}

}  // namespace
