#pragma once
// The camera and the light of the scene, as header fields the converter
// turns back into them. Scene coordinates: x east along a DEM row, y north
// across the rows, z up, all in scene units; the origin is the terrain's
// south-west corner.
#include <array>
#include <cstdint>

// The terrain as the scene shows it: the mesh spans 256 steps each way.
struct TerrainBox {
  double SpacingX = 0, SpacingY = 0;  // units per grid step
  double LowestHeight = 0, HighestHeight = 0, MeanHeight = 0;
};

// The point the camera looks at and the light is aimed from: the centre of
// the mesh at the mean height.
std::array<double, 3> TerrainCentre(const TerrainBox& box);

// Compass bearings: degrees clockwise from north (+y), where the object
// stands as seen from the terrain's centre; elevations in degrees above the
// horizontal.
struct CameraRequest {
  double Azimuth = 180.0;
  double Elevation = 30.0;
  int32_t Lens = 50;
};

struct CameraPlacement {
  std::array<double, 3> Position{}, Target{};
  double Distance = 0;
};

// The horizontal field of view the converter derives from a lens, and the
// vertical one of a 4:3 picture, as half angles in radians.
double HalfHorizontalView(int32_t lens);
double HalfVerticalView(int32_t lens);

// The camera on the requested bearing and elevation from the centre, at the
// distance where every corner of the terrain's bounding box lies inside both
// fields of view.
CameraPlacement PlaceCamera(const TerrainBox& box, const CameraRequest& request);

struct LightAngles {
  int32_t Azimuth = 0;  // the header's convention: from +y towards -x
  int32_t Elevation = 0;
};

// Where the converter puts the light for header angles: 100000 units from
// the origin, by its own arithmetic.
std::array<double, 3> ConverterLight(const LightAngles& angles);

// The compass bearing and elevation, in degrees, of a point seen from another.
struct Bearing {
  double Azimuth = 0, Elevation = 0;
};
Bearing BearingFrom(const std::array<double, 3>& from, const std::array<double, 3>& to);

// The whole-degree header angles whose light, seen from the terrain's centre,
// comes closest to the requested compass azimuth and elevation.
LightAngles PlaceLight(const TerrainBox& box, double azimuth, double elevation);
