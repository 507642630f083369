/*
 * Opens a raster for the import and turns what the user asks to crop into a region in pixels.
 * OpenSourceRaster runs the file checks before GDAL opens anything, then fills the SourceRaster
 * that the other functions read; after a success the caller owns the dataset until
 * CloseSourceRaster. The region comes from the whole raster, a pixel window or georeferenced
 * bounds, and is written only on success. RasterOrientation tells separately which way the rows
 * and columns run, since regions stay in the raster's own pixel order.
 */
#include "companions/import/source_raster.h"

#include <cpl_error.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "companions/import/header_text.h"
#include "companions/import/source_check.h"
#include "companions/import/source_files.h"
#include "platform/plain_file.h"

namespace {

std::string Number(double value) { return ShortNumber(value); }

}  // namespace

Problem OpenSourceRaster(const std::string& path, int band, bool trusted, SourceRaster& source) {
  // The checks of what GDAL may read word their own messages, naming every
  // file of a chain (a VRT and the source it names).
  if (!trusted) {
    if (Problem problem = UntrustedSourceProblem(path); Failed(problem)) return problem;
  } else if (path.rfind("/vsi", 0) != 0 && path.find("://") == std::string::npos) {
    // A name GDAL takes as a file is still never a pipe, a device or a
    // folder; GDAL would name a missing file in its own words, the system's
    // reason reads better.
    struct stat status {};
    // A missing name with a colon, such as NETCDF:a.nc:z, may be a connection string and is left
    // to GDAL. Any other name gets the file checks. errno is read only after stat has failed, when
    // it is meaningful.
    if (stat(path.c_str(), &status) == 0 || errno != ENOENT || path.find(':') == std::string::npos) {
      if (std::string problem = LocalFileProblem(path); !problem.empty()) {
        return Problem{path, problem};
      }
      if (Problem problem = TrustedSourceProblem(path); Failed(problem)) return problem;
    }
  }
  CPLErrorReset();
  // A null list lets every registered driver try; an untrusted source gets the local ones only.
  GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                    trusted ? nullptr : LocalRasterDrivers(), nullptr, nullptr);
  if (dataset == nullptr) {
    std::string reason = CPLGetLastErrorMsg();
    // GDAL's generic refusal, or silence, is replaced by a plainer reason; a specific error, such
    // as a damaged header, is passed on.
    if (reason.empty() || reason.find("not recognized as a supported file format") != std::string::npos) {
      reason = trusted ? "not a raster that GDAL reads" : NotALocalFormat;
    }
    return Problem{path, reason};
  }
  // Stored before the checks below, so that their failure paths can close the dataset through
  // source.
  source.Dataset = dataset;
  source.Path = path;
  GDALDriverH driver = GDALGetDatasetDriver(dataset);
  source.Format = driver != nullptr ? GDALGetDriverShortName(driver) : "raster";
  source.Width = GDALGetRasterXSize(dataset);
  source.Height = GDALGetRasterYSize(dataset);
  source.BandCount = GDALGetRasterCount(dataset);
  // Bands count from 1. This has to come before BlockProblem, which takes band 0 to mean all of
  // them.
  if (band < 1 || band > source.BandCount) {
    const std::string count = std::to_string(source.BandCount) + (source.BandCount == 1 ? " band" : " bands");
    CloseSourceRaster(source);
    return Problem{path, "has " + count + "; there is no band " + std::to_string(band)};
  }
  if (std::string problem = BlockProblem(dataset, band); !problem.empty()) {
    CloseSourceRaster(source);
    return Problem{path, problem};
  }
  NoteSourceFiles(dataset, path, trusted, source.Files);
  source.BandNumber = band;
  source.Band = GDALGetRasterBand(dataset, band);
  source.Type = GDALGetRasterDataType(source.Band);
  source.Georeferenced = GDALGetGeoTransform(dataset, source.GeoTransform.data()) == CE_None;
  // Makes map coordinates equal pixel coordinates, with pixel sizes that are not 0, so
  // RasterOrientation accepts a plain image.
  if (!source.Georeferenced) source.GeoTransform = {0, 1, 0, 0, 0, 1};
  return {};
}

// Band belongs to the dataset and dies with it, so both are cleared. A second call then does
// nothing.
void CloseSourceRaster(SourceRaster& source) {
  if (source.Dataset != nullptr) GDALClose(source.Dataset);
  source.Dataset = nullptr;
  source.Band = nullptr;
}

PixelRegion WholeRaster(const SourceRaster& source) {
  return {0.0, 0.0, static_cast<double>(source.Width), static_cast<double>(source.Height)};
}

