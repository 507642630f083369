/*
 * Turns a fractional pixel window of one band into a grid of doubles with a validity flag per
 * point. ReadTerrain passes the terrain's size to ReadPoints, which checks the memory room, lets
 * GDAL resample into a buffer in the raster's own row order, reads the mask where there is one,
 * and last copies into the caller's arrays, flipping rows and columns as the orientation asks. A
 * failed read therefore leaves those arrays untouched. Both reads take their window from
 * SetWindow, so a point's value and its mask come from the same place.
 */
#include "companions/import/resample.h"

#include <cpl_error.h>
#include <cpl_progress.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "companions/import/memory_room.h"

namespace {

struct NamedMethod {
  const char* Name;
  GDALRIOResampleAlg Method;
};

// Searched by name and by value, so a method listed here translates both ways; one left out is
// unknown to both lookups.
constexpr NamedMethod Methods[] = {
    {"nearest", GRIORA_NearestNeighbour},
    {"bilinear", GRIORA_Bilinear},
    {"cubic", GRIORA_Cubic},
    {"cubicspline", GRIORA_CubicSpline},
    {"lanczos", GRIORA_Lanczos},
    {"average", GRIORA_Average},
    {"rms", GRIORA_RMS},
    {"mode", GRIORA_Mode},
    {"gauss", GRIORA_Gauss},
};

// GDAL's dotted progress, "0...10...20...30...40...50...60...70...80...90...100 - done.", on standard error
// so standard output stays free. The state is the last tick shown, -1 before the "0".
int CPL_STDCALL ErrorProgress(double complete, const char*, void* state) {
  int& shown = *static_cast<int*>(state);
  // Forty steps make the full line, every fourth a number: at 0.5 the target is tick 20, printed
  // as 50. The small addend keeps a product rounded to just under a whole tick from showing late.
  const int reached = static_cast<int>(complete * 40.0 + 1e-9);
  while (shown < reached) {
    ++shown;
    if (shown % 4 == 0) {
      (void)std::fprintf(stderr, "%d", shown / 4 * 10);
    } else {
      (void)std::fputc('.', stderr);
    }
  }
  if (complete >= 1.0) (void)std::fputs(" - done.\n", stderr);
  // FALSE would tell GDAL to cancel the read.
  return TRUE;
}

void SetWindow(GDALRasterIOExtraArg& extra, const PixelRegion& region, int& x, int& y, int& width, int& height) {
  // Without this flag GDAL ignores the fractional window below and resamples the whole-pixel one.
  extra.bFloatingPointWindowValidity = TRUE;
  extra.dfXOff = region.XOffset;
  extra.dfYOff = region.YOffset;
  extra.dfXSize = region.XSize;
  extra.dfYSize = region.YSize;
  // The whole pixels that hold the fractional window.
  x = static_cast<int>(std::floor(region.XOffset));
  y = static_cast<int>(std::floor(region.YOffset));
  // The end is rounded up before the start is taken off: offset 2.5 and size 3.2 end at 5.7, so x
  // is 2 and width 4, covering pixels 2 to 5. Rounding the size alone could lose the last pixel.
  width = static_cast<int>(std::ceil(region.XOffset + region.XSize)) - x;
  height = static_cast<int>(std::ceil(region.YOffset + region.YSize)) - y;
}

}  // namespace

GDALRIOResampleAlg AutomaticResampling(const PixelRegion& region) {
  // Compares areas, not sides, so a long narrow region averages once it holds as many pixels as
  // the terrain has points, even if it grows along one side.
  return region.XSize * region.YSize >= double{TerrainPointCount} ? GRIORA_Average : GRIORA_Bilinear;
}

// The match is exact, case included, and method keeps its value when nothing matches.
bool ResamplingByName(const std::string& name, GDALRIOResampleAlg& method) {
  for (const NamedMethod& entry : Methods) {
    if (name == entry.Name) {
      method = entry.Method;
      return true;
    }
  }
  return false;
}

const char* ResamplingName(GDALRIOResampleAlg method) {
  for (const NamedMethod& entry : Methods) {
    if (entry.Method == method) return entry.Name;
  }
  return "?";
}

