#include "companions/export/height_field.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Twice the signed area of the face's shadow on the x-y plane.
double ShadowArea(const SceneMesh& mesh, const std::array<uint32_t, 3>& face) {
  const Vector3& a = mesh.Points[face[0]];
  const Vector3& b = mesh.Points[face[1]];
  const Vector3& c = mesh.Points[face[2]];
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// The grid test for one choice of the column count. Corners of a cell are
// numbered 0 (r, c), 1 (r, c + 1), 2 (r + 1, c), 3 (r + 1, c + 1); a
// triangle leaves out one of them, and the two triangles of a cell leave out
// opposite corners (0 and 3, or 1 and 2), whose numbers differ in both bits.
bool IsGridOf(const SceneMesh& mesh, size_t columns) {
  const size_t rows = mesh.Points.size() / columns;
  const size_t cells = (rows - 1) * (columns - 1);
  if (mesh.Faces.size() != 2 * cells) return false;
  // Per cell: the number of triangles seen, and the XOR of the corners they
  // leave out.
  std::vector<uint8_t> seen(cells, 0);
  std::vector<uint8_t> leftOut(cells, 0);
  for (const auto& face : mesh.Faces) {
    size_t row[3], column[3];
    for (size_t k = 0; k < 3; ++k) {
      row[k] = face[k] / columns;
      column[k] = face[k] % columns;
    }
    const size_t r = std::min({row[0], row[1], row[2]});
    const size_t c = std::min({column[0], column[1], column[2]});
    if (std::max({row[0], row[1], row[2]}) != r + 1 || std::max({column[0], column[1], column[2]}) != c + 1)
      return false;
    unsigned used = 0;
    for (size_t k = 0; k < 3; ++k) used |= 1u << ((row[k] - r) * 2 + (column[k] - c));
    if (std::popcount(used) != 3) return false;
    const size_t cell = r * (columns - 1) + c;
    if (++seen[cell] > 2) return false;
    leftOut[cell] = static_cast<uint8_t>(leftOut[cell] ^ std::countr_zero(~used & 15u));
  }
  for (size_t cell = 0; cell < cells; ++cell) {
    if (seen[cell] != 2 || leftOut[cell] != 3) return false;
  }
  return true;
}

}  // namespace

bool FindHeightFieldGrid(const SceneMesh& mesh, HeightFieldGrid& grid) {
  const size_t points = mesh.Points.size();
  if (points < 4 || mesh.Faces.empty()) return false;
  int facing = 0;
  for (const auto& face : mesh.Faces) {
    const double area = ShadowArea(mesh, face);
    const int sense = area > 0 ? 1 : area < 0 ? -1 : 0;
    if (sense == 0 || (facing != 0 && sense != facing)) return false;
    facing = sense;
  }
  // The topology alone fixes the column count for all but freak cases; the
  // first count whose grid fits is taken.
  for (size_t columns = 2; columns <= points / 2; ++columns) {
    if (points % columns != 0) continue;
    if (IsGridOf(mesh, columns)) {
      grid = {points / columns, columns, facing};
      return true;
    }
  }
  return false;
}
