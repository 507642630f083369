// The simplified surface of a height grid: surfaces whose answer is known
// (a plane, a single spike), real terrains at several bounds, the points
// outside the data, and the mesh that goes to the writers. A model of its
// own checks every result: each grid point located in the triangles by its
// own walk over their boxes, the surface's height there interpolated, the
// triangles' areas summed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "companions/export/height_field.h"
#include "companions/export/simplify.h"
#include "companions/export/simplify_scene.h"
#include "companions/export/vertical_error.h"
#include "tests/companions/export/surface_model.h"
#include "tests/companions/export/terrain_scenes.h"

namespace {

HeightGrid MakeGrid(size_t rows, size_t columns, const std::function<double(size_t, size_t)>& height) {
  HeightGrid grid{rows, columns, {}, {}};
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < columns; ++c) grid.Heights.push_back(height(r, c));
  }
  return grid;
}

// Every grid point inside the data against the triangles whose boxes hold
// it (the model in surface_model.h).
SurfaceCheck Check(const HeightGrid& grid, const GridSurface& surface) {
  std::vector<std::array<uint32_t, 3>> triangles;
  for (const auto& triangle : surface.Triangles) {
    std::array<uint32_t, 3> points{};
    for (size_t k = 0; k < 3; ++k) {
      if (triangle[k] >= surface.Points.size()) {
        SurfaceCheck check;
        check.Problem = "a corner beyond the points";
        return check;
      }
      points[k] = surface.Points[triangle[k]];
    }
    triangles.push_back(points);
  }
  return CheckGridSurface(grid.Rows, grid.Columns, grid.Heights, grid.Outside, triangles);
}

// The bound, and the height field: covered once, no triangle flat or
// turned over.
void ExpectKept(const HeightGrid& grid, const GridSurface& surface, double bound, const std::string& what) {
  const SurfaceCheck check = Check(grid, surface);
  EXPECT_EQ(check.Problem, "") << what;
  EXPECT_LE(check.LargestError, bound * (1 + 1e-12)) << what;
  EXPECT_EQ(check.Uncovered, 0u) << what;
  EXPECT_EQ(check.Flat, 0u) << what;
  EXPECT_EQ(check.DoubledArea, check.GridDoubledArea) << what;
  EXPECT_TRUE(std::is_sorted(surface.Points.begin(), surface.Points.end())) << what;
}

std::set<uint32_t> Corners(const HeightGrid& grid) {
  const auto last = static_cast<uint32_t>(grid.Columns - 1);
  const auto top = static_cast<uint32_t>((grid.Rows - 1) * grid.Columns);
  return {0, last, top, top + last};
}

std::set<uint32_t> PointSet(const GridSurface& surface) { return {surface.Points.begin(), surface.Points.end()}; }

TEST(SimplifyKnownAnswers, APlaneNeedsItsFourCornersAtAnyBound) {
  // Integer heights: the plane's own points are found on it exactly.
  const HeightGrid plane = MakeGrid(33, 47, [](size_t r, size_t c) { return 5.0 + 3.0 * double(c) - 2.0 * double(r); });
  for (const double bound : {0.0, 0.25, 1.0, 1e6}) {
    const GridSurface surface = SimplifyHeightGrid(plane, bound);
    EXPECT_EQ(PointSet(surface), Corners(plane)) << "bound " << bound;
    EXPECT_EQ(surface.Triangles.size(), 2u) << "bound " << bound;
    ExpectKept(plane, surface, bound, "plane at bound " + std::to_string(bound));
  }
}

TEST(SimplifyKnownAnswers, ASingleSpikeNeedsItsPeakBelowItsHeight) {
  const uint32_t peak = 9 * 21 + 13;
  const HeightGrid spike = MakeGrid(17, 21, [](size_t r, size_t c) { return r == 9 && c == 13 ? 10.0 : 0.0; });
  for (const double bound : {0.0, 1.0, 5.0, 9.99}) {
    const GridSurface surface = SimplifyHeightGrid(spike, bound);
    EXPECT_EQ(PointSet(surface).count(peak), 1u) << "bound " << bound;
    ExpectKept(spike, surface, bound, "spike at bound " + std::to_string(bound));
  }
  // Above the peak's height the flat ground's two triangles do.
  const GridSurface flat = SimplifyHeightGrid(spike, 10);
  EXPECT_EQ(PointSet(flat), Corners(spike));
  EXPECT_EQ(flat.Triangles.size(), 2u);
}

