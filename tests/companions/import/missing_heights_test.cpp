// Points without data: what lies outside the data becomes a flat apron, a
// hole inside it is filled from its rim by the harmonic fill.
#include "companions/import/missing_heights.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Rule = std::function<bool(int, int)>;

// Heights from `height`, with the points `missing` marks invalid and set to
// an extreme value that must never come back.
TerrainGrid Surface(const std::function<double(int, int)>& height, const Rule& missing) {
  TerrainGrid grid;
  for (int r = 0; r < TerrainPoints; ++r) {
    for (int c = 0; c < TerrainPoints; ++c) {
      const auto at = static_cast<size_t>(PointIndex(r, c));
      grid.Valid[at] = missing(r, c) ? 0 : 1;
      grid.Heights[at] = missing(r, c) ? -32768.0 : height(r, c);
    }
  }
  return grid;
}

double Plane(int r, int c) { return 100.0 + 0.75 * r - 1.5 * c; }

// A ragged rim: heights that jump from point to point.
double Ragged(int r, int c) { return 50.0 + static_cast<double>((r * 7919 + c * 104729) % 97); }

bool Box(int r, int c, int top, int left, int bottom, int right) {
  return r >= top && r <= bottom && c >= left && c <= right;
}

char Letter(PointKind kind) { return kind == PointKind::Data ? 'd' : kind == PointKind::Hole ? 'h' : 'o'; }

struct KindCase {
  std::string Name;
  Rule Missing;
  // Points and the kind each must have.
  std::vector<std::array<int, 2>> Points;
  std::string Kinds;
};

class ClassifyCases : public testing::TestWithParam<KindCase> {};

TEST_P(ClassifyCases, TellsOutsideFromHoles) {
  const KindCase& test = GetParam();
  const std::vector<PointKind> kinds = ClassifyPoints(Surface(Plane, test.Missing));
  std::string got;
  for (const auto& point : test.Points) got += Letter(kinds[static_cast<size_t>(PointIndex(point[0], point[1]))]);
  EXPECT_EQ(got, test.Kinds);
}

INSTANTIATE_TEST_SUITE_P(
    MissingHeights, ClassifyCases,
    testing::Values(KindCase{"NoGap", [](int, int) { return false; }, {{0, 0}, {128, 128}, {257, 257}}, "ddd"},
                    // A border and an island in it: the border is outside, a box inside
                    // the data is a hole.
                    KindCase{"BorderAndHole",
                             [](int r, int c) { return r < 3 || c > 254 || Box(r, c, 100, 100, 110, 120); },
                             {{0, 5}, {2, 100}, {50, 257}, {105, 110}, {100, 100}, {99, 100}, {3, 5}},
                             "ooohhdd"},
                    // A bay that reaches the edge along a one-point channel is outside
                    // the data all the way in.
                    KindCase{"BayThroughAChannel",
                             [](int r, int c) { return (c == 40 && r <= 60) || Box(r, c, 60, 30, 80, 50); },
                             {{0, 40}, {30, 40}, {70, 45}, {0, 41}},
                             "oood"},
                    // Gaps that meet only at a corner stay apart: the inner one is a hole.
                    KindCase{"CornerOnly",
                             [](int r, int c) { return (r <= 10 && c <= 10) || Box(r, c, 11, 11, 20, 20); },
                             {{0, 0}, {10, 10}, {11, 11}, {20, 20}, {10, 11}},
                             "oohhd"},
                    KindCase{"EverythingMissing", [](int, int) { return true; }, {{0, 0}, {128, 128}}, "oo"}),
    [](const testing::TestParamInfo<KindCase>& info) { return info.param.Name; });

