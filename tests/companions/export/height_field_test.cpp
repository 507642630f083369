// Which meshes are height fields: grids in any face order, with either
// diagonal, facing up or down; and the near misses that are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "companions/export/height_field.h"

namespace {

// A rows x columns grid 10 apart with bumpy heights, split along the
// diagonal (r, c) - (r + 1, c + 1) where split(r, c) is true and along the
// other one elsewhere, triangles counter-clockwise seen from +z.
SceneMesh Grid(size_t rows, size_t columns, const std::function<bool(size_t, size_t)>& split) {
  // Yields rows * columns points and 2 * (rows - 1) * (columns - 1) faces: 5 x 7 gives 35 points
  // and 48 faces.
  SceneMesh mesh;
  mesh.Name = "Grid";
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < columns; ++c) {
      // Heights run from 0 to 4. A step along a row changes them by 3 or -2 and a step along a
      // column by 2 or -3, so no grid edge along either axis is level.
      mesh.Points.push_back(
          {10.0 * static_cast<double>(c), 10.0 * static_cast<double>(r), static_cast<double>((r * 7 + c * 3) % 5)});
    }
  }
  // Points are numbered row by row: in a 4 x 4 grid (1, 1) is 5. The faces written out by hand in
  // the cases below rely on this.
  auto at = [&](size_t r, size_t c) { return static_cast<uint32_t>(r * columns + c); };
  // Adding on the left keeps the unsigned bound from wrapping when rows is 0.
  for (size_t r = 0; r + 1 < rows; ++r) {
    for (size_t c = 0; c + 1 < columns; ++c) {
      if (split(r, c)) {
        // Both faces share the edge (r, c) - (r + 1, c + 1). A 2 x 2 grid gives {0, 3, 2} and {1,
        // 3, 0}.
        mesh.Faces.push_back({at(r, c), at(r + 1, c + 1), at(r + 1, c)});
        mesh.Faces.push_back({at(r, c + 1), at(r + 1, c + 1), at(r, c)});
      } else {
        // Here the shared edge is (r, c + 1) - (r + 1, c). A 2 x 2 grid gives {0, 1, 2} and {1, 3,
        // 2}.
        mesh.Faces.push_back({at(r, c), at(r, c + 1), at(r + 1, c)});
        mesh.Faces.push_back({at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)});
      }
    }
  }
  return mesh;
}

SceneMesh TervolkGrid(size_t rows, size_t columns) {
  return Grid(rows, columns, [](size_t, size_t) { return true; });
}

// One mesh and the answer wanted for it. Rows, Columns and Facing are compared only where Expected
// is true, so the refused cases leave them at 0.
struct HeightFieldCase {
  const char* Name;
  std::function<SceneMesh()> Make;
  bool Expected;
  size_t Rows = 0;
  size_t Columns = 0;
  int Facing = 0;
};

class HeightFieldCases : public testing::TestWithParam<HeightFieldCase> {};

TEST_P(HeightFieldCases, FindsTheGridOrRefusesTheMesh) {
  const HeightFieldCase& c = GetParam();
  HeightFieldGrid grid;
  // Fatal on a mismatch, so the grid's fields are not compared after a wrong answer.
  ASSERT_EQ(FindHeightFieldGrid(c.Make(), grid), c.Expected);
  if (!c.Expected) return;
  EXPECT_EQ(grid.Rows, c.Rows);
  EXPECT_EQ(grid.Columns, c.Columns);
  EXPECT_EQ(grid.Facing, c.Facing);
}

