#pragma once
// One import: a source raster in, the DEM file's bytes and the report out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/framing.h"

// What becomes of the points outside the data, the NoData that reaches the
// region's edge: a flat apron at the lowest height, or filled like the holes
// by GDAL's inverse-distance fill.
enum class OutsideData { Apron, Fill };

struct ImportOptions {
  std::string Source, Output;
  int Band = 1;
  std::optional<std::array<double, 4>> Window;  // XOFF YOFF XSIZE YSIZE
  std::optional<std::array<double, 4>> Bounds;  // WEST SOUTH EAST NORTH
  std::string Resample;                         // empty: average or bilinear
  double HeightScale = 1.0, HeightOffset = 0.0;
  std::vector<double> Spacing;  // none, one, or X and Y
  std::optional<double> MetresPerUnit;
  double VerticalExaggeration = 1.0;
  std::optional<std::string> Name, Comment;
  CameraRequest Camera;
  double LightAzimuth = 315.0, LightElevation = 45.0;
  OutsideData Outside = OutsideData::Apron;
  bool Progress = false;     // GDAL's progress for a large source
  bool TrustSource = false;  // let GDAL read whatever the source names
};

// The ranges the options must lie in. Returns an empty text, or the message.
std::string CheckOptions(const ImportOptions& options);

struct ImportResult {
  std::vector<uint8_t> Dem;
  std::vector<std::string> Report;  // lines for standard error
};

// Reads, resamples, fills, scales and frames: everything but the writing.
// Returns an empty text, or the message.
std::string ImportTerrain(const ImportOptions& options, ImportResult& result);

// CheckOptions, a check that the output's folder exists, ImportTerrain, then
// the DEM written atomically; the report ends with the file written.
std::string RunImport(const ImportOptions& options, std::vector<std::string>& report);