TEST(SimplifyKnownAnswers, TheSmallestGridAndAStripAreTriangulated) {
  const auto bumpy = [](size_t r, size_t c) { return double((r * 7 + c * 3) % 5); };
  for (const auto& [rows, columns] : {std::pair<size_t, size_t>{2, 2}, {2, 40}, {40, 2}, {3, 3}}) {
    const HeightGrid grid = MakeGrid(rows, columns, bumpy);
    for (const double bound : {0.0, 1.5}) {
      const GridSurface surface = SimplifyHeightGrid(grid, bound);
      ExpectKept(grid, surface, bound,
                 std::to_string(rows) + " x " + std::to_string(columns) + " at bound " + std::to_string(bound));
    }
  }
}

TEST(SimplifyOutside, PointsOutsideTheDataAreNeitherBoundNorKept) {
  const uint32_t peak = 9 * 21 + 13;
  HeightGrid spike = MakeGrid(17, 21, [](size_t r, size_t c) { return r == 9 && c == 13 ? 10.0 : 0.0; });
  // A mask with every point inside is no mask.
  spike.Outside.assign(spike.Heights.size(), 0);
  const GridSurface inside = SimplifyHeightGrid(spike, 1);
  EXPECT_EQ(PointSet(inside).count(peak), 1u);
  spike.Outside[peak] = 1;
  const GridSurface cut = SimplifyHeightGrid(spike, 1);
  EXPECT_EQ(PointSet(cut), Corners(spike));
  ExpectKept(spike, cut, 1, "spike outside the data");
}

// A grid mesh of the heights, 30 apart in x and y, split as tervolk splits
// its cells; facing -1 turns every face clockwise.
SceneMesh GridMesh(const HeightGrid& grid, int facing) {
  SceneMesh mesh;
  mesh.Name = "Landscape";
  for (size_t r = 0; r < grid.Rows; ++r) {
    for (size_t c = 0; c < grid.Columns; ++c) {
      mesh.Points.push_back({1000 + 30.0 * double(c), -500 + 30.0 * double(r), grid.Heights[r * grid.Columns + c]});
    }
  }
  auto at = [&](size_t r, size_t c) { return static_cast<uint32_t>(r * grid.Columns + c); };
  for (size_t r = 0; r + 1 < grid.Rows; ++r) {
    for (size_t c = 0; c + 1 < grid.Columns; ++c) {
      std::array<uint32_t, 3> first{at(r, c), at(r, c + 1), at(r + 1, c + 1)};
      std::array<uint32_t, 3> second{at(r, c), at(r + 1, c + 1), at(r + 1, c)};
      if (facing < 0) {
        std::swap(first[1], first[2]);
        std::swap(second[1], second[2]);
      }
      mesh.Faces.push_back(first);
      mesh.Faces.push_back(second);
    }
  }
  return mesh;
}

