/*
 * Works out what a terrain description needs from its source: where the grid lies, which path the
 * description gets, the thinned heights, and whether the source's texts fit. The functions share
 * no state and can be called in any order. DescribableSource reports a refusal as a Problem and
 * returns an empty one when both texts fit.
 */
#include "companions/import/description_out.h"

#include <cassert>
#include <cmath>
#include <gdal.h>

#include "companions/front_end/messages.h"
#include "companions/import/terrain_grid.h"
#include "companions/terrain_description/description.h"

GridPlacement PlaceGrid(const SourceRaster& source, const PixelRegion& region, const Orientation& orientation) {
  const std::array<double, 6>& g = source.GeoTransform;
  // One point east and one north, in raster columns and rows: toward
  // column 0 when the raster stores the east first, toward row 0 when it
  // stores the north first.
  const double columns = (orientation.EastFirst ? -region.XSize : region.XSize) / TerrainPoints;
  const double rows = (orientation.NorthFirst ? -region.YSize : region.YSize) / TerrainPoints;
  // The region's western and southern edges, in raster columns and rows.
  const double west = orientation.EastFirst ? region.XOffset + region.XSize : region.XOffset;
  const double south = orientation.NorthFirst ? region.YOffset + region.YSize : region.YOffset;
  GridPlacement placement;
  // With the north stored first, rows is negative and so, in a north-up raster, is g[5], which
  // makes the northward step positive: -10 times -2 gives 20. The rotation terms g[2] and g[4]
  // take no part.
  placement.Step = {g[1] * columns, g[5] * rows};
  // The geotransform refers to pixel corners, so half a step moves the origin from the region's
  // corner to the centre of the first grid point's square.
  placement.Origin = {g[0] + g[1] * west + placement.Step[0] / 2, g[3] + g[5] * south + placement.Step[1] / 2};
  return placement;
}

DescriptionPath DescriptionPathFor(const std::string& demPath) {
  const size_t slash = demPath.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = demPath.find('.', nameStart);
  DescriptionPath path;
  // The name is cut at its first dot, and dots in directories do not count: a.b/dem.v2.tif gives
  // a.b/dem.terrain.json. As dem.v1.tif would give the same path, SeveralDots marks such names.
  path.Path = demPath.substr(0, dot) + ".terrain.json";
  path.SeveralDots = dot != std::string::npos && demPath.find('.', dot + 1) != std::string::npos;
  return path;
}

std::vector<int16_t> SceneHeights(const std::vector<int16_t>& demHeights) {
  assert(demHeights.size() == size_t{TerrainPointCount});
  std::vector<int16_t> heights;
  heights.reserve(size_t{129} * 129);
  for (int row = 0; row < TerrainPoints - 1; row += 2) {
    for (int column = 0; column < TerrainPoints - 1; column += 2) {
      heights.push_back(demHeights[static_cast<size_t>(PointIndex(row, column))]);
    }
  }
  return heights;
}

Problem DescribableSource(const std::string& sourceName, const SourceRaster& source) {
  // Lengths are measured after escaping, where one control byte grows to four; a text exactly at
  // the limit passes.
  const size_t name = PrintableText(sourceName).size();
  if (name > LongestSourceText) {
    return Problem{sourceName, "its name takes " + std::to_string(name) +
                                   " bytes as a terrain description writes it, more than the " +
                                   std::to_string(LongestSourceText) + " the preview and the export read"};
  }
  const char* wkt = GDALGetProjectionRef(source.Dataset);
  const size_t system = PrintableText(wkt != nullptr ? wkt : "").size();
  if (system > LongestCoordinateSystemText) {
    return Problem{sourceName, "its coordinate system takes " + std::to_string(system) +
                                   " bytes of WKT, more than the " + std::to_string(LongestCoordinateSystemText) +
                                   " a terrain description holds for the preview and the export"};
  }
  return {};
}
