// Filling points without data: from their neighbours within reach, the
// nearest valid height beyond, never a value outside the valid ones.
#include <gtest/gtest.h>
#include <gdal.h>

#include <algorithm>
#include <string>

#include "companions/import/fill_nodata.h"

namespace {

// A sloping plane of heights 100 + row + 2 column, with the points that
// rule marks invalid set to an extreme value that must never come back.
template <typename Rule>
TerrainGrid Slope(Rule invalid) {
  TerrainGrid grid;
  for (int r = 0; r < TerrainPoints; ++r) {
    for (int c = 0; c < TerrainPoints; ++c) {
      const auto at = static_cast<size_t>(PointIndex(r, c));
      grid.Heights[at] = invalid(r, c) ? -32768.0 : 100.0 + r + 2.0 * c;
      grid.Valid[at] = invalid(r, c) ? 0 : 1;
    }
  }
  return grid;
}

class FillNoDataTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GDALAllRegister(); }
};

TEST_F(FillNoDataTest, FillsABorderAndHolesWithinTheValidRange) {
  const auto invalid = [](int r, int c) {
    return r < 5 || c > 250 || (r >= 100 && r < 130 && c >= 60 && c < 90) || (r % 17 == 3 && c % 13 == 7);
  };
  TerrainGrid grid = Slope(invalid);
  long missing = TerrainPointCount - ValidPoints(grid);
  long filled = -1;
  EXPECT_FALSE(Failed(FillNoData(grid, filled)));
  EXPECT_EQ(filled, missing);
  EXPECT_EQ(ValidPoints(grid), TerrainPointCount);
  const double lowest = 100.0 + 5, highest = 100.0 + 257 + 2.0 * 250;
  for (int i = 0; i < TerrainPointCount; ++i) {
    ASSERT_GE(grid.Heights[static_cast<size_t>(i)], lowest) << "point " << i;
    ASSERT_LE(grid.Heights[static_cast<size_t>(i)], highest) << "point " << i;
  }
  // Inside the hole the fill stays within the heights of the hole's rim:
  // rows 99 to 130, columns 59 to 90.
  for (int r = 100; r < 130; ++r) {
    for (int c = 60; c < 90; ++c) {
      const double height = grid.Heights[static_cast<size_t>(PointIndex(r, c))];
      ASSERT_GE(height, 100.0 + 99 + 2 * 59) << "row " << r << ", column " << c;
      ASSERT_LE(height, 100.0 + 130 + 2 * 90) << "row " << r << ", column " << c;
    }
  }
}

TEST_F(FillNoDataTest, PointsFarFromDataTakeTheNearestValidHeight) {
  // One valid corner: everything beyond GDAL's reach of 100 points gets its
  // height too.
  TerrainGrid grid = Slope([](int r, int c) { return r > 0 || c > 0; });
  long filled = -1;
  EXPECT_FALSE(Failed(FillNoData(grid, filled)));
  EXPECT_EQ(filled, TerrainPointCount - 1);
  for (int i = 0; i < TerrainPointCount; ++i) ASSERT_EQ(grid.Heights[static_cast<size_t>(i)], 100.0) << "point " << i;
}

TEST_F(FillNoDataTest, AGridWithoutGapsIsLeftAsItWas) {
  TerrainGrid grid = Slope([](int, int) { return false; });
  const TerrainGrid before = grid;
  long filled = -1;
  EXPECT_FALSE(Failed(FillNoData(grid, filled)));
  EXPECT_EQ(filled, 0);
  EXPECT_EQ(grid.Heights, before.Heights);
}

TEST(FillFromNearest, TakesTheHeightOfTheClosestValidPoint) {
  TerrainGrid grid;
  std::fill(grid.Valid.begin(), grid.Valid.end(), 0);
  grid.Valid[static_cast<size_t>(PointIndex(0, 0))] = 1;
  grid.Heights[static_cast<size_t>(PointIndex(0, 0))] = 7.0;
  grid.Valid[static_cast<size_t>(PointIndex(257, 257))] = 1;
  grid.Heights[static_cast<size_t>(PointIndex(257, 257))] = -3.0;
  FillFromNearest(grid);
  EXPECT_EQ(grid.Heights[static_cast<size_t>(PointIndex(10, 200))], 7.0);
  EXPECT_EQ(grid.Heights[static_cast<size_t>(PointIndex(250, 100))], -3.0);
  EXPECT_EQ(ValidPoints(grid), TerrainPointCount);
}

}  // namespace
