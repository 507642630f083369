#include "companions/import/framing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double MeshSteps = 256.0;
constexpr double LightDistance = 100000.0;
// The converter's degrees per radian: the single 0x42652EE1.
constexpr double ConverterDegreesPerRadian = 57.295780181884765625;
// Header angles tried either side of the nearest to the exact solution.
constexpr int32_t Neighbours = 3;

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

using Vector = std::array<double, 3>;

double Dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vector Minus(const Vector& a, const Vector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The unit vector towards a compass bearing and elevation.
Vector Towards(double azimuth, double elevation) {
  const double a = Radians(azimuth), e = Radians(elevation);
  return {std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e)};
}

// The difference of two bearings, in degrees from -180 to 180.
double AzimuthDifference(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d < -180.0) d += 360.0;
  return d;
}

}  // namespace

std::array<double, 3> TerrainCentre(const TerrainBox& box) {
  return {box.SpacingX * MeshSteps / 2.0, box.SpacingY * MeshSteps / 2.0, box.MeanHeight};
}

double HalfHorizontalView(int32_t lens) { return std::atan(16.0 / lens); }
double HalfVerticalView(int32_t lens) { return std::atan(12.0 / lens); }

CameraPlacement PlaceCamera(const TerrainBox& box, const CameraRequest& request) {
  const Vector target = TerrainCentre(box);
  const Vector away = Towards(request.Azimuth, request.Elevation);
  const Vector forward = {-away[0], -away[1], -away[2]};
  // Right of the view, level whatever the elevation; up completes the frame.
  const double a = Radians(request.Azimuth);
  const Vector right = {-std::cos(a), std::sin(a), 0.0};
  const Vector up = {right[1] * forward[2] - right[2] * forward[1], right[2] * forward[0] - right[0] * forward[2],
                     right[0] * forward[1] - right[1] * forward[0]};
  const double tanH = std::tan(HalfHorizontalView(request.Lens));
  const double tanV = std::tan(HalfVerticalView(request.Lens));

  // A corner's offsets across the view do not change as the camera backs
  // away along the line of sight; only its depth grows with the distance.
  double distance = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector p = {(corner & 1) ? box.SpacingX * MeshSteps : 0.0, (corner & 2) ? box.SpacingY * MeshSteps : 0.0,
                      (corner & 4) ? box.HighestHeight : box.LowestHeight};
    const Vector offset = Minus(p, target);
    const double depth = Dot(offset, forward);
    const double needed = std::max(std::fabs(Dot(offset, right)) / tanH, std::fabs(Dot(offset, up)) / tanV) - depth;
    distance = std::max(distance, needed);
  }
  CameraPlacement placement;
  placement.Target = target;
  placement.Distance = distance;
  for (int i = 0; i < 3; ++i) placement.Position[i] = target[i] + distance * away[i];
  return placement;
}

std::array<double, 3> ConverterLight(const LightAngles& angles) {
  const double e = angles.Elevation / ConverterDegreesPerRadian;
  const double a = angles.Azimuth / ConverterDegreesPerRadian;
  const double radius = std::cos(e) * LightDistance;
  return {-radius * std::sin(a), std::cos(a) * radius, std::sin(e) * LightDistance};
}

Bearing BearingFrom(const std::array<double, 3>& from, const std::array<double, 3>& to) {
  const Vector d = Minus(to, from);
  Bearing bearing;
  bearing.Azimuth = Degrees(std::atan2(d[0], d[1]));
  if (bearing.Azimuth < 0.0) bearing.Azimuth += 360.0;
  bearing.Elevation = Degrees(std::atan2(d[2], std::hypot(d[0], d[1])));
  return bearing;
}

LightAngles PlaceLight(const TerrainBox& box, double azimuth, double elevation) {
  // The point on the converter's sphere of lights that lies on the requested
  // ray from the centre; the centre is well inside the sphere, so the ray
  // always meets it.
  const Vector centre = TerrainCentre(box);
  const Vector ray = Towards(azimuth, elevation);
  const double along = Dot(centre, ray);
  const double reach = -along + std::sqrt(along * along - Dot(centre, centre) + LightDistance * LightDistance);
  const Vector light = {centre[0] + reach * ray[0], centre[1] + reach * ray[1], centre[2] + reach * ray[2]};
  const double exactAzimuth = Degrees(std::atan2(-light[0], light[1]));
  const double exactElevation = Degrees(std::asin(std::clamp(light[2] / LightDistance, -1.0, 1.0)));

  // Whole degrees seen from the origin are coarser seen from a centre nearer
  // the light: try the neighbours and keep the closest. Up to 60 degrees
  // both angles count in full; above, an azimuth error spans ever less of
  // the sky and counts by twice the cosine of the elevation, so near the
  // zenith the elevation decides.
  LightAngles best;
  double bestError = INFINITY;
  const auto baseAzimuth = static_cast<int32_t>(std::lround(exactAzimuth));
  const auto baseElevation = static_cast<int32_t>(std::lround(exactElevation));
  const double arc = std::min(1.0, 2.0 * std::cos(Radians(elevation)));
  for (int32_t da = -Neighbours; da <= Neighbours; ++da) {
    for (int32_t de = -Neighbours; de <= Neighbours; ++de) {
      LightAngles candidate{baseAzimuth + da, std::clamp(baseElevation + de, -90, 90)};
      const Bearing seen = BearingFrom(centre, ConverterLight(candidate));
      const double azimuthError = std::fabs(AzimuthDifference(seen.Azimuth, azimuth)) * arc;
      const double error = std::max(azimuthError, std::fabs(seen.Elevation - elevation));
      if (error < bestError) {
        bestError = error;
        best = candidate;
      }
    }
  }
  best.Azimuth = ((best.Azimuth % 360) + 360) % 360;
  return best;
}
