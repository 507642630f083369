#pragma once
// What the import tells of the terrain it wrote, for the description beside
// the DEM: where the grid lies in the source's coordinates, the file's name,
// the heights the scene will take.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "companions/import/source_raster.h"
#include "platform/problem.h"

// Grid point (0, 0), the centre of the south-west cell of the region, and
// the step to the next point east and north, in the source's coordinates:
// positive for a north-up raster; for a raster without georeference, in
// pixels from its top-left corner, so the step north is negative. Rotated
// rasters never get here: their orientation is refused first.
struct GridPlacement {
  std::array<double, 2> Origin{}, Step{};
};
GridPlacement PlaceGrid(const SourceRaster& source, const PixelRegion& region, const Orientation& orientation);

// NAME.terrain.json in the DEM's folder, NAME the DEM's file name up to its
// first '.', as the converter names the DEM's scene. SeveralDots tells of a
// file name with more than one '.', whose scene the converter names from its
// first one too.
struct DescriptionPath {
  std::string Path;
  bool SeveralDots = false;
};
DescriptionPath DescriptionPathFor(const std::string& demPath);

// The heights of the DEM's even rows and columns, 129 x 129 in vertex order:
// the heights the converter gives the scene's vertices.
std::vector<int16_t> SceneHeights(const std::vector<int16_t>& demHeights);

// Refused when the source's name or its coordinate system, as a description
// holds them (a byte that is not UTF-8 or a control character as \xHH),
// is longer than the preview and the export take: no description the
// import writes is one they refuse.
Problem DescribableSource(const std::string& sourceName, const SourceRaster& source);
