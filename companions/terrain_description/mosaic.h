#pragma once
// A mosaic's description, the JSON file tervolk-import --tiles writes beside
// its tiles (NAME.mosaic.json): the grid of tiles, where each tile's grid
// point (0, 0) lies in the mosaic's coordinates, and the one camera and
// light of the whole.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "companions/terrain_description/description.h"
#include "companions/terrain_description/fields.h"

inline constexpr int MosaicFileVersion = 1;
inline constexpr int MosaicTileSteps = 256;  // grid steps a tile's scene spans
// More tiles than this a side, or in all, are not read; --max-tiles of
// tervolk-import goes to MosaicMostTiles (256 x 256 tiles: 30 GB of
// scenes, far more than the preview and the export hold at once).
inline constexpr int MosaicMostTilesASide = 4096;
inline constexpr long MosaicMostTiles = 65536;
// The longest file name of a tile's DEM, the longest the converter takes.
inline constexpr size_t LongestTileName = 255;
// Twice the largest mosaic description tervolk-import writes: 65536 tiles,
// the texts at their longest (the names of 255 bytes), every byte of them
// a '"' or '\' that JSON escapes, every number at its longest: 166984
// bytes and 1578 for each tile, 103581214 bytes in all.
inline constexpr size_t LargestMosaicDescriptionBytes = 207162428;
// And twice the values it holds as ShapeOfJson counts them, 64 and 23 a
// tile: 207 MB of "0," would make a tree of 5 GB, this many one of some
// 150 MB.
inline constexpr size_t MostMosaicDescriptionValues = 3014738;

struct MosaicFileTile {
  int Row = 1, Column = 1;          // row 1 the north, column 1 the west
  std::string Dem, Terrain;         // file names beside the description
  std::array<int64_t, 2> Origin{};  // whole scene units
  std::array<double, 2> SourceOrigin{};
};

struct MosaicFile {
  std::string Name, Source, CoordinateSystem;
  int Columns = 0, Rows = 0;
  std::array<double, 2> Spacing{}, Step{}, StepMetres{};
  double MetresPerUnit = 1.0, HeightOffsetMetres = 0.0, VerticalExaggeration = 1.0;
  double LowestMetres = 0.0, HighestMetres = 0.0;
  // In the mosaic's coordinates: x east and y north from the south-west
  // tile's grid point (0, 0), z up.
  std::array<double, 3> CameraPosition{}, CameraTarget{}, LightPosition{};
  double Lens = 0.0, LightAzimuth = 0.0, LightElevation = 0.0;
  // Row by row from the north, west to east within a row: tile (r, c) is
  // Tiles[(r - 1) * Columns + (c - 1)].
  std::vector<MosaicFileTile> Tiles;
};

// Reads a mosaic description's text. Problem is empty on success, else a
// phrase that follows the file's name; a version this reader does not know
// is a problem too, since nothing of the mosaic can be drawn without it.
struct MosaicFileRead {
  MosaicFile Mosaic;
  std::string Problem;
};
[[nodiscard]] MosaicFileRead ReadMosaicJson(std::string_view text);

// The phrase for a mosaic description larger than
// LargestMosaicDescriptionBytes.
std::string MosaicDescriptionTooLarge();

// The fields a mosaic description holds, in the order they are checked.
std::span<const Field> MosaicFields();

// The converter's name for a tile's scene: the DEM's name up to its first
// '.', in upper case, then ".3DS" ("lux_R1C1.DEM" -> "LUX_R1C1.3DS").
std::string TileSceneName(const std::string& dem);