double ShadowArea(const SceneMesh& mesh, const std::array<uint32_t, 3>& face) {
  const Vector3& a = mesh.Points[face[0]];
  const Vector3& b = mesh.Points[face[1]];
  const Vector3& c = mesh.Points[face[2]];
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

TEST(SimplifyMesh, KeepsTheGridsPointsAndTurningAndHoldsTheBound) {
  const HeightGrid hills = MakeGrid(40, 30, [](size_t r, size_t c) {
    return 100 * std::sin(double(r) / 6) * std::cos(double(c) / 5) + double(r * c % 7);
  });
  for (const int facing : {1, -1}) {
    const SceneMesh mesh = GridMesh(hills, facing);
    HeightFieldGrid grid;
    ASSERT_TRUE(FindHeightFieldGrid(mesh, grid));
    ASSERT_EQ(grid.Facing, facing);
    ASSERT_TRUE(IsEvenGrid(mesh, grid));
    const SceneMesh simplified = SimplifiedMesh(mesh, grid, 2.5, {});
    EXPECT_EQ(simplified.Name, mesh.Name);
    EXPECT_LT(simplified.Points.size(), mesh.Points.size());
    std::set<Vector3> original(mesh.Points.begin(), mesh.Points.end());
    for (const Vector3& p : simplified.Points) EXPECT_EQ(original.count(p), 1u);
    for (const auto& face : simplified.Faces) {
      ASSERT_GT(ShadowArea(simplified, face) * facing, 0) << "facing " << facing;
    }
    const VerticalError error = MeasureVerticalError(mesh.Points, {}, simplified);
    EXPECT_EQ(error.Uncovered, 0u);
    EXPECT_EQ(error.Measured, mesh.Points.size());
    EXPECT_LE(error.Largest, 2.5 + 1e-9);
    EXPECT_GT(error.Largest, 1.0) << "the bound is used, not far undercut";
  }
}

TEST(SimplifyMesh, OnlyAnEvenGridIsEven) {
  const HeightGrid flat = MakeGrid(5, 6, [](size_t, size_t) { return 0.0; });
  SceneMesh mesh = GridMesh(flat, 1);
  HeightFieldGrid grid;
  ASSERT_TRUE(FindHeightFieldGrid(mesh, grid));
  EXPECT_TRUE(IsEvenGrid(mesh, grid));
  // A float's rounding is even; a tenth of a step is not.
  mesh.Points[17][0] += 1e-4;
  EXPECT_TRUE(IsEvenGrid(mesh, grid));
  mesh.Points[17][0] += 3;
  ASSERT_TRUE(FindHeightFieldGrid(mesh, grid));
  EXPECT_FALSE(IsEvenGrid(mesh, grid));
}

TEST(SimplifyWholeScene, GridsSimplifiedOtherMeshesKeptPointsOutsideTheDataUnbound) {
  const HeightGrid spike = MakeGrid(17, 21, [](size_t r, size_t c) { return r == 9 && c == 13 ? 10.0 : 0.0; });
  Scene scene;
  scene.Meshes.push_back(GridMesh(spike, -1));
  SceneMesh single;
  single.Name = "Single";
  single.Points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 5}};
  single.Faces = {{0, 1, 2}};
  scene.Meshes.push_back(single);
  scene.Meshes.push_back(SceneMesh{});
  const TerrainUnit units;

  const SimplifiedScene kept = SimplifyScene(scene, 1, units, {});
  ASSERT_EQ(kept.Written.Meshes.size(), 3u);
  EXPECT_EQ(kept.Facing, (std::vector<int>{-1, 0, 0}));
  EXPECT_EQ(kept.Simplified, 1u);
  EXPECT_EQ(kept.OriginalPoints, spike.Heights.size());
  EXPECT_EQ(kept.Points, kept.Written.Meshes[0].Points.size());
  EXPECT_EQ(kept.Triangles, kept.Written.Meshes[0].Faces.size());
  EXPECT_LE(kept.LargestError, 1);
  EXPECT_EQ(kept.Written.Meshes[1].Points, single.Points);
  EXPECT_EQ(kept.Written.Meshes[1].Faces, single.Faces);
  EXPECT_EQ(kept.Notes,
            (std::vector<std::string>{
                "mesh \"Single\" is not an evenly spaced height-field grid: written as it is, not simplified"}));
  // Around a spike on flat ground the surface can be exact.
  EXPECT_EQ(kept.LargestError, 0);
  EXPECT_EQ(SimplificationReport(kept, units), "max vertical error 0 units; " + std::to_string(kept.Points) +
                                                   " of 357 vertices, " + std::to_string(kept.Triangles) +
                                                   " triangles");

  // The spike outside the data: the flat ground's corners do.
  std::vector<uint8_t> mask(spike.Heights.size(), 0);
  mask[9 * 21 + 13] = 1;
  const SimplifiedScene cut = SimplifyScene(scene, 1, units, {mask});
  EXPECT_EQ(SimplificationReport(cut, units), "max vertical error 0 units; 4 of 357 vertices, 2 triangles");
}

TEST(SimplifyWholeScene, TheBoundAndTheErrorInTheTerrainsUnit) {
  const HeightGrid hills = MakeGrid(40, 30, [](size_t r, size_t c) {
    return 100 * std::sin(double(r) / 6) * std::cos(double(c) / 5) + double(r * c % 7);
  });
  Scene scene;
  scene.Meshes.push_back(GridMesh(hills, 1));
  // One scene unit is 2 m: 3 m are 1.5 units.
  const TerrainUnit metres{0.5, "m"};
  const SimplifiedScene inMetres = SimplifyScene(scene, 3, metres, {});
  const SimplifiedScene inUnits = SimplifyScene(scene, 1.5, TerrainUnit{}, {});
  EXPECT_EQ(inMetres.Written.Meshes[0].Points, inUnits.Written.Meshes[0].Points);
  EXPECT_DOUBLE_EQ(inMetres.LargestError, 2 * inUnits.LargestError);
  EXPECT_LE(inMetres.LargestError, 3);
  EXPECT_NE(SimplificationReport(inMetres, metres).find(" m; "), std::string::npos);
}

