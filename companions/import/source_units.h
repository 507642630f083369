#pragma once
// The source's own units turned into metres: the band's heights and the
// ground under the region.
#include <optional>
#include <string>
#include <vector>

#include "companions/import/source_raster.h"
#include "platform/problem.h"

// Metres = raw × Scale + Offset.
struct HeightUnits {
  double Scale = 1.0, Offset = 0.0;
  std::string Unit;          // the band's unit as it names it, empty when none
  bool UnknownUnit = false;  // a unit named but not known: taken as metres
};

// The band's scale, offset and unit, then the user's own factor and offset
// (for rasters that carry no unit) on top.
HeightUnits BandHeightUnits(const SourceRaster& source, double userScale, double userOffset);

// How the region lies on the ground: a step of the terrain grid in metres,
// and the name of the coordinate system, for the report.
struct GroundSpacing {
  double X = 0, Y = 0;
  std::string System;
};

// From the georeference: a geographic raster through the lengths of a degree
// at the centre's latitude, a projected one through its map projection (so a
// Mercator raster is measured on the ground, not on the map). pixelSize, when
// given, is the ground size of a source pixel in metres and takes the place
// of the georeference. Returns an empty text, or the message.
Problem MeasureGround(const SourceRaster& source, const PixelRegion& region,
                      const std::optional<std::array<double, 2>>& pixelSize, GroundSpacing& spacing);
