/*
 * Finds how far a region must grow before its camera stands clear of its target, and words the
 * refusal of one that is too small. CameraGrowth gives the factor and PixelMetres the ground size
 * of a pixel; the caller hands both to RegionTooSmall, which ends its message with SmallestRegion.
 * One factor scales both sides, so the region keeps its shape.
 */
#include "companions/import/region_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "companions/import/source_units.h"
#include "companions/import/terrain_grid.h"

namespace {

constexpr double MeshSteps = 256.0;

// Four digits, rounded up when least is set, so that a least size told is
// never short of it.
std::string Digits(double value, bool least) {
  // For 123.41 the place is 0.1, and the value becomes 123.5, where plain rounding would print
  // 123.4 and fall short. Zero is kept out because its logarithm is infinite.
  if (least && value > 0.0 && std::isfinite(value)) {
    const double place = std::pow(10.0, std::floor(std::log10(value)) - 3.0);
    value = std::ceil(value / place) * place;
  }
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

std::string Pair(double x, double y, const char* unit, bool least = false) {
  return Digits(x, least) + unit + " x " + Digits(y, least) + unit;
}

}  // namespace

double CameraGrowth(double extentX, double extentY, const CameraRequest& camera) {
  TerrainBox box;
  box.SpacingX = extentX / MeshSteps;
  box.SpacingY = extentY / MeshSteps;
  CameraRequest request = camera;
  // fmod keeps the sign: 725 becomes 5 and -450 becomes -90.
  request.Azimuth = std::fmod(request.Azimuth, 360.0);
  const CameraPlacement placement = PlaceCamera(box, request);
  double reach = 0.0;
  for (size_t i = 0; i < 3; ++i) reach = std::max(reach, std::fabs(placement.Position[i] - placement.Target[i]));
  // A reach of 0.25 units gives a factor of 4, and a factor of 1 or less means the region is
  // already large enough. With no reach at all, no growth would help, hence infinity.
  return reach > 0.0 ? 1.0 / reach : INFINITY;
}

std::optional<std::array<double, 2>> PixelMetres(const SourceRaster& source, const PixelRegion& region,
                                                 const std::optional<std::array<double, 2>>& pixelSize) {
  // A region one pixel wide about the centre: offset 10 and size 5 give 12, so it spans 12 to 13
  // around the centre 12.5.
  const PixelRegion pixel{region.XOffset + region.XSize / 2.0 - 0.5, region.YOffset + region.YSize / 2.0 - 0.5, 1.0,
                          1.0};
  GroundSpacing ground;
  if (Failed(MeasureGround(source, pixel, pixelSize, ground))) return std::nullopt;
  // The spacing measured is that of a grid laid over the single pixel, so multiplying by the
  // grid's points gives back the pixel's full width.
  const std::array<double, 2> metres = {ground.X * TerrainPoints, ground.Y * TerrainPoints};
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(metres[0] > 0.0 && metres[1] > 0.0 && std::isfinite(metres[0]) && std::isfinite(metres[1]))) {
    return std::nullopt;
  }
  return metres;
}

std::string SmallestRegion(const PixelRegion& region, const std::array<double, 2>& pixelMetres, double growth) {
  const double x = region.XSize * growth, y = region.YSize * growth;
  return "the smallest region the source allows there is " + Pair(x, y, "", true) + " pixels (" +
         Pair(x * pixelMetres[0], y * pixelMetres[1], " m", true) + ")";
}

Problem RegionTooSmall(const std::string& source, const std::string& what, const PixelRegion& region,
                       const std::array<double, 2>& pixelMetres, double unit, double growth) {
  // The region's own size is rounded to nearest, and only the least size is rounded up.
  const double x = region.XSize, y = region.YSize;
  return Problem{source, what + " of " + Pair(x, y, "") + " pixels (" +
                             Pair(x * pixelMetres[0], y * pixelMetres[1], " m") + ") is too small for a scene at " +
                             Digits(unit, false) + " m a unit: its camera would stand on its target; " +
                             SmallestRegion(region, pixelMetres, growth)};
}