// Each case's Name becomes part of its test's name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeightFieldCases,
    testing::Values(HeightFieldCase{"TervolkLayout", [] { return TervolkGrid(5, 7); }, true, 5, 7, 1},
                    HeightFieldCase{"SmallestGrid", [] { return TervolkGrid(2, 2); }, true, 2, 2, 1},
                    HeightFieldCase{"OtherDiagonal", [] { return Grid(4, 3, [](size_t, size_t) { return false; }); },
                                    true, 4, 3, 1},
                    HeightFieldCase{"MixedDiagonals",
                                    [] { return Grid(6, 4, [](size_t r, size_t c) { return (r + c) % 2 == 0; }); },
                                    true, 6, 4, 1},
                    HeightFieldCase{"FacesShuffledAndCornersRotated",
                                    [] {
                                      SceneMesh mesh = TervolkGrid(4, 5);
                                      // A fixed seed, so a failure can be repeated with the same
                                      // standard library.
                                      std::mt19937 random(7);
                                      std::shuffle(mesh.Faces.begin(), mesh.Faces.end(), random);
                                      for (size_t i = 0; i < mesh.Faces.size(); ++i) {
                                        // Rotating a face's corners keeps its winding: {0, 6, 5}
                                        // turned by one is {6, 5, 0}. The i % 3 spreads all three
                                        // starting corners over the faces.
                                        std::rotate(mesh.Faces[i].begin(),
                                                    mesh.Faces[i].begin() + static_cast<long>(i % 3),
                                                    mesh.Faces[i].end());
                                      }
                                      return mesh;
                                    },
                                    true, 4, 5, 1},
                    HeightFieldCase{"MirroredFacesDown",
                                    [] {
                                      SceneMesh mesh = TervolkGrid(3, 4);
                                      // Mirroring x leaves the indices alone but makes every face
                                      // clockwise seen from +z, hence Facing -1 with the same rows
                                      // and columns.
                                      for (auto& p : mesh.Points) p[0] = -p[0];
                                      return mesh;
                                    },
                                    true, 3, 4, -1},
                    HeightFieldCase{"OneFaceMissing",
                                    [] {
                                      SceneMesh mesh = TervolkGrid(4, 4);
                                      // Leaves 17 of the 18 faces, so the last cell is only half
                                      // covered.
                                      mesh.Faces.pop_back();
                                      return mesh;
                                    },
                                    false},
                    HeightFieldCase{"OneFaceTwice",
                                    [] {
                                      SceneMesh mesh = TervolkGrid(4, 4);
                                      // The count stays 18, so counting faces cannot tell: {0, 5,
                                      // 4} is there twice and {11, 15, 10} not at all.
                                      mesh.Faces.back() = mesh.Faces.front();
                                      return mesh;
                                    },
                                    false},
                    HeightFieldCase{"FaceAcrossTwoCells",
                                    [] {
                                      SceneMesh mesh = TervolkGrid(4, 4);
                                      // Points 0, 2 and 5 are (0, 0), (0, 2) and (1, 1), a
                                      // triangle two columns wide. It still faces up and the count
                                      // is unchanged, so only its shape gives it away.
                                      mesh.Faces[0] = {0, 2, 5};
                                      return mesh;
                                    },
                                    false},
                    HeightFieldCase{"OneFaceTurnedOver",
                                    [] {
                                      SceneMesh mesh = TervolkGrid(4, 4);
                                      // Turns {2, 6, 1} into {2, 1, 6}: the same three points, but
                                      // facing down among faces that face up.
                                      std::swap(mesh.Faces[3][1], mesh.Faces[3][2]);
                                      return mesh;
                                    },
                                    false},
                    HeightFieldCase{"VerticalWallWithoutShadow",
                                    [] {
                                      SceneMesh mesh = TervolkGrid(3, 3);
                                      // The indices still form a grid, but with y at 0 for every
                                      // point the rows fall on one line seen from above, and each
                                      // face covers no area there.
                                      for (auto& p : mesh.Points) p[1] = 0;
                                      return mesh;
                                    },
                                    false},
                    HeightFieldCase{"Cube",
                                    [] {
                                      SceneMesh mesh;
                                      // The bits of i are the coordinates: bit 0 is x, bit 1 y,
                                      // bit 2 z, so point 5 is (1, 0, 1).
                                      for (int i = 0; i < 8; ++i)
                                        mesh.Points.push_back({double(i & 1), double(i >> 1 & 1), double(i >> 2)});
                                      // A closed surface: {0, 2, 1} at the bottom faces down, {4,
                                      // 5, 6} at the top faces up, and the sides stand upright.
                                      // Its 12 faces on 8 points also fit no grid, as 2 x 4 points
                                      // would have 6.
                                      mesh.Faces = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                                    {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
                                      return mesh;
                                    },
                                    false},
                    HeightFieldCase{"NoFaces",
                                    [] {
                                      SceneMesh mesh = TervolkGrid(3, 3);
                                      // The nine points stay in their grid places, so the refusal
                                      // has to come from the empty face list.
                                      mesh.Faces.clear();
                                      return mesh;
                                    },
                                    false}),
    [](const testing::TestParamInfo<HeightFieldCase>& info) { return info.param.Name; });

}  // namespace
