#pragma once
// The source raster through GDAL: one band, its georeference and the region
// of it that becomes the terrain.
#include <gdal.h>

#include <array>
#include <string>
#include "platform/problem.h"
#include "platform/run_inputs.h"

// An open source: the dataset stays open until CloseSourceRaster.
struct SourceRaster {
  GDALDatasetH Dataset = nullptr;
  GDALRasterBandH Band = nullptr;
  std::string Path;
  std::string Format;  // GDAL's short driver name, e.g. "GTiff"
  int Width = 0, Height = 0, BandCount = 0, BandNumber = 1;
  GDALDataType Type = GDT_Unknown;
  bool Georeferenced = false;
  std::array<double, 6> GeoTransform{0, 1, 0, 0, 0, 1};
  // Every file GDAL reads for it (NoteSourceFiles), none of which the
  // import may write.
  RunInputs Files;
};

// Opens path and takes band (from 1): untrusted, only after the checks of
// UntrustedSourceProblem and by the local raster drivers; in any case only a
// source whose blocks fit LargestBlockBytes.
Problem OpenSourceRaster(const std::string& path, int band, bool trusted, SourceRaster& source);
void CloseSourceRaster(SourceRaster& source);

// A source raster closed when it goes out of scope.
struct OpenSource {
  SourceRaster Raster;
  ~OpenSource() { CloseSourceRaster(Raster); }
};

// A part of the raster in pixels, fractions allowed, within the raster.
struct PixelRegion {
  double XOffset = 0, YOffset = 0, XSize = 0, YSize = 0;
};

PixelRegion WholeRaster(const SourceRaster& source);

// A window of whole pixels: XOFF YOFF XSIZE YSIZE. Returns an empty text, or
// the message for a window that is empty or leaves the raster.
Problem RegionFromWindow(const SourceRaster& source, const std::array<double, 4>& window, PixelRegion& region);

// Bounds WEST SOUTH EAST NORTH in the raster's coordinates, cut to the
// raster. Returns an empty text, or the message.
Problem RegionFromBounds(const SourceRaster& source, const std::array<double, 4>& bounds, PixelRegion& region);

// How the raster's rows and columns lie on the ground. The DEM's row 0 is the
// southern edge and its column 0 the western edge.
struct Orientation {
  bool NorthFirst = true;  // raster row 0 is the northern edge
  bool EastFirst = false;  // raster column 0 is the eastern edge
};

// From the geotransform's signs; a raster without georeference is an image,
// top row north. Returns an empty text, or the message for a rotated or
// sheared raster.
Problem RasterOrientation(const SourceRaster& source, Orientation& orientation);
