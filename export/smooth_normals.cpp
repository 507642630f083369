/*
 * Computes one unit normal per point by adding each face's cross product to its three corners and
 * normalising the sums afterwards. The result runs parallel to the mesh's points.
 */
#include "export/smooth_normals.h"

#include <array>
#include <cmath>
#include <vector>

std::vector<std::array<float, 3>> SmoothNormals(const SceneMesh& mesh) {
  std::vector<Vector3> sums(mesh.Points.size(), Vector3{0, 0, 0});
  for (const auto& face : mesh.Faces) {
    const Vector3& a = mesh.Points[face[0]];
    const Vector3& b = mesh.Points[face[1]];
    const Vector3& c = mesh.Points[face[2]];
    const Vector3 u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vector3 v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // Left at its own length, twice the face's area, so that large faces weigh more. Corners
    // (0,0,0), (1,0,0), (0,1,0) give (0,0,1), facing up.
    const Vector3 n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    for (uint32_t index : face) {
      for (size_t k = 0; k < 3; ++k) sums[index][k] += n[k];
    }
  }
  std::vector<std::array<float, 3>> normals(mesh.Points.size());
  for (size_t i = 0; i < sums.size(); ++i) {
    const Vector3& s = sums[i];
    const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    // Faces that cancel, or lengths beyond double's range, leave no
    // direction to take.
    if (!(length > 0) || !std::isfinite(length)) {
      normals[i] = {0, 0, 1};
      continue;
    }
    for (size_t k = 0; k < 3; ++k) normals[i][k] = static_cast<float>(s[k] / length);
  }
  return normals;
}