HeightGrid GridOfTerrain(const Scene& scene) {
  const SceneMesh& mesh = scene.Meshes.at(0);
  HeightFieldGrid found;
  EXPECT_TRUE(FindHeightFieldGrid(mesh, found));
  HeightGrid grid{found.Rows, found.Columns, {}, {}};
  for (const Vector3& p : mesh.Points) grid.Heights.push_back(p[2]);
  return grid;
}

struct TerrainCase {
  const char* Name;
  const TerrainScene& (*Terrain)();
};

class SimplifyTerrain : public testing::TestWithParam<TerrainCase> {};

TEST_P(SimplifyTerrain, EveryPointWithinTheBoundAndFewerPointsForLargerBounds) {
  const TerrainScene& terrain = GetParam().Terrain();
  ASSERT_EQ(terrain.Failure, "");
  ASSERT_EQ(terrain.Read.Meshes.size(), 1u);
  const HeightGrid grid = GridOfTerrain(terrain.Read);
  ASSERT_EQ(grid.Rows * grid.Columns, 16641u);
  size_t previous = grid.Heights.size() + 1;
  for (const double bound : {0.0, 1.0, 5.0, 20.0}) {
    const GridSurface surface = SimplifyHeightGrid(grid, bound);
    ExpectKept(grid, surface, bound, std::string(GetParam().Name) + " at bound " + std::to_string(bound));
    EXPECT_LT(surface.Points.size(), previous) << "bound " << bound;
    previous = surface.Points.size();
    // Euler: a triangulated rectangle with V points, B of them on its border.
    EXPECT_LE(surface.Triangles.size(), 2 * surface.Points.size() - 4);
  }
  EXPECT_LT(previous, grid.Heights.size() / 2) << "at 20, half the points are plenty";
}

// What the export writes: the terrain's points are floats, not exactly an
// even grid (Jacksboro's lie up to about 1e-4 units off it), yet the measure
// on the written triangles finds every point within the bound.
TEST_P(SimplifyTerrain, TheWrittenSurfaceKeepsTheBoundByItsOwnMeasure) {
  const TerrainScene& terrain = GetParam().Terrain();
  ASSERT_EQ(terrain.Failure, "");
  for (const double bound : {0.0, 1.0, 5.0, 20.0}) {
    const SimplifiedScene written = SimplifyScene(terrain.Read, bound, TerrainUnit{}, {});
    ASSERT_EQ(written.Simplified, 1u);
    EXPECT_LE(written.LargestError, bound) << GetParam().Name << " at bound " << bound;
    const VerticalError error = MeasureVerticalError(terrain.Read.Meshes[0].Points, {}, written.Written.Meshes[0]);
    EXPECT_EQ(error.Uncovered, 0u);
    EXPECT_EQ(error.Largest, written.LargestError);
  }
}

// Cut to an outline: an oval country with a lake, and an island off its
// coast, on the terrain's 129 x 129 points; the cells kept are those with a
// corner inside.
bool InsideTheOutline(int r, int c) {
  const auto within = [&](double cr, double cc, double radiusR, double radiusC) {
    const double dr = (r - cr) / radiusR, dc = (c - cc) / radiusC;
    return dr * dr + dc * dc <= 1;
  };
  return (within(60, 66, 50, 38) && !within(55, 70, 9, 12)) || within(116, 14, 7, 6);
}

