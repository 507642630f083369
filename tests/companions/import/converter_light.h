#pragma once
// Where the converter puts the light for a header's angles, for the import's
// tests to place the light as the scene will have it.
#include <array>
#include <cmath>
#include <cstdint>

// The converter's light for header angles, with its single roundings: the
// angles and each product stored as 32-bit floats, degrees per radian the
// single 57.29578.
inline std::array<double, 3> LightOfTheConverter(int32_t azimuth, int32_t elevation) {
  const float perRadian = 57.29578f;
  const auto e = static_cast<float>(elevation);
  const auto a = static_cast<float>(azimuth);
  const auto radius = static_cast<float>(std::cos(static_cast<long double>(e) / perRadian) * 100000.0L);
  const auto x =
      static_cast<float>(static_cast<long double>(-radius) * std::sin(static_cast<long double>(a) / perRadian));
  const auto y =
      static_cast<float>(std::cos(static_cast<long double>(a) / perRadian) * static_cast<long double>(radius));
  const auto z = static_cast<float>(std::sin(static_cast<long double>(e) / perRadian) * 100000.0L);
  return {x, y, z};
}
