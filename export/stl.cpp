/*
 * Lays triangles out as a binary STL file in memory: a header with the writer's name, the triangle
 * count, then one fixed-size record per triangle. Each record's normal is worked out from the
 * corners in their given order, so that order decides which way the face points.
 */
#include "export/stl.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/little_endian.h"

namespace {

// A header that begins with "solid" makes some readers take the file for
// ASCII STL, so it names the writer instead.
constexpr std::string_view StlHeaderText = "binary STL written by tervolk-export";
// Keeps the copy of the text from running over the count that follows the header.
static_assert(StlHeaderText.size() <= StlHeaderSize);

PrintPoint UnitNormal(const PrintTriangle& t) {
  const double u[3] = {double{t[1][0]} - t[0][0], double{t[1][1]} - t[0][1], double{t[1][2]} - t[0][2]};
  const double v[3] = {double{t[2][0]} - t[0][0], double{t[2][1]} - t[0][1], double{t[2][2]} - t[0][2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A triangle without area gets a zero normal, where dividing would give NaN.
  if (!(length > 0)) return {0, 0, 0};
  return {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length), static_cast<float>(n[2] / length)};
}

}  // namespace

std::vector<uint8_t> StlBytes(const std::vector<PrintTriangle>& triangles) {
  // Zero-filling at full size pads the header and sets the attribute words, which are not written
  // later.
  std::vector<uint8_t> out(StlHeaderSize + 4 + triangles.size() * StlTriangleSize, 0);
  std::memcpy(out.data(), StlHeaderText.data(), StlHeaderText.size());
  PutU32(out.data() + StlHeaderSize, static_cast<uint32_t>(triangles.size()));
  uint8_t* record = out.data() + StlHeaderSize + 4;
  for (const PrintTriangle& triangle : triangles) {
    const PrintPoint normal = UnitNormal(triangle);
    for (size_t k = 0; k < 3; ++k) PutF32(record + 4 * k, normal[k]);
    for (size_t corner = 0; corner < 3; ++corner) {
      // The normal takes bytes 0 to 11 and each corner 12 more: corner 1's z is at 12 + 12 + 8 =
      // 32.
      for (size_t k = 0; k < 3; ++k) PutF32(record + 12 + 12 * corner + 4 * k, triangle[corner][k]);
    }
    record += StlTriangleSize;  // the attribute word stays 0
  }
  return out;
}
