#pragma once
// Sources that import but are probably a mistake: a picture taken for
// heights, a raw heightmap without its scale, heights no ground has, a
// source too small to be terrain, and NoData left undeclared. Each gives a
// warning that says what to do; none stops the import.
#include <gdal.h>

#include <string>
#include <vector>

#include "companions/import/source_raster.h"

// The warnings the band and its size give before a height is read.
// heightScaleGiven: whether the user gave --height-scale.
std::vector<std::string> BandWarnings(const SourceRaster& source, bool heightScaleGiven);

// The warning for heights beyond any on Earth (above 9000 m or below
// -11000 m after the scale and offset), or "".
std::string HeightRangeWarning(double lowestMetres, double highestMetres);

// A value that marks missing heights in many files (-32768, -9999, -3.4e38)
// found in the region of a band that declares no NoData value and has no
// mask: the value itself and how many of the region's pixels hold it.
struct UndeclaredSentinel {
  double Value = 0;
  long Pixels = 0;
};

// The sentinel the region holds most often, Pixels 0 when it holds none (or
// the band declares its NoData or has a mask). Reads the region whole.
Problem FindUndeclaredSentinel(const SourceRaster& source, const PixelRegion& region, UndeclaredSentinel& found);

// The band seen through an in-memory VRT that declares the sentinel as its
// NoData, so that GDAL's resampling leaves those pixels out. view is source
// with the VRT's band; CloseSentinelView closes the VRT.
Problem ViewSentinelAsNoData(const SourceRaster& source, double value, SourceRaster& view);
void CloseSentinelView(SourceRaster& view);

// A sentinel view closed when it goes out of scope.
struct SentinelView {
  SourceRaster View;
  ~SentinelView() { CloseSentinelView(View); }
};

std::string SentinelWarning(const UndeclaredSentinel& sentinel);
