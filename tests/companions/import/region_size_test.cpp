// The growth that takes a region's camera a whole unit off its target: for
// flat ground the camera then stands exactly one unit off along some axis,
// and any heights only move it further.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "companions/import/framing.h"
#include "companions/import/region_size.h"

namespace {

double Reach(const TerrainBox& box, const CameraRequest& camera) {
  const CameraPlacement placement = PlaceCamera(box, camera);
  double reach = 0.0;
  for (size_t i = 0; i < 3; ++i) reach = std::max(reach, std::fabs(placement.Position[i] - placement.Target[i]));
  return reach;
}

TEST(RegionSize, GrowthPutsTheCameraAWholeUnitOff) {
  for (const CameraRequest camera :
       {CameraRequest{}, CameraRequest{45, 89, 1}, CameraRequest{300, -60, 10000}, CameraRequest{180, 0, 1}}) {
    const double growth = CameraGrowth(0.3, 0.2, camera);
    TerrainBox grown;
    grown.SpacingX = 0.3 * growth / 256;
    grown.SpacingY = 0.2 * growth / 256;
    EXPECT_NEAR(Reach(grown, camera), 1.0, 1e-9) << camera.Lens << " " << camera.Elevation;
    // Heights spread about the mean: the camera stands further off.
    grown.LowestHeight = -0.5;
    grown.HighestHeight = 0.5;
    EXPECT_GE(Reach(grown, camera), 1.0 - 1e-9) << camera.Lens << " " << camera.Elevation;
  }
}

TEST(RegionSize, TheSmallestRegionIsRoundedUp) {
  const PixelRegion region{10, 10, 0.001, 0.002};
  EXPECT_EQ(SmallestRegion(region, {2.0, 3.0}, 12.34567),
            "the smallest region the source allows there is 0.01235 x 0.0247 pixels (0.0247 m x 0.07408 m)");
}

}  // namespace
