#include "app/fixed.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/console.h"

namespace {

// A non-negative whole number of any size, 32-bit limbs, least significant
// first. Enough to hold the exact value of any extended-precision number
// scaled by a power of ten, so the rounding works on exact digits.
using Limbs = std::vector<uint32_t>;

void MultiplySmall(Limbs& n, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : n) {
    uint64_t product = uint64_t{limb} * factor + carry;
    limb = static_cast<uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) n.push_back(static_cast<uint32_t>(carry));
}

void AddOne(Limbs& n) {
  for (uint32_t& limb : n)
    // cppcheck-suppress knownConditionTrueFalse ; a limb of 0xFFFFFFFF wraps to 0
    if (++limb != 0) return;
  n.push_back(1);
}

void ShiftLeft(Limbs& n, unsigned bits) {
  n.insert(n.begin(), bits / 32, 0);
  unsigned rest = bits % 32;
  if (rest == 0) return;
  uint32_t carry = 0;
  for (uint32_t& limb : n) {
    uint32_t next = limb >> (32 - rest);
    limb = (limb << rest) | carry;
    carry = next;
  }
  if (carry != 0) n.push_back(carry);
}

bool BitSet(const Limbs& n, unsigned bit) {
  size_t index = bit / 32;
  return index < n.size() && ((n[index] >> (bit % 32)) & 1u) != 0;
}

void ShiftRight(Limbs& n, unsigned bits) {
  size_t whole = bits / 32;
  if (whole >= n.size()) {
    n.clear();
    return;
  }
  n.erase(n.begin(), n.begin() + static_cast<std::ptrdiff_t>(whole));
  unsigned rest = bits % 32;
  if (rest == 0) return;
  for (size_t i = 0; i < n.size(); ++i) {
    uint32_t high = i + 1 < n.size() ? n[i + 1] << (32 - rest) : 0;
    n[i] = (n[i] >> rest) | high;
  }
}

std::string DecimalDigits(Limbs n) {
  std::string digits;
  while (!n.empty() && n.back() == 0) n.pop_back();
  while (!n.empty()) {
    uint64_t remainder = 0;
    for (size_t i = n.size(); i-- > 0;) {
      uint64_t current = (remainder << 32) | n[i];
      n[i] = static_cast<uint32_t>(current / 10);
      remainder = current % 10;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    while (!n.empty() && n.back() == 0) n.pop_back();
  }
  return digits.empty() ? "0" : digits;
}

// The magnitude rounded to decimals places, halves away from zero, as the
// digits of magnitude x 10^decimals.
std::string ScaledDigits(long double magnitude, int decimals) {
  int exponent = 0;
  long double fraction = std::frexp(magnitude, &exponent);
  // The 64-bit significand, exactly: magnitude = significand x 2^(exponent - 64).
  auto significand = static_cast<uint64_t>(std::ldexp(fraction, 64));
  Limbs n{static_cast<uint32_t>(significand), static_cast<uint32_t>(significand >> 32)};
  for (int i = 0; i < decimals; ++i) MultiplySmall(n, 10);
  int shift = exponent - 64;
  if (shift >= 0) {
    ShiftLeft(n, static_cast<unsigned>(shift));
  } else {
    // The first bit dropped is worth one half of the last digit kept.
    auto dropped = static_cast<unsigned>(-shift);
    bool half = BitSet(n, dropped - 1);
    ShiftRight(n, dropped);
    if (half) AddOne(n);
  }
  return DecimalDigits(std::move(n));
}

}  // namespace

std::string FormatFixed(long double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  std::string text = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) {
    text += "NAN";
  } else if (std::isinf(value)) {
    text += "INF";
  } else {
    std::string digits = ScaledDigits(std::fabs(value), decimals);
    auto kept = static_cast<size_t>(decimals);
    if (digits.size() <= kept) digits.insert(0, kept + 1 - digits.size(), '0');
    if (kept > 0) digits.insert(digits.size() - kept, 1, '.');
    text += digits;
  }
  if (width > 0 && text.size() < static_cast<size_t>(width))
    text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

void WriteFixed(long double value, int width, int decimals) { ConsoleWrite(FormatFixed(value, width, decimals)); }
