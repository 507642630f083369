#include "export/stl.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// A header that begins with "solid" makes some readers take the file for
// ASCII STL, so it names the writer instead.
constexpr std::string_view StlHeaderText = "binary STL written by tervolk-export";
static_assert(StlHeaderText.size() <= StlHeaderSize);

void PutLittle32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

void PutFloat(uint8_t* out, float value) { PutLittle32(out, std::bit_cast<uint32_t>(value)); }

PrintPoint UnitNormal(const PrintTriangle& t) {
  const double u[3] = {double{t[1][0]} - t[0][0], double{t[1][1]} - t[0][1], double{t[1][2]} - t[0][2]};
  const double v[3] = {double{t[2][0]} - t[0][0], double{t[2][1]} - t[0][1], double{t[2][2]} - t[0][2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0)) return {0, 0, 0};
  return {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length), static_cast<float>(n[2] / length)};
}

}  // namespace

std::vector<uint8_t> StlBytes(const std::vector<PrintTriangle>& triangles) {
  std::vector<uint8_t> out(StlHeaderSize + 4 + triangles.size() * StlTriangleSize, 0);
  std::memcpy(out.data(), StlHeaderText.data(), StlHeaderText.size());
  PutLittle32(out.data() + StlHeaderSize, static_cast<uint32_t>(triangles.size()));
  uint8_t* record = out.data() + StlHeaderSize + 4;
  for (const PrintTriangle& triangle : triangles) {
    const PrintPoint normal = UnitNormal(triangle);
    for (size_t k = 0; k < 3; ++k) PutFloat(record + 4 * k, normal[k]);
    for (size_t corner = 0; corner < 3; ++corner) {
      for (size_t k = 0; k < 3; ++k) PutFloat(record + 12 + 12 * corner + 4 * k, triangle[corner][k]);
    }
    record += StlTriangleSize;  // the attribute word stays 0
  }
  return out;
}
