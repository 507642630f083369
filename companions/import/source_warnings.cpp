/*
 * Looks for signs that a source is not the elevation raster the user meant and words a warning for
 * each. BandWarnings needs only the band's type and size, HeightRangeWarning only the final
 * heights. FindUndeclaredSentinel scans the region's stored pixels in strips of rows, and the
 * value it finds goes to SentinelWarning for the text and to ViewSentinelAsNoData. That last one
 * wraps the band in a VRT which declares the value as NoData, and CloseSentinelView releases it.
 */
#include "companions/import/source_warnings.h"

#include <cpl_error.h>
#include <gdal_vrt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "companions/import/header_text.h"
#include "companions/import/memory_room.h"

namespace {

constexpr int SmallestSide = 16;
// These two limits are also spelled out in the text of HeightRangeWarning, so change both
// together.
constexpr double HighestGround = 9000.0;
constexpr double LowestGround = -11000.0;
// Rows read at a time while looking for sentinels.
constexpr int ScanRows = 64;

constexpr std::array<double, 3> Sentinels = {-32768.0, -9999.0, -3.4e38};
// Must stay the largest entry of Sentinels: CountSentinels skips every pixel above it without
// comparing further.
constexpr double HighestSentinel = -9999.0;

// -3.4e38 is written in many ways (-3.4e38, -FLT_MAX); a 32-bit float keeps
// about seven digits.
bool MatchesSentinel(double value, double sentinel) {
  // The margin puts the threshold near -3.3999966e38, so both the float nearest to -3.4e38 and
  // -FLT_MAX (about -3.4028e38) match. Negative infinity is left out by isfinite.
  if (sentinel < -1e38) return std::isfinite(value) && value <= sentinel * (1.0 - 1e-6);
  return value == sentinel;
}

// Whether the band's type can hold the sentinel at all.
bool TypeHolds(GDALDataType type, double sentinel) {
  // The integer types hold -32768 and -9999 but not -3.4e38. A type added here also needs its own
  // case in FindUndeclaredSentinel, whose default reads the band as 32-bit floats.
  switch (type) {
    case GDT_Int16:
    case GDT_Int32: return sentinel > -1e38;
    case GDT_Float32:
    case GDT_Float64: return true;
    default: return false;
  }
}

// Value must be the C++ type of the GDAL type passed beside it, since GDALRasterIO fills the
// buffer according to that type. On failure found is left as it was.
template <typename Value>
Problem CountSentinels(const SourceRaster& source, const PixelRegion& region, GDALDataType type,
                       UndeclaredSentinel& found) {
  // Fractional edges widen to whole pixels, so a pixel only partly inside is counted too. Offset
  // 10.4 and size 5.2 read from 10 up to ceil(15.6) = 16, a width of 6.
  const int x = static_cast<int>(std::floor(region.XOffset));
  const int y = static_cast<int>(std::floor(region.YOffset));
  const int width = static_cast<int>(std::ceil(region.XOffset + region.XSize)) - x;
  const int height = static_cast<int>(std::ceil(region.YOffset + region.YSize)) - y;
  std::array<long, Sentinels.size()> counts{};
  std::array<double, Sentinels.size()> values = Sentinels;
  // Sized once for a full strip; the last strip may be shorter and fills only the front, which is
  // why the loop below stops at width * count.
  std::vector<Value> rows(static_cast<size_t>(width) * ScanRows);
  for (int row = y; row < y + height; row += ScanRows) {
    const int count = std::min(ScanRows, y + height - row);
    const PixelRegion rowsRead{static_cast<double>(x), static_cast<double>(row), static_cast<double>(width),
                               static_cast<double>(count)};
    if (Problem problem = ReadRoomProblem(source, rowsRead, width, count, GRIORA_NearestNeighbour); Failed(problem)) {
      return problem;
    }
    // Clears any earlier error, so that the message reported below belongs to this read.
    CPLErrorReset();
    if (GDALRasterIO(source.Band, GF_Read, x, row, width, count, rows.data(), width, count, type, 0, 0) != CE_None) {
      return Problem{source.Path, std::string("cannot read: ") + CPLGetLastErrorMsg()};
    }
    // The test is written as a negated <= so that NaN, which fails every comparison, is skipped as
    // well.
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(count); ++i) {
      // One test for nearly every pixel: no sentinel lies above the highest.
      if (!(rows[i] <= static_cast<Value>(HighestSentinel))) continue;
      for (size_t s = 0; s < Sentinels.size(); ++s) {
        if (!MatchesSentinel(rows[i], Sentinels[s])) continue;
        // The value exactly as stored, for the NoData that stands for it.
        if (counts[s] == 0) values[s] = rows[i];
        ++counts[s];
      }
    }
  }
  // On a tie max_element gives the first, so the order of Sentinels decides. With 3 pixels of
  // -32768 and 40 of -9999, found becomes -9999 with 40 pixels.
  const size_t most = static_cast<size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  if (counts[most] > 0) found = UndeclaredSentinel{values[most], counts[most]};
  return {};
}

}  // namespace

