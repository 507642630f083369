// Vertex normals: unit length, the faces' own direction on a plane, the
// area-weighted mean on a ridge, +z where no face gives one.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "companions/export/smooth_normals.h"

namespace {

TEST(SmoothNormals, FollowThePlaneTheFacesLieIn) {
  // A plane z = x / 2, as two triangles counter-clockwise from above, and a
  // point that no face uses.
  SceneMesh mesh;
  mesh.Points = {{0, 0, 0}, {2, 0, 1}, {2, 2, 1}, {0, 2, 0}, {9, 9, 9}};
  mesh.Faces = {{0, 1, 2}, {0, 2, 3}};
  const auto normals = SmoothNormals(mesh);
  ASSERT_EQ(normals.size(), 5u);
  const double length = std::sqrt(1.25);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(normals[size_t(i)][0], static_cast<float>(-0.5 / length)) << "point " << i;
    EXPECT_FLOAT_EQ(normals[size_t(i)][1], 0.0f) << "point " << i;
    EXPECT_FLOAT_EQ(normals[size_t(i)][2], static_cast<float>(1 / length)) << "point " << i;
  }
  EXPECT_EQ(normals[4], (std::array<float, 3>{0, 0, 1}));
}

TEST(SmoothNormals, WeighTheFacesOfARidgeByTheirAreas) {
  // Two slopes meeting at the ridge x = 0: the west one 1 wide rising at
  // 45 degrees, the east one 3 wide falling at 45 degrees; the ridge points
  // take the sum of the two faces' cross products, and those are equal in
  // length only when the areas are.
  SceneMesh mesh;
  mesh.Points = {{-1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {3, 0, -2}};
  mesh.Faces = {{0, 1, 2}, {1, 3, 2}};
  const auto normals = SmoothNormals(mesh);
  // West face: cross (1, 0, 1) x (1, 1, 1) = (-1, 0, 1); east face:
  // (3, 0, -3) x (0, 1, 0) = (3, 0, 3). Their sum (2, 0, 4).
  const double length = std::sqrt(20.0);
  EXPECT_FLOAT_EQ(normals[1][0], static_cast<float>(2 / length));
  EXPECT_FLOAT_EQ(normals[1][2], static_cast<float>(4 / length));
  EXPECT_FLOAT_EQ(normals[0][0], static_cast<float>(-1 / std::sqrt(2.0)));
  EXPECT_FLOAT_EQ(normals[3][0], static_cast<float>(1 / std::sqrt(2.0)));
}

}  // namespace
