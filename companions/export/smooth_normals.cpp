/*
 * Narrows each normal that PointNormals yields to three floats and keeps their order, so entry i
 * here is the i-th normal there.
 */
#include "companions/export/smooth_normals.h"

#include <array>
#include <vector>

#include "companions/scene_read/conventions.h"

std::vector<std::array<float, 3>> SmoothNormals(const SceneMesh& mesh) {
  std::vector<std::array<float, 3>> normals;
  normals.reserve(mesh.Points.size());
  for (const Vector3& n : PointNormals(mesh)) {
    normals.push_back({static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
  }
  return normals;
}