TEST(FillHoles, FillsAHoleInAPlaneOnThatPlane) {
  const Rule missing = [](int r, int c) { return Box(r, c, 40, 60, 140, 200) || Box(r, c, 200, 10, 202, 12); };
  TerrainGrid grid = Surface(Plane, missing);
  const std::vector<PointKind> kinds = ClassifyPoints(grid);
  EXPECT_EQ(FillHoles(grid, kinds), 101L * 141 + 9);
  for (int r = 0; r < TerrainPoints; ++r) {
    for (int c = 0; c < TerrainPoints; ++c) {
      ASSERT_NEAR(grid.Heights[static_cast<size_t>(PointIndex(r, c))], Plane(r, c), 1e-6) << r << ", " << c;
      ASSERT_EQ(grid.Valid[static_cast<size_t>(PointIndex(r, c))], 1) << r << ", " << c;
    }
  }
}

TEST(FillHoles, IsHarmonicAndStaysWithinEachRim) {
  // Two holes with rims of very different heights: each keeps to its own.
  const auto height = [](int r, int c) { return c < 128 ? Ragged(r, c) : 1000.0 + Ragged(r, c); };
  const Rule missing = [](int r, int c) {
    return Box(r, c, 30, 20, 90, 100) || (std::hypot(r - 180.0, c - 190.0) < 40.0);
  };
  TerrainGrid grid = Surface(height, missing);
  const TerrainGrid before = grid;
  const std::vector<PointKind> kinds = ClassifyPoints(grid);
  FillHoles(grid, kinds);
  for (int r = 0; r < TerrainPoints; ++r) {
    for (int c = 0; c < TerrainPoints; ++c) {
      const double filled = grid.Heights[static_cast<size_t>(PointIndex(r, c))];
      if (!missing(r, c)) {
        ASSERT_EQ(filled, before.Heights[static_cast<size_t>(PointIndex(r, c))]) << r << ", " << c;
        continue;
      }
      // Each filled point is the mean of its four neighbours.
      const double mean = (grid.Heights[static_cast<size_t>(PointIndex(r - 1, c))] +
                           grid.Heights[static_cast<size_t>(PointIndex(r + 1, c))] +
                           grid.Heights[static_cast<size_t>(PointIndex(r, c - 1))] +
                           grid.Heights[static_cast<size_t>(PointIndex(r, c + 1))]) /
                          4.0;
      ASSERT_NEAR(filled, mean, 1e-6) << r << ", " << c;
      ASSERT_GE(filled, c < 128 ? 50.0 : 1050.0) << r << ", " << c;
      ASSERT_LE(filled, c < 128 ? 146.0 : 1146.0) << r << ", " << c;
    }
  }
}

TEST(LayApron, SetsTheOutsideToTheLowestDataAndLeavesTheRest) {
  const Rule missing = [](int r, int c) { return r > 200 || c < 5 || Box(r, c, 50, 50, 60, 60); };
  TerrainGrid grid = Surface(Plane, missing);
  const TerrainGrid before = grid;
  const std::vector<PointKind> kinds = ClassifyPoints(grid);
  // The plane's lowest data point: row 0, column 257.
  EXPECT_EQ(LayApron(grid, kinds), Plane(0, 257));
  for (int r = 0; r < TerrainPoints; ++r) {
    for (int c = 0; c < TerrainPoints; ++c) {
      const auto at = static_cast<size_t>(PointIndex(r, c));
      if (Box(r, c, 50, 50, 60, 60)) {
        ASSERT_EQ(grid.Valid[at], 0) << "a hole is not the apron's: " << r << ", " << c;
      } else if (missing(r, c)) {
        ASSERT_EQ(grid.Heights[at], Plane(0, 257)) << r << ", " << c;
        ASSERT_EQ(grid.Valid[at], 1) << r << ", " << c;
      } else {
        ASSERT_EQ(grid.Heights[at], before.Heights[at]) << r << ", " << c;
      }
    }
  }
  EXPECT_EQ(CountKind(kinds, PointKind::Hole), 121);
  EXPECT_EQ(CountKind(kinds, PointKind::Outside), 57L * 258 + 201L * 5);
}

}  // namespace
