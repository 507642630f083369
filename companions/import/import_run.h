#pragma once
// One import: a source raster in, the DEM file's bytes and a summary of what
// was done out, and the summary's report.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companions/front_end/run_result.h"
#include "companions/import/framing.h"
#include "companions/import/source_raster.h"
#include "companions/import/source_units.h"
#include "companions/import/tiles.h"
#include "platform/problem.h"
#include "companions/terrain_description/description.h"

inline constexpr char ImportProgram[] = "tervolk-import";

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
  // A mosaic of tiles instead of one DEM: the grid, its limit, and the one
  // tile to write when not all.
  std::optional<TileRequest> Tiles;
  int MaxTiles = DefaultMaxTiles;
  std::optional<TilePlace> Tile;
};

// What each numeric option takes, in the words of its refusal: of a number
// out of the range, and of text that is no number of the option's type.
inline constexpr char BandRange[] = "counts from 1";
inline constexpr char HeightScaleRange[] = "must be finite and not 0";
inline constexpr char HeightOffsetRange[] = "must be finite";
inline constexpr char SpacingRange[] = "must be above 0 metres";
inline constexpr char MetresPerUnitRange[] = "must be above 0";
inline constexpr char ExaggerationRange[] = "must be above 0";
inline constexpr char AzimuthRange[] = "must be finite";
inline constexpr char CameraElevationRange[] = "must lie from -89 to 89 degrees";
inline constexpr char LensRange[] = "must lie from 1 to 10000 mm";
inline constexpr char LightElevationRange[] = "must lie from 0 to 90 degrees";
inline constexpr char MaxTilesRange[] = "must lie from 1 to 65536";
inline constexpr char WindowRange[] = "takes XOFF YOFF XSIZE YSIZE in whole pixels";
inline constexpr char BoundsRange[] = "takes WEST SOUTH EAST NORTH as numbers";

// The ranges the options must lie in.
Problem CheckOptions(const ImportOptions& options);

// What an import found and chose, for its report.
struct ImportSummary {
  std::string Source, Format;
  int Width = 0, Height = 0, Band = 0, BandCount = 0;
  std::string Type;
  std::string RegionKind;  // "whole raster", "window" or "bounds"
  PixelRegion Region;
  std::string Resampling;
  GroundSpacing Ground;
  std::string UnknownUnit;  // a vertical unit taken as metres (a warning), or ""
  // What the source is probably a mistake in, told as warnings on it.
  std::vector<std::string> SourceWarnings;
  double MetresPerUnit = 0, Exaggeration = 1;
  double SpacingX = 0, SpacingY = 0;  // units a point
  double LowestMetres = 0, HighestMetres = 0;
  double LowestUnits = 0, HighestUnits = 0;
  long Filled = 0, Clamped = 0;
  long Outside = 0;        // points outside the data, on the apron
  double ApronMetres = 0;  // the apron's height
  CameraRequest Camera;
  double CameraDistance = 0;
  Bearing Light;
  LightAngles HeaderLight;
  std::string Output;
  size_t Bytes = 0;         // 0 until the file is written
  std::string Description;  // the description written beside it, or ""
};

// Reads, resamples, fills, scales and frames: everything but the writing.
// The description is filled for the DEM made, its fingerprint included.
// Refused as soon as the source is open, before a pixel is read, when one
// of outputs (the files the run is to write) is a file it reads.
Problem ImportTerrain(const ImportOptions& options, const std::vector<std::string>& outputs, ImportSummary& summary,
                      std::vector<uint8_t>& dem, TerrainDescription& description);

// The report of an import, line by line: the source and each choice, the
// file written last.
std::string ImportReport(const ImportSummary& summary);

// CheckOptions, a check that the output's folder exists and that the
// description's path may be written, ImportTerrain, then the DEM and its
// description NAME.terrain.json written together (none beside a DEM that
// goes into a pipe or a device); the report goes to standard error, after
// the warnings about the source and the DEM's name. GDAL's own messages are
// kept quiet: its failures come back as the run's problem.
// With Tiles given, main runs RunMosaic instead.
CompanionRun RunImport(const ImportOptions& options);
