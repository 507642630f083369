// The printer's triangles, checked by their own geometry: a solid is closed
// when every directed edge between two corner points occurs once and its
// reverse once; it faces out when its signed volume is positive; and that
// volume must be the prisms' under the grid, worked out here from the points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "companions/export/print_solid.h"

namespace {

// rows x columns points spaced dx and dy apart from x = x0 with heights
// from height(r, c), split as tervolk splits its cells.
SceneMesh GridMesh(size_t rows, size_t columns, double dx, double dy, double (*height)(size_t, size_t), double x0 = 0) {
  // With dx and dy positive, faces turn counterclockwise seen from above and so face up; one
  // negative step mirrors the grid and turns every face down. The "MirroredGridFacingDown" case
  // relies on this. A grid has 2 * (rows - 1) * (columns - 1) faces, so 6 x 9 points give 80.
  SceneMesh mesh;
  mesh.Name = "Landscape";
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < columns; ++c) {
      mesh.Points.push_back({x0 + dx * static_cast<double>(c), dy * static_cast<double>(r), height(r, c)});
    }
  }
  auto at = [&](size_t r, size_t c) { return static_cast<uint32_t>(r * columns + c); };
  for (size_t r = 0; r + 1 < rows; ++r) {
    for (size_t c = 0; c + 1 < columns; ++c) {
      // The cell's two faces run along their shared diagonal in opposite directions, which keeps
      // the surface consistently turned.
      mesh.Faces.push_back({at(r, c), at(r + 1, c + 1), at(r + 1, c)});
      mesh.Faces.push_back({at(r, c + 1), at(r + 1, c + 1), at(r, c)});
    }
  }
  return mesh;
}

double Hills(size_t r, size_t c) {
  return 100 + 40 * std::sin(0.7 * double(r)) * std::cos(0.4 * double(c)) + double(r);
}
// With no range of heights, a default base cannot be a share of it; the flat case therefore
// expects a share of the longer side.
double Flat(size_t, size_t) { return 50; }

using Corner = std::array<float, 3>;

