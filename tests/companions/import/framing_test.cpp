// The camera and the light as header fields: the camera frames the whole
// terrain from the requested bearing, and the light, placed as the converter
// places it, stands where it was asked to seen from the terrain's centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "companions/import/framing.h"
#include "tests/companions/import/converter_light.h"

namespace {

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

struct Seen {
  double Azimuth, Elevation;
};

Seen SeenFrom(const std::array<double, 3>& from, const std::array<double, 3>& to) {
  const double dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
  double azimuth = Degrees(std::atan2(dx, dy));
  if (azimuth < 0) azimuth += 360.0;
  return {azimuth, Degrees(std::atan2(dz, std::hypot(dx, dy)))};
}

double AzimuthGap(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

TerrainBox Box(double spacingX, double spacingY, double lowest, double highest) {
  return {spacingX, spacingY, lowest, highest, (lowest + highest) / 2};
}

TEST(Framing, FieldsOfViewFollowTheLens) {
  EXPECT_NEAR(Degrees(2 * HalfHorizontalView(16)), 90.0, 1e-12);
  EXPECT_NEAR(Degrees(2 * HalfHorizontalView(50)), 35.489, 1e-3);
  // A 4:3 picture: the vertical tangent is three quarters of the horizontal.
  EXPECT_NEAR(std::tan(HalfVerticalView(50)), 0.75 * std::tan(HalfHorizontalView(50)), 1e-12);
}

TEST(Framing, TheCameraStandsOnItsBearingAndFitsEveryCornerTightly) {
  const struct {
    const char* Name;
    TerrainBox Terrain;
    CameraRequest Request;
  } cases[] = {
      {"jacksboro from the south", Box(116.3, 123.3, 248, 1071), {180, 30, 50}},
      {"from the east, wide lens", Box(116.3, 123.3, 248, 1071), {90, 45, 16}},
      {"long and flat, from the north-west", Box(200, 20, -5, 5), {315, 10, 50}},
      {"tall peaks from below the horizon", Box(50, 50, 0, 30000), {200, -20, 35}},
      {"long lens, nearly overhead", Box(100, 100, 0, 2000), {0, 89, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const CameraPlacement placed = PlaceCamera(c.Terrain, c.Request);
    const auto centre = TerrainCentre(c.Terrain);
    EXPECT_EQ(placed.Target, centre);
    const Seen seen = SeenFrom(placed.Target, placed.Position);
    if (c.Request.Elevation < 89) {
      EXPECT_NEAR(AzimuthGap(seen.Azimuth, c.Request.Azimuth), 0.0, 1e-9);
    }
    EXPECT_NEAR(seen.Elevation, c.Request.Elevation, 1e-9);

    // Every corner through a pinhole camera built here: angles off the axis
    // in the level direction and in the upright one.
    std::array<double, 3> forward;
    for (size_t k = 0; k < 3; ++k) forward[k] = (placed.Target[k] - placed.Position[k]) / placed.Distance;
    const double a = c.Request.Azimuth * std::numbers::pi / 180.0;
    const std::array<double, 3> right = {-std::cos(a), std::sin(a), 0.0};
    const std::array<double, 3> up = {right[1] * forward[2], -right[0] * forward[2],
                                      right[0] * forward[1] - right[1] * forward[0]};
    const double tanH = 16.0 / c.Request.Lens, tanV = 12.0 / c.Request.Lens;
    double widest = 0;
    for (int corner = 0; corner < 8; ++corner) {
      const std::array<double, 3> p = {(corner & 1) ? 256 * c.Terrain.SpacingX : 0.0,
                                       (corner & 2) ? 256 * c.Terrain.SpacingY : 0.0,
                                       (corner & 4) ? c.Terrain.HighestHeight : c.Terrain.LowestHeight};
      double depth = 0, across = 0, upward = 0;
      for (size_t k = 0; k < 3; ++k) {
        depth += (p[k] - placed.Position[k]) * forward[k];
        across += (p[k] - placed.Position[k]) * right[k];
        upward += (p[k] - placed.Position[k]) * up[k];
      }
      ASSERT_GT(depth, 0) << "corner " << corner << " behind the camera";
      widest = std::max({widest, std::fabs(across) / depth / tanH, std::fabs(upward) / depth / tanV});
    }
    EXPECT_NEAR(widest, 1.0, 1e-9);
  }
}

// The angle on the sky between two directions given as bearing and elevation.
double SkyAngle(double azimuth0, double elevation0, double azimuth1, double elevation1) {
  const double r = std::numbers::pi / 180.0;
  const double cosine = std::sin(elevation0 * r) * std::sin(elevation1 * r) +
                        std::cos(elevation0 * r) * std::cos(elevation1 * r) * std::cos((azimuth1 - azimuth0) * r);
  return Degrees(std::acos(std::min(1.0, cosine)));
}

TEST(Framing, TheLightStandsWhereAskedSeenFromTheCentre) {
  // From a small terrain to the largest the DEM holds (256 steps of 200
  // units) with peaks of 20000 units, with the default and other bearings.
  const TerrainBox terrains[] = {Box(30, 30, 0, 500),        Box(116.3, 123.3, 248, 1071), Box(200, 200, 0, 8000),
                                 Box(200, 120, -3000, 3000), Box(150, 200, 0, 20000),      Box(200, 200, 0, 32000)};
  const double requests[][2] = {{315, 45}, {0, 10}, {90, 30},  {135, 60}, {180, 5},
                                {45, 45},  {10, 0}, {270, 80}, {200, 89}, {123, 90}};
  for (const TerrainBox& terrain : terrains) {
    for (const auto& request : requests) {
      const LightAngles angles = PlaceLight(terrain, request[0], request[1]);
      SCOPED_TRACE(testing::Message() << "terrain " << terrain.SpacingX << " x " << terrain.SpacingY << ", asked "
                                      << request[0] << "/" << request[1] << ", header " << angles.Azimuth << "/"
                                      << angles.Elevation);
      EXPECT_GE(angles.Azimuth, 0);
      EXPECT_LT(angles.Azimuth, 360);
      const Seen seen = SeenFrom(TerrainCentre(terrain), LightOfTheConverter(angles.Azimuth, angles.Elevation));
      EXPECT_LE(std::fabs(seen.Elevation - request[1]), 1.0);
      // Up to 60 degrees the azimuth too is within a degree. Above, whole
      // degrees 100000 units from the corner are too coarse for that (at 89
      // degrees a step of the header's azimuth swings the light by degrees
      // about the zenith); the light still lies within about a degree of the
      // asked place on the sky.
      if (request[1] <= 60) {
        EXPECT_LE(AzimuthGap(seen.Azimuth, request[0]), 1.0);
      }
      EXPECT_LE(SkyAngle(seen.Azimuth, seen.Elevation, request[0], request[1]), 1.2);
    }
  }
}

TEST(Framing, OverTheOriginTheLightAnglesAreTheCompassMirrored) {
  // A terrain of zero size at height 0: the centre is the origin, so the
  // header's azimuth is the compass bearing counted the other way round.
  const TerrainBox point = Box(0, 0, 0, 0);
  const struct {
    double Azimuth, Elevation;
    int32_t HeaderAzimuth, HeaderElevation;
  } cases[] = {{315, 45, 45, 45}, {90, 30, 270, 30}, {0, 60, 0, 60}, {180, 10, 180, 10}, {45, 0, 315, 0}};
  for (const auto& c : cases) {
    const LightAngles angles = PlaceLight(point, c.Azimuth, c.Elevation);
    EXPECT_EQ(angles.Azimuth, c.HeaderAzimuth) << c.Azimuth;
    EXPECT_EQ(angles.Elevation, c.HeaderElevation) << c.Azimuth;
  }
}

}  // namespace
