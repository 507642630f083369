#pragma once
// A glb read by tinygltf, apart from the code that wrote it, and seen as
// glTF 2.0 defines it: every mesh's triangles placed by their nodes'
// transforms (translation, rotation, scale, from the root down), and the
// first camera's view and projection matrices.
#include <array>
#include <string>
#include <vector>

// 4 x 4, column-major, as OpenGL takes them.
using Matrix4 = std::array<double, 16>;

struct GltfView {
  // Three corners a triangle, in world coordinates.
  std::vector<std::array<double, 3>> Corners;
  // World to the camera's space (its node's world transform inverted).
  Matrix4 View{};
  // glTF's finite perspective projection of yfov, aspectRatio, znear, zfar.
  Matrix4 Projection{};
  double Yfov = 0;
  double AspectRatio = 0;
  double Near = 0;
  double Far = 0;
  // Why the file could not be read or seen; "" when it could.
  std::string Error;
};

GltfView ViewThroughFirstCamera(const std::string& glb);

Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
