/*
 * Checks how singles are classified by their bits and how the floating-point environment is set
 * up. The first test runs each bit pattern through IsNan, IsFinite and AllFinite, with the
 * exception flags cleared before and read after. The second spoils the environment, calls
 * SetFloatEnvironment and then looks at rounding, flags and precision.
 */
#include "platform/float_environment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

struct ClassCase {
  const char* Name;
  // An exponent field of all ones means infinity when the fraction is zero and NaN otherwise:
  // 0x7F800000 against 0x7F800001.
  uint32_t Bits;
  bool Nan;
  bool Finite;
};

std::string Shown(uint32_t bits) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", bits);
  return text;
}

// The tests look at the bits alone: none of them may raise a floating-point
// flag, least of all on a signalling NaN, where a comparison would.
TEST(FloatClass, IsJudgedOnTheBitsWithoutAFlag) {
  const ClassCase cases[] = {
      {"zero", 0x0000'0000, false, true},
      {"negative zero", 0x8000'0000, false, true},
      {"smallest subnormal", 0x0000'0001, false, true},
      {"largest single", 0x7F7F'FFFF, false, true},
      {"lowest single", 0xFF7F'FFFF, false, true},
      {"infinity", 0x7F80'0000, false, false},
      {"negative infinity", 0xFF80'0000, false, false},
      {"signalling NaN, lowest payload", 0x7F80'0001, true, false},
      {"signalling NaN", 0x7FA0'0000, true, false},
      {"quiet NaN", 0x7FC0'0000, true, false},
      {"negative quiet NaN", 0xFFC0'0000, true, false},
      {"all bits set", 0xFFFF'FFFF, true, false},
  };
  for (const ClassCase& c : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const float value = std::bit_cast<float>(c.Bits);
    EXPECT_EQ(IsNan(value), c.Nan) << c.Name << ": bits " << Shown(c.Bits);
    EXPECT_EQ(IsFinite(value), c.Finite) << c.Name << ": bits " << Shown(c.Bits);
    // Both neighbours are finite, so the middle value alone decides the answer.
    EXPECT_EQ(AllFinite({1.0f, value, 2.0f}), c.Finite) << c.Name << ": bits " << Shown(c.Bits);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0) << c.Name << ": bits " << Shown(c.Bits);
  }
  EXPECT_TRUE(AllFinite({}));
}

TEST(FloatEnvironment, RoundsToNearestWithNoFlagPending) {
  std::fenv_t saved;
  std::fegetenv(&saved);
  // Wrong rounding and two raised flags to begin with, so that a call without effect would fail
  // below.
  std::fesetround(FE_TOWARDZERO);
  std::feraiseexcept(FE_INVALID | FE_INEXACT);
  SetFloatEnvironment();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  // Extended precision keeps the 64-bit significand: 1 + 2^-63 is not 1.
  volatile long double tiny = 0x1p-63L;
  // A 53-bit significand would round the sum back to 1; volatile keeps the addition from being
  // folded at compile time.
  EXPECT_NE(1.0L + tiny, 1.0L);
  // Later tests on this thread would otherwise inherit the changed environment.
  std::fesetenv(&saved);
}

}  // namespace
