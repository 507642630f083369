// The ground lengths of a degree: the meridian degree from the equator to
// the pole, the parallel degree shrinking with the cosine of the latitude.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "companions/import/ground.h"

namespace {

TEST(Ground, ADegreeOfLatitudeGrowsFromTheEquatorToThePole) {
  EXPECT_NEAR(MeridianDegreeMetres(0.0), 110574.0, 1.0);
  EXPECT_NEAR(MeridianDegreeMetres(45.0), 111132.0, 1.0);
  EXPECT_NEAR(MeridianDegreeMetres(90.0), 111694.0, 1.0);
  EXPECT_DOUBLE_EQ(MeridianDegreeMetres(-36.6), MeridianDegreeMetres(36.6));
}

TEST(Ground, ADegreeOfLongitudeShrinksWithTheLatitude) {
  EXPECT_DOUBLE_EQ(ParallelDegreeMetres(0.0), 111320.0);
  EXPECT_NEAR(ParallelDegreeMetres(60.0), 55660.0, 1e-6);
  EXPECT_NEAR(ParallelDegreeMetres(90.0), 0.0, 1e-9);
}

TEST(Ground, DistancesCombineBothDirections) {
  // A hundredth of a degree east and north at 60 degrees: 556.6 m and
  // about 1116.3 m.
  // Each measured at the middle latitude: the parallel's degree at 60.005
  // is 0.037 m a hundredth shorter than at 60.
  const double east = 0.01 * 111320.0 * 0.5;
  const double north = 0.01 * MeridianDegreeMetres(60.005);
  const double eastAtTheMiddle = 0.01 * 111320.0 * std::cos(60.005 * std::numbers::pi / 180.0);
  EXPECT_NEAR(GroundDistanceMetres(10.0, 60.0, 10.01, 60.0), east, 1e-6);
  EXPECT_NEAR(GroundDistanceMetres(10.0, 60.0, 10.0, 60.01), north, 1e-6);
  EXPECT_NEAR(GroundDistanceMetres(10.0, 60.0, 10.01, 60.01), std::hypot(eastAtTheMiddle, north), 1e-6);
}

}  // namespace
