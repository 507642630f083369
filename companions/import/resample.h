#pragma once
// The region of the band resampled by GDAL onto the terrain's points.
#include <gdal.h>

#include <cstdint>
#include <string>

#include "companions/import/source_raster.h"
#include "companions/import/terrain_grid.h"
#include "platform/problem.h"

// Average when the region shrinks, bilinear when it grows.
GDALRIOResampleAlg AutomaticResampling(const PixelRegion& region);

// GDAL's name of a method ("average", "cubic", ...); false when unknown.
bool ResamplingByName(const std::string& name, GDALRIOResampleAlg& method);
const char* ResamplingName(GDALRIOResampleAlg method);

// Reads the region onto columns x rows points, each the centre of its cell,
// turned north up by the orientation: row 0 the south, column 0 the west,
// row by row into heights, and into valid 1 where the band has data.
Problem ReadPoints(const SourceRaster& source, const PixelRegion& region, int columns, int rows,
                   const Orientation& orientation, GDALRIOResampleAlg method, bool progress, double* heights,
                   uint8_t* valid);

// Reads the region into grid, turned north up by the orientation, with the
// band's raw values and where they are valid: not the band's NoData value,
// not masked, not NaN. Progress, when asked for, goes to standard error.
// Returns an empty text, or the message.
Problem ReadTerrain(const SourceRaster& source, const PixelRegion& region, const Orientation& orientation,
                    GDALRIOResampleAlg method, bool progress, TerrainGrid& grid);
