/*
 * Sets the rounding mode and clears exception flags; classifies floats by comparing their bits,
 * sign removed, with infinity's.
 */
#include "platform/float_environment.h"

#include <bit>
#include <cfenv>
#include <cstdint>

namespace {

constexpr uint32_t MagnitudeBits = 0x7FFF'FFFFu;
constexpr uint32_t InfinityBits = 0x7F80'0000u;

}  // namespace

void SetFloatEnvironment() {
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}

// Infinity's fraction is zero, so a NaN such as 0xFFC00000 masks to 0x7FC00000, above 0x7F800000.
bool IsNan(float value) { return (std::bit_cast<uint32_t>(value) & MagnitudeBits) > InfinityBits; }

bool IsFinite(float value) { return (std::bit_cast<uint32_t>(value) & MagnitudeBits) < InfinityBits; }

// An empty list gives true.
bool AllFinite(std::initializer_list<float> values) {
  for (float value : values) {
    if (!IsFinite(value)) return false;
  }
  return true;
}