TEST_P(SimplifyTerrain, CutToAnOutlineTheWrittenTrianglesTileExactlyTheKeptCellsWithinTheBound) {
  const TerrainScene& terrain = GetParam().Terrain();
  ASSERT_EQ(terrain.Failure, "");
  const SceneMesh& mesh = terrain.Read.Meshes.at(0);
  constexpr int Side = 129, Cells = Side - 1;
  ASSERT_EQ(mesh.Points.size(), size_t{Side} * Side);
  std::vector<uint8_t> outside(mesh.Points.size(), 0), cells(size_t{Cells} * Cells, 0);
  for (int r = 0; r < Side; ++r) {
    for (int c = 0; c < Side; ++c) outside[r * Side + c] = InsideTheOutline(r, c) ? 0 : 1;
  }
  size_t keptCells = 0;
  for (int r = 0; r < Cells; ++r) {
    for (int c = 0; c < Cells; ++c) {
      const bool data = !outside[r * Side + c] || !outside[r * Side + c + 1] || !outside[(r + 1) * Side + c] ||
                        !outside[(r + 1) * Side + c + 1];
      cells[r * Cells + c] = data ? 1 : 0;
      keptCells += data ? 1 : 0;
    }
  }
  std::map<std::pair<double, double>, uint32_t> gridPoint;
  for (size_t i = 0; i < mesh.Points.size(); ++i) gridPoint[{mesh.Points[i][0], mesh.Points[i][1]}] = uint32_t(i);
  const HeightGrid grid = GridOfTerrain(terrain.Read);
  for (const double bound : {0.0, 5.0, 20.0}) {
    const std::string what = std::string(GetParam().Name) + " at bound " + std::to_string(bound);
    const SimplifiedScene written = SimplifyScene(terrain.Read, bound, TerrainUnit{}, {outside}, {cells});
    ASSERT_EQ(written.Simplified, 1u) << what;
    const SceneMesh& cut = written.Written.Meshes[0];
    std::vector<std::array<uint32_t, 3>> triangles;
    int64_t doubledArea = 0;
    size_t outsideCells = 0, flat = 0;
    for (const auto& face : cut.Faces) {
      std::array<uint32_t, 3> points{};
      int64_t x[3], y[3];
      for (size_t k = 0; k < 3; ++k) {
        const Vector3& p = cut.Points.at(face[k]);
        const auto found = gridPoint.find({p[0], p[1]});
        ASSERT_NE(found, gridPoint.end()) << what << ": a point that is none of the grid's";
        points[k] = found->second;
        x[k] = found->second % Side;
        y[k] = found->second / Side;
      }
      triangles.push_back(points);
      const int64_t area = std::abs((x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]));
      doubledArea += area;
      flat += area == 0 ? 1 : 0;
      const int64_t cellRow = std::min<int64_t>((y[0] + y[1] + y[2]) / 3, Cells - 1);
      const int64_t cellColumn = std::min<int64_t>((x[0] + x[1] + x[2]) / 3, Cells - 1);
      outsideCells += cells[cellRow * Cells + cellColumn] == 0 ? 1 : 0;
    }
    // Every triangle in a kept cell and their areas adding up to the kept
    // cells': a height field covering exactly the cut grid.
    EXPECT_EQ(outsideCells, 0u) << what;
    EXPECT_EQ(flat, 0u) << what;
    EXPECT_EQ(doubledArea, int64_t(2 * keptCells)) << what;
    const SurfaceCheck check = CheckGridSurface(Side, Side, grid.Heights, outside, triangles);
    EXPECT_EQ(check.Problem, "") << what;
    EXPECT_EQ(check.Uncovered, 0u) << what;
    EXPECT_LE(check.LargestError, bound * (1 + 1e-9)) << what;
    EXPECT_LT(cut.Points.size(), mesh.Points.size()) << what;
    // No point is written that no triangle uses.
    std::vector<uint8_t> used(cut.Points.size(), 0);
    for (const auto& face : cut.Faces) {
      for (uint32_t corner : face) used[corner] = 1;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SimplifyTerrain,
                         testing::Values(TerrainCase{"Sample", SampleTerrain},
                                         TerrainCase{"Jacksboro", JacksboroTerrain}),
                         [](const testing::TestParamInfo<TerrainCase>& info) { return info.param.Name; });

// The measure on its own, against surfaces of known distance.
TEST(VerticalErrorMeasure, FindsTheDistanceOfEveryPointAndThoseNoFaceCovers) {
  SceneMesh square;
  square.Points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 10}, {0, 10, 10}};
  square.Faces = {{0, 1, 2}, {0, 2, 3}};
  // On the surface, 3 above a face, 2 below the shared edge, outside the
  // square.
  const std::vector<Vector3> points = {{5, 5, 5}, {8, 2, 5}, {3, 3, 1}, {10, 10, 10}, {11, 5, 0}};
  VerticalError error = MeasureVerticalError(points, {}, square);
  EXPECT_EQ(error.Measured, 5u);
  EXPECT_EQ(error.Uncovered, 1u);
  EXPECT_DOUBLE_EQ(error.Largest, 3);
  // Clockwise faces measure the same; points outside the data not at all.
  for (auto& face : square.Faces) std::swap(face[1], face[2]);
  error = MeasureVerticalError(points, {0, 1, 0, 0, 1}, square);
  EXPECT_EQ(error.Measured, 3u);
  EXPECT_EQ(error.Uncovered, 0u);
  EXPECT_DOUBLE_EQ(error.Largest, 2);
}

}  // namespace