// Every problem with closure and orientation, as text; "" for a closed,
// consistently turned surface without degenerate triangles.
std::string ClosureProblems(const std::vector<PrintTriangle>& triangles) {
  // Keys are the exact float coordinates, with no tolerance: corners that should coincide but
  // differ in the last bit leave their edges unmatched and are reported.
  std::map<std::pair<Corner, Corner>, int> directed;
  std::string problems;
  for (const PrintTriangle& t : triangles) {
    for (int k = 0; k < 3; ++k) ++directed[{t[k], t[(k + 1) % 3]}];
    // Widening the first operand makes the subtraction run in double, so short edges far from the
    // origin don't lose their length to float rounding.
    const double u[3] = {double(t[1][0]) - t[0][0], double(t[1][1]) - t[0][1], double(t[1][2]) - t[0][2]};
    const double v[3] = {double(t[2][0]) - t[0][0], double(t[2][1]) - t[0][1], double(t[2][2]) - t[0][2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // The edge count alone would miss some of these: a triangle a, a, b has the edges a-a, a-b and
    // b-a, where a-a is its own reverse and the other two pair up.
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) problems += "a degenerate triangle\n";
  }
  // An open border edge is reported as 1 and 0. Two neighbours turned against each other give
  // their shared edge a count of 2 one way and 0 the other.
  for (const auto& [edge, count] : directed) {
    const auto reverse = directed.find({edge.second, edge.first});
    if (count != 1 || reverse == directed.end() || reverse->second != 1) {
      problems += "an edge used " + std::to_string(count) + " times one way and " +
                  std::to_string(reverse == directed.end() ? 0 : reverse->second) + " the other\n";
    }
  }
  return problems;
}

// Adds the signed tetrahedra between the origin and each triangle, each a triple product over 6:
// corners (1,0,0), (0,1,0), (0,0,1) give 1/6, and swapping two of them gives -1/6. The sum is the
// enclosed volume only for a closed surface, so it means little unless ClosureProblems finds
// nothing.
double SignedVolume(const std::vector<PrintTriangle>& triangles) {
  double volume = 0;
  for (const PrintTriangle& t : triangles) {
    const double a[3] = {t[0][0], t[0][1], t[0][2]}, b[3] = {t[1][0], t[1][1], t[1][2]},
                 c[3] = {t[2][0], t[2][1], t[2][2]};
    volume +=
        a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return volume / 6;
}

// The volume between the mesh's faces and the plane z = bottom: per face its
// shadow's area times its corners' mean height above the plane.
double PrismVolume(const SceneMesh& mesh, double bottom) {
  double volume = 0;
  for (const auto& f : mesh.Faces) {
    const Vector3 &a = mesh.Points[f[0]], &b = mesh.Points[f[1]], &c = mesh.Points[f[2]];
    // The absolute value makes a grid facing down count like one facing up.
    const double area = std::abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
    // Height is linear across a triangle, so the mean of the corners is the exact mean height, not
    // an estimate.
    volume += area * ((a[2] + b[2] + c[2]) / 3 - bottom);
  }
  return volume;
}

float LowestZ(const std::vector<PrintTriangle>& triangles) {
  // Needs at least one triangle, so callers first assert that the build gave no failure.
  float low = triangles.front()[0][2];
  for (const auto& t : triangles) {
    for (const auto& p : t) low = std::min(low, p[2]);
  }
  return low;
}

Scene SceneOf(std::vector<SceneMesh> meshes) {
  Scene scene;
  scene.Meshes = std::move(meshes);
  return scene;
}

TEST(PrintSurface, IsExactlyTheScenesTrianglesAtTheirPoints) {
  const Scene scene = SceneOf({GridMesh(4, 6, 30, 30, Hills), GridMesh(2, 3, 5, 5, Flat)});
  const PrintMesh print = BuildPrintMesh(scene, {});
  ASSERT_EQ(print.Failure.Reason, "");
  ASSERT_EQ(print.Triangles.size(), scene.Meshes[0].Faces.size() + scene.Meshes[1].Faces.size());
  // Runs on across both meshes, so the order of meshes, faces and corners is checked too. The size
  // assertion before it keeps the index in range: 30 + 4 triangles here.
  size_t n = 0;
  for (const SceneMesh& mesh : scene.Meshes) {
    for (const auto& face : mesh.Faces) {
      for (int k = 0; k < 3; ++k) {
        for (int axis = 0; axis < 3; ++axis) {
          ASSERT_EQ(print.Triangles[n][k][axis], static_cast<float>(mesh.Points[face[k]][axis])) << "triangle " << n;
        }
      }
      ++n;
    }
  }
}

struct SolidCase {
  const char* Name;
  std::vector<SceneMesh> Meshes;
  // As the cases use them, the four values are: close into a solid, base depth (0 for the
  // default), length of the longer side (0 for no scaling), and factor on the heights.
  PrintOptions Options;
  // The bottom's depth below the lowest point, as the case's options mean it.
  double Depth;
  // Triangles: top, bottom, and two per boundary edge of each grid.
  size_t Triangles;
};

// One range over all the meshes together; the first mesh must have a point to start from.
std::pair<double, double> HeightRange(const std::vector<SceneMesh>& meshes) {
  double low = meshes[0].Points[0][2], high = low;
  for (const SceneMesh& mesh : meshes) {
    for (const Vector3& p : mesh.Points) {
      low = std::min(low, p[2]);
      high = std::max(high, p[2]);
    }
  }
  return {low, high};
}

class PrintSolid : public testing::TestWithParam<SolidCase> {};

TEST_P(PrintSolid, IsClosedFacesOutAndHoldsThePrismsVolume) {
  const SolidCase& c = GetParam();
  const PrintMesh print = BuildPrintMesh(SceneOf(c.Meshes), c.Options);
  ASSERT_EQ(print.Failure.Reason, "");
  EXPECT_EQ(ClosureProblems(print.Triangles), "");
  EXPECT_EQ(print.Triangles.size(), c.Triangles);
  const double bottom = HeightRange(c.Meshes).first - c.Depth;
  double expectedVolume = 0;
  // Every mesh reaches down to the shared bottom, not to one of its own. In "TwoMeshesOnOneBottom"
  // the flat grid at 50 is lowest, so the hills, nowhere below 100, also go down to 45. Adding the
  // volumes requires that the grids don't overlap; the second starts at x = 100.
  for (const SceneMesh& mesh : c.Meshes) expectedVolume += PrismVolume(mesh, bottom);
  // The tolerance is relative because the printed corners are rounded to float. A positive
  // expected volume also fails a solid turned inside out.
  EXPECT_NEAR(SignedVolume(print.Triangles), expectedVolume, 1e-5 * expectedVolume);
  EXPECT_FLOAT_EQ(LowestZ(print.Triangles), static_cast<float>(bottom));
}

const SceneMesh HillGrid = GridMesh(6, 9, 30, 20, Hills);
const double HillRange = HeightRange({HillGrid}).second - HeightRange({HillGrid}).first;

// Triangle counts are twice the faces plus two per border edge: 6 x 9 points have 80 faces and 2 *
// (5 + 8) = 26 border edges, so 160 + 52 = 212. The flat grid is 40 long, which makes its default
// base 2. The last argument names each test after its case, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintSolid,
    testing::Values(
        SolidCase{"DefaultBaseIsFivePercentOfTheHeights",
                  {HillGrid},
                  {true, 0, 0, 1},
                  0.05 * HillRange,
                  2 * 80 + 2 * 2 * (5 + 8)},
        SolidCase{"GivenBase", {HillGrid}, {true, 25, 0, 1}, 25, 2 * 80 + 2 * 2 * (5 + 8)},
        SolidCase{"FlatGridTakesItsLongerSide",
                  {GridMesh(3, 5, 10, 10, Flat)},
                  {true, 0, 0, 1},
                  0.05 * 40,
                  2 * 16 + 2 * 2 * (2 + 4)},
        SolidCase{
            "MirroredGridFacingDown", {GridMesh(5, 4, -30, 30, Hills)}, {true, 10, 0, 1}, 10, 2 * 24 + 2 * 2 * (4 + 3)},
        SolidCase{"TwoMeshesOnOneBottom",
                  {GridMesh(4, 4, 10, 10, Hills), GridMesh(3, 3, 10, 10, Flat, 100)},
                  {true, 5, 0, 1},
                  5,
                  2 * 18 + 2 * 2 * (3 + 3) + 2 * 8 + 2 * 2 * (2 + 2)}),
    [](const testing::TestParamInfo<SolidCase>& info) { return info.param.Name; });

TEST(PrintSolid, StretchesHeightsAboutTheLowestPointAndScalesToMillimetres) {
  const SceneMesh mesh = GridMesh(5, 9, 30, 30, Hills);  // 240 x 120 units
  const auto [low, high] = HeightRange({mesh});
  const PrintMesh print = BuildPrintMesh(SceneOf({mesh}), {true, 0, 120, 3});
  ASSERT_EQ(print.Failure.Reason, "");
  EXPECT_EQ(ClosureProblems(print.Triangles), "");
  // No lowest y is kept: the grid starts at y = 0, which scaling leaves there, so the highest y is
  // the whole extent.
  float xLow = 1e9f, xHigh = -1e9f, yHigh = -1e9f, zHigh = -1e9f;
  for (const auto& t : print.Triangles) {
    for (const auto& p : t) {
      xLow = std::min(xLow, p[0]);
      xHigh = std::max(xHigh, p[0]);
      yHigh = std::max(yHigh, p[1]);
      zHigh = std::max(zHigh, p[2]);
    }
  }
  const double scale = 120.0 / 240.0;
  EXPECT_FLOAT_EQ(xHigh - xLow, 120.0f);
  EXPECT_FLOAT_EQ(yHigh, static_cast<float>(120 * scale));
  // Stretching comes before scaling and leaves the lowest point in place: heights from 60 to 140
  // would end at (60 + 3 * 80) * 0.5 = 150, with the bottom at (60 - 12) * 0.5 = 24.
  EXPECT_FLOAT_EQ(zHigh, static_cast<float>((low + 3 * (high - low)) * scale));
  // The default base follows the stretched range.
  EXPECT_FLOAT_EQ(LowestZ(print.Triangles), static_cast<float>((low - 0.05 * 3 * (high - low)) * scale));
}

TEST(PrintSolid, RefusesAMeshThatIsNotAHeightField) {
  SceneMesh box;
  box.Name = "Box01";
  // The bits of i are x, y and z, so point 5 is (1, 0, 1). Points i and i + 4 share x and y at
  // different heights, which no height field allows.
  for (int i = 0; i < 8; ++i) box.Points.push_back({double(i & 1), double(i >> 1 & 1), double(i >> 2)});
  box.Faces = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
               {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  // The valid grid comes first to show that one unsuitable mesh refuses the whole scene, leaving
  // no triangles of the others behind.
  const PrintMesh print = BuildPrintMesh(SceneOf({GridMesh(3, 3, 1, 1, Flat), box}), {true, 0, 0, 1});
  EXPECT_EQ(print.Failure.Reason,
            "mesh \"Box01\" is not a height field (a grid of points with one height each), so it cannot be closed "
            "into a solid");
  EXPECT_TRUE(print.Triangles.empty());
  // The same box prints as an open surface.
  EXPECT_EQ(BuildPrintMesh(SceneOf({box}), {}).Triangles.size(), 12u);
}

TEST(PrintSolid, RefusesABaseTooThinToShowInSinglePrecision) {
  // Near 1e7 neighbouring floats are 1 apart, so a bottom 1e-6 below the lowest point rounds to
  // the same float and the solid would have no thickness there.
  const SceneMesh mesh = GridMesh(3, 3, 10, 10, [](size_t r, size_t) { return 1e7 + double(r); });
  EXPECT_EQ(BuildPrintMesh(SceneOf({mesh}), {true, 1e-6, 0, 1}).Failure.Reason,
            "the base is too thin for the scene's size");
}

}  // namespace