Problem ReadPoints(const SourceRaster& source, const PixelRegion& region, int columns, int rows,
                   const Orientation& orientation, GDALRIOResampleAlg method, bool progress, double* heights,
                   uint8_t* valid) {
  // Widened before multiplying, so the product is not computed in int. The caller's heights and
  // valid must each hold this many elements.
  const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  std::vector<double> values(count);
  GDALRasterIOExtraArg extra;
  INIT_RASTERIO_EXTRA_ARG(extra);
  extra.eResampleAlg = method;
  int shown = -1;
  if (progress) {
    extra.pfnProgress = ErrorProgress;
    extra.pProgressData = &shown;
  }
  int x = 0, y = 0, width = 0, height = 0;
  SetWindow(extra, region, x, y, width, height);
  // GDAL's resampling does not survive every allocation it makes failing.
  if (Problem problem = ReadRoomProblem(source, region, columns, rows, method); Failed(problem)) return problem;
  // Clears older errors, so the message below can only come from this read.
  CPLErrorReset();
  if (GDALRasterIOEx(source.Band, GF_Read, x, y, width, height, values.data(), columns, rows, GDT_Float64, 0, 0,
                     &extra) != CE_None) {
    return Problem{source.Path, std::string("cannot read: ") + CPLGetLastErrorMsg()};
  }

  // Where the band has a mask of its own (not just a NoData value, which the
  // values show), the mask is read at the same points.
  int hasNoData = FALSE;
  const double noData = GDALGetRasterNoDataValue(source.Band, &hasNoData);
  std::vector<uint8_t> mask;
  const int flags = GDALGetMaskFlags(source.Band);
  // Other masks, such as an alpha band, get past this test. Otherwise mask stays empty, which the
  // copy loop takes as nothing masked.
  if ((flags & (GMF_ALL_VALID | GMF_NODATA)) == 0) {
    mask.resize(count);
    GDALRasterIOExtraArg maskExtra;
    INIT_RASTERIO_EXTRA_ARG(maskExtra);
    // Nearest keeps each mask value one the band really holds; blending would blur the edge
    // between masked and unmasked. No progress is set, so the dots run once.
    maskExtra.eResampleAlg = GRIORA_NearestNeighbour;
    SetWindow(maskExtra, region, x, y, width, height);
    if (GDALRasterIOEx(GDALGetMaskBand(source.Band), GF_Read, x, y, width, height, mask.data(), columns, rows, GDT_Byte,
                       0, 0, &maskExtra) != CE_None) {
      return Problem{source.Path, std::string("cannot read its mask: ") + CPLGetLastErrorMsg()};
    }
  }

  for (int row = 0; row < rows; ++row) {
    // The output starts in the south: with 3 rows stored north first, output row 0 takes source
    // row 2.
    const int sourceRow = orientation.NorthFirst ? rows - 1 - row : row;
    for (int column = 0; column < columns; ++column) {
      const int sourceColumn = orientation.EastFirst ? columns - 1 - column : column;
      const size_t from =
          static_cast<size_t>(sourceRow) * static_cast<size_t>(columns) + static_cast<size_t>(sourceColumn);
      const double value = values[from];
      // NaN needs its own test because it equals nothing, not even a NoData value of NaN.
      bool isValid = !std::isnan(value) && !(hasNoData && value == noData);
      if (!mask.empty() && mask[from] == 0) isValid = false;
      const size_t to = static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
      // The value is stored even where it is invalid, so readers of heights must look at valid
      // first.
      heights[to] = value;
      valid[to] = isValid ? 1 : 0;
    }
  }
  return {};
}

Problem ReadTerrain(const SourceRaster& source, const PixelRegion& region, const Orientation& orientation,
                    GDALRIOResampleAlg method, bool progress, TerrainGrid& grid) {
  // Only raw pointers are passed on, so both grid arrays must already have room for TerrainPoints
  // x TerrainPoints elements.
  return ReadPoints(source, region, TerrainPoints, TerrainPoints, orientation, method, progress, grid.Heights.data(),
                    grid.Valid.data());
}
