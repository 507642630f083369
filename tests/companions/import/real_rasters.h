#pragma once
// Rasters made once per test program from Debian's matplotlib sample DEMs,
// through contrib/npz-to-raster and GDAL's own programs, in a directory of
// their own: the same Jacksboro data as a GeoTIFF, an ESRI ASCII grid, a
// 16-bit PNG without georeference and a padded SRTM tile, the bathymetry,
// GDAL's own 258 x 258 average of Jacksboro, Jacksboro stored south first
// and east first, in feet and through a scale and offset, GDAL's own 258 x 258 of a window of it, and rasters with
// NoData (as a value and as a mask), a rotation and no valid height at all,
// undeclared NoData sentinels, an 8-bit picture and a 12 x 12 scrap.
#include <map>
#include <string>

#include "tests/support/run_binary.h"

struct RealRasters {
  std::string Directory;
  // Why they could not be made; "" when they were.
  std::string Failure;
};

const RealRasters& MakeRealRasters();

// The bytes of one of them (with its side files, such as a .prj), as files
// for a run: name -> bytes.
std::map<std::string, RunFile> RasterFiles(const std::string& name);

// The whole file's bytes.
std::string RasterBytes(const std::string& name);

// Jacksboro's cell edges in degrees, as its .npz gives them.
inline constexpr double JacksboroWest = -84.41375;
inline constexpr double JacksboroEast = -84.07791666666667;
inline constexpr double JacksboroNorth = 36.73291666666667;
inline constexpr double JacksboroSouth = 36.44625;
inline constexpr int JacksboroColumns = 403;
inline constexpr int JacksboroRows = 344;

// Runs a shell command; "" or what went wrong, with its output.
std::string RunCommand(const std::string& command);