// The window is column offset, row offset, width and height, counted from the raster's first
// stored pixel.
Problem RegionFromWindow(const SourceRaster& source, const std::array<double, 4>& window, PixelRegion& region) {
  const std::string text =
      Number(window[0]) + " " + Number(window[1]) + " " + Number(window[2]) + " " + Number(window[3]);
  for (double value : window) {
    // Infinity equals its own floor, so it needs the separate finite test.
    if (!std::isfinite(value) || value != std::floor(value)) {
      return Problem{"--window", text + " is not in whole pixels"};
    }
  }
  if (window[2] < 1 || window[3] < 1) return Problem{"--window", text + " is empty"};
  // The sums are in double and cannot wrap as int would. In a raster 100 wide, offset 90 with
  // width 10 just fits and offset 91 does not.
  if (window[0] < 0 || window[1] < 0 || window[0] + window[2] > source.Width || window[1] + window[3] > source.Height) {
    return Problem{source.Path, "the window " + text + " leaves the raster's " + std::to_string(source.Width) + " x " +
                                    std::to_string(source.Height) + " pixels"};
  }
  region = {window[0], window[1], window[2], window[3]};
  return {};
}

Problem RegionFromBounds(const SourceRaster& source, const std::array<double, 4>& bounds, PixelRegion& region) {
  const std::string text =
      Number(bounds[0]) + " " + Number(bounds[1]) + " " + Number(bounds[2]) + " " + Number(bounds[3]);
  if (!source.Georeferenced) return Problem{source.Path, "has no georeference for --bounds; give a --window"};
  for (double value : bounds) {
    if (!std::isfinite(value)) return Problem{"--bounds", text + " are not numbers"};
  }
  if (bounds[0] >= bounds[2] || bounds[1] >= bounds[3]) {
    return Problem{"--bounds", text + " are empty: give WEST SOUTH EAST NORTH"};
  }
  const auto& g = source.GeoTransform;
  // With these terms at 0, x depends on the column alone and y on the row alone, which the
  // divisions below rely on.
  if (g[2] != 0.0 || g[4] != 0.0) return Problem{source.Path, "is rotated or sheared"};
  double x0 = (bounds[0] - g[0]) / g[1], x1 = (bounds[2] - g[0]) / g[1];
  // Rows usually run south, so the southern bound gives the larger row: with g[3] 50 and g[5]
  // -0.5, south 48 gives 4 and north 49 gives 2. The swaps below put each pair in rising order.
  double y0 = (bounds[1] - g[3]) / g[5], y1 = (bounds[3] - g[3]) / g[5];
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // Edges within a thousandth of a pixel of a pixel edge are taken as on it,
  // so bounds written in decimal degrees crop whole pixels.
  auto snap = [](double value) {
    const double whole = std::round(value);
    return std::fabs(value - whole) < 1e-3 ? whole : value;
  };
  // Inside is decided on the bounds as given: a region narrower than the
  // snap, at an edge or a corner, is still inside.
  if (!(x1 > 0.0 && x0 < source.Width && y1 > 0.0 && y0 < source.Height)) {
    return Problem{source.Path, "the bounds " + text + " lie outside the raster"};
  }
  // A side the snap would close keeps its edges as given.
  auto cut = [&snap](double low, double high, double size) {
    // Snaps first, then clips to the raster: 2.0004 to 5.9997 becomes 2 to 6, and a low edge of
    // -0.5 becomes 0. But 2.0002 to 2.0006 would both snap to 2, so the unsnapped edges are
    // returned, clipped alone.
    const double snappedLow = std::fmax(snap(low), 0.0), snappedHigh = std::fmin(snap(high), size);
    if (snappedHigh > snappedLow) return std::array<double, 2>{snappedLow, snappedHigh};
    return std::array<double, 2>{std::fmax(low, 0.0), std::fmin(high, size)};
  };
  const std::array<double, 2> x = cut(x0, x1, source.Width), y = cut(y0, y1, source.Height);
  region = {x[0], y[0], x[1] - x[0], y[1] - y[0]};
  return {};
}

Problem RasterOrientation(const SourceRaster& source, Orientation& orientation) {
  const auto& g = source.GeoTransform;
  if (g[2] != 0.0 || g[4] != 0.0) {
    return Problem{source.Path, "is rotated or sheared; warp it north up first (gdalwarp)"};
  }
  if (g[1] == 0.0 || g[5] == 0.0) return Problem{source.Path, "has a pixel size of 0"};
  orientation.NorthFirst = !source.Georeferenced || g[5] < 0.0;
  // A negative column step means columns run from east to west, so ReadPoints has to mirror them.
  orientation.EastFirst = source.Georeferenced && g[1] < 0.0;
  return {};
}
