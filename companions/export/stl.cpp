/*
 * Lays triangles out as binary STL in one buffer: header, 32-bit count, then a fixed-size record
 * each. The buffer is sized and zeroed up front, so bytes nobody writes, such as the header's
 * tail, stay 0.
 */
#include "companions/export/stl.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/little_endian.h"
#include "companions/scene_read/vector3.h"

namespace {

// A header that begins with "solid" makes some readers take the file for
// ASCII STL, so it names the writer instead.
constexpr std::string_view StlHeaderText = "binary STL written by tervolk-export";
static_assert(StlHeaderText.size() <= StlHeaderSize);

// Crosses the edges leaving corner 0, so the corner order decides which side the normal points to.
PrintPoint UnitNormal(const PrintTriangle& t) {
  const auto corner = [&t](size_t i) { return Vector3{t[i][0], t[i][1], t[i][2]}; };
  const Vector3 n = Cross(Minus(corner(1), corner(0)), Minus(corner(2), corner(0)));
  // Without a direction there is nothing to scale to length 1; the normal is written as zeros.
  if (!HasDirection(n)) return {0, 0, 0};
  const Vector3 unit = Unit(n);
  return {static_cast<float>(unit[0]), static_cast<float>(unit[1]), static_cast<float>(unit[2])};
}

}  // namespace

std::vector<uint8_t> StlBytes(const std::vector<PrintTriangle>& triangles) {
  std::vector<uint8_t> out(StlHeaderSize + 4 + triangles.size() * StlTriangleSize, 0);
  std::memcpy(out.data(), StlHeaderText.data(), StlHeaderText.size());
  PutU32(out.data() + StlHeaderSize, static_cast<uint32_t>(triangles.size()));
  uint8_t* record = out.data() + StlHeaderSize + 4;
  for (const PrintTriangle& triangle : triangles) {
    const PrintPoint normal = UnitNormal(triangle);
    for (size_t k = 0; k < 3; ++k) PutF32(record + 4 * k, normal[k]);
    for (size_t corner = 0; corner < 3; ++corner) {
      // The normal fills bytes 0 to 11; the last coordinate starts at 12 + 24 + 8 = 44.
      for (size_t k = 0; k < 3; ++k) PutF32(record + 12 + 12 * corner + 4 * k, triangle[corner][k]);
    }
    record += StlTriangleSize;  // the attribute word stays 0
  }
  return out;
}