// The tests are independent, so a small 8-bit band gets two warnings. Giving the height scale
// silences the two about value types but not the one about size.
std::vector<std::string> BandWarnings(const SourceRaster& source, bool heightScaleGiven) {
  std::vector<std::string> warnings;
  if (source.Type == GDT_Byte && !heightScaleGiven) {
    warnings.emplace_back(
        "band " + std::to_string(source.BandNumber) +
        " holds 8-bit values, as a picture or a hillshade does, not heights: they are taken as heights of 0 to 255; "
        "import the elevation raster itself, or give --height-scale if they are heights");
  }
  if (source.Type == GDT_UInt16 && !source.Georeferenced && !heightScaleGiven) {
    warnings.emplace_back(
        "band " + std::to_string(source.BandNumber) +
        " holds unsigned 16-bit values without a georeference, as a raw heightmap does: they are taken as metres; "
        "give --height-scale with the metres of one value");
  }
  if (source.Width < SmallestSide || source.Height < SmallestSide) {
    warnings.emplace_back("is only " + std::to_string(source.Width) + " x " + std::to_string(source.Height) +
                          " pixels, too few for terrain: the DEM's 258 x 258 points are interpolated from them; "
                          "check that this is the raster you meant");
  }
  return warnings;
}

std::string HeightRangeWarning(double lowestMetres, double highestMetres) {
  // The limits themselves pass: 9000 m gives no warning, 9000.5 m does.
  if (highestMetres <= HighestGround && lowestMetres >= LowestGround) return "";
  return "heights reach " + BriefNumber(lowestMetres) + " m to " + BriefNumber(highestMetres) +
         " m, beyond any on Earth (-11000 m to 9000 m): check the band's unit, --height-scale and --height-offset";
}

Problem FindUndeclaredSentinel(const SourceRaster& source, const PixelRegion& region, UndeclaredSentinel& found) {
  // Cleared first, so each early return below means that none was found.
  found = UndeclaredSentinel{};
  int hasNoData = FALSE;
  (void)GDALGetRasterNoDataValue(source.Band, &hasNoData);
  // A mask without GMF_ALL_VALID means the source already says which pixels are missing, and
  // guessing at sentinels could contradict it.
  if (hasNoData || (GDALGetMaskFlags(source.Band) & GMF_ALL_VALID) == 0) return {};
  // Spares reading the whole region when the type cannot hold any of the values, as with 8-bit or
  // unsigned bands.
  if (std::none_of(Sentinels.begin(), Sentinels.end(), [&](double s) { return TypeHolds(source.Type, s); })) return {};
  // Read as stored: no conversion on the way, and the fewest bytes to go
  // through.
  switch (source.Type) {
    case GDT_Int16: return CountSentinels<int16_t>(source, region, GDT_Int16, found);
    case GDT_Int32: return CountSentinels<int32_t>(source, region, GDT_Int32, found);
    case GDT_Float64: return CountSentinels<double>(source, region, GDT_Float64, found);
    default: return CountSentinels<float>(source, region, GDT_Float32, found);
  }
}

Problem ViewSentinelAsNoData(const SourceRaster& source, double value, SourceRaster& view) {
  view = source;
  // The copy above still carries the source's own dataset handle. It must be replaced before
  // anything can close the view, or CloseSentinelView would close the source.
  view.Dataset = VRTCreate(source.Width, source.Height);
  if (view.Dataset == nullptr) return Problem{source.Path, "cannot set its NoData aside"};
  // The band keeps the source's type, so the sentinel as stored compares equal to the NoData
  // declared for it.
  if (GDALAddBand(view.Dataset, source.Type, nullptr) != CE_None) {
    CloseSentinelView(view);
    return Problem{source.Path, "cannot set its NoData aside"};
  }
  view.Band = GDALGetRasterBand(view.Dataset, 1);
  // Both windows cover the full raster, so pixels map one to one and the regions and geotransform
  // of source hold for the view too. The VRT holds no pixels but reads them through source.Band,
  // so the source has to stay open while the view is in use.
  if (VRTAddSimpleSource(view.Band, source.Band, 0, 0, source.Width, source.Height, 0, 0, source.Width, source.Height,
                         nullptr, VRT_NODATA_UNSET) != CE_None ||
      GDALSetRasterNoDataValue(view.Band, value) != CE_None) {
    CloseSentinelView(view);
    return Problem{source.Path, "cannot set its NoData aside"};
  }
  return {};
}

// The band belongs to its dataset and goes with it. Clearing the handles lets the destructor of
// SentinelView run after a failed ViewSentinelAsNoData, or after an explicit close, without
// closing twice.
void CloseSentinelView(SourceRaster& view) {
  if (view.Dataset != nullptr) GDALClose(view.Dataset);
  view.Dataset = nullptr;
  view.Band = nullptr;
}

std::string SentinelWarning(const UndeclaredSentinel& sentinel) {
  // A 32-bit float's seven digits: -3.4e+38, not the double's seventeen.
  char floatText[32];
  (void)std::snprintf(floatText, sizeof floatText, "%.7g", sentinel.Value);
  // The lowest sentinel goes through the short float form, so -FLT_MAX reads -3.402823e+38; the
  // others use BriefNumber.
  const std::string value = sentinel.Value < -1e38 ? std::string(floatText) : BriefNumber(sentinel.Value);
  return std::to_string(sentinel.Pixels) + " pixels hold " + value +
         ", which marks missing heights in many files, but the band declares no NoData value: they are taken as "
         "NoData; declare the band's NoData value (gdal_edit.py -a_nodata VALUE FILE) to say so, or another one if "
         "they "
         "are heights";
}
