// The metres per scene unit: the series, the finest value that fits both
// spacings and every height, and the rounding and clamping of heights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "companions/import/units.h"

namespace {

TEST(MetresPerUnit, TheSeriesStepsOneTwoTwoAndAHalfFive) {
  const struct {
    int Step;
    double Metres;
  } cases[] = {{-8, 0.01}, {-7, 0.02}, {-6, 0.025}, {-5, 0.05}, {-4, 0.1}, {-3, 0.2}, {-2, 0.25}, {-1, 0.5},
               {0, 1.0},   {1, 2.0},   {2, 2.5},    {3, 5.0},   {4, 10.0}, {6, 25.0}, {8, 100.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(MetresPerUnitStep(c.Step), c.Metres) << "step " << c.Step;
  for (int k = -30; k < 30; ++k) EXPECT_LT(MetresPerUnitStep(k), MetresPerUnitStep(k + 1)) << "step " << k;
}

struct UnitCase {
  const char* Name;
  double SpacingX, SpacingY, Lowest, Highest;
  double Expected;
};

TEST(MetresPerUnit, TheFinestValueThatFitsBothSpacingsAndEveryHeight) {
  const UnitCase cases[] = {
      // A 1 m lidar tile: 0.005 m keeps 200 units a step, but 1500 m of
      // height needs 0.05 m to stay below 32768 units.
      {"lidar tile on a mountain", 1.0, 1.0, 1480.0, 1520.0, 0.05},
      {"lidar tile at sea level", 1.0, 1.0, 0.0, 60.0, 0.005},
      {"spacing exactly 200 units", 200.0, 10.0, 0.0, 10.0, 1.0},
      {"spacing just over 200 units", 200.01, 10.0, 0.0, 10.0, 2.0},
      {"the wider spacing decides", 10.0, 116.35, 248.0, 1071.0, 1.0},
      {"jacksboro", 116.35, 123.3, 248.0, 1071.0, 1.0},
      {"bathymetry", 1132.07, 857.63, -1426.0, 2172.0, 10.0},
      {"deep trench", 100.0, 100.0, -10994.0, 0.0, 0.5},
      // 32767.4 m rounds to 32767 units; 32767.5 m would round to 32768.
      {"highest whole unit", 1.0, 1.0, 0.0, 32767.4, 1.0},
      {"one past the range", 1.0, 1.0, 0.0, 32767.5, 2.0},
      {"lowest whole unit", 1.0, 1.0, -32768.0, 0.0, 1.0},
      {"Everest exaggerated", 30.0, 30.0, 0.0, 8848.0 * 10, 5.0},
  };
  for (const UnitCase& c : cases) {
    EXPECT_DOUBLE_EQ(ChooseMetresPerUnit(c.SpacingX, c.SpacingY, c.Lowest, c.Highest), c.Expected) << c.Name;
  }
}

TEST(MetresPerUnit, ASpacingFitsAsTheSingleTheHeaderStores) {
  EXPECT_TRUE(SpacingFits(200.0, 1.0));
  EXPECT_TRUE(SpacingFits(-200.0, 1.0));
  // Rounds to the single 200.0: the converter keeps it.
  EXPECT_TRUE(SpacingFits(200.000001, 1.0));
  EXPECT_FALSE(SpacingFits(200.0001, 1.0));
  EXPECT_FALSE(SpacingFits(401.0, 2.0));
}

TEST(MetresPerUnit, ASpacingTooSmallIsOneTheHeaderStoresAsNothing) {
  // The least normal single holds; below it the header would store a
  // denormal or 0, and the converter build a terrain of no size.
  EXPECT_FALSE(SpacingTooSmall(1.2e-38, 1.0));
  EXPECT_FALSE(SpacingTooSmall(-1.2e-38, 1.0));
  EXPECT_TRUE(SpacingTooSmall(1e-39, 1.0));
  EXPECT_TRUE(SpacingTooSmall(1e-300, 1e-6));
  EXPECT_TRUE(SpacingTooSmall(100.0, 1e300));
  EXPECT_TRUE(SpacingTooSmall(NAN, 1.0));
  EXPECT_FALSE(SpacingTooSmall(100.0, 0.5));
}

TEST(ScaleHeights, RoundsToTheNearestUnitAndCountsWhatItClamps) {
  // At 2 m a unit: 1.24 m is 0.62 units, 1 m half a unit (halves round away
  // from zero), 65536 m one unit past the range.
  const std::vector<double> metres = {0.0, 1.24, 1.0, -1.0, -1.26, 65534.0, 65536.0, -65536.0, -65538.0, 100000.0};
  const ScaledHeights scaled = ScaleHeights(metres, 2.0);
  EXPECT_EQ(scaled.Units, (std::vector<int16_t>{0, 1, 1, -1, -1, 32767, 32767, -32768, -32768, 32767}));
  EXPECT_EQ(scaled.Clamped, 3);
}

}  // namespace
