#pragma once
// A mosaic: a region too large for one DEM cut into tiles whose scenes meet
// without a crack. The region is one grid of points, TileSteps x COLS + 2 a
// side (a plain import's 258 for one tile); tile (row, column) takes its 258
// x 258 points from TileSteps x (column - 1) east and the same north, so an
// east neighbour's column 0 is this tile's column 256 and its column 1 this
// tile's column 257, and likewise to the north. The procedures here settle
// the layout, the names and the shared camera and light; none reads a raster.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "companions/import/framing.h"
#include "companions/import/source_raster.h"
#include "platform/problem.h"

inline constexpr int TileSteps = 256;        // grid steps a tile's scene spans
inline constexpr int TilePoints = 258;       // DEM points a tile side
inline constexpr int LongestTilePath = 255;  // the characters of a name the converter keeps
inline constexpr int MosaicVersion = 1;
// Most tiles a side: a grid side beyond this many points is no raster GDAL
// holds in one piece.
inline constexpr int MostTilesASide = 4096;
// --max-tiles's default: 256 tiles (16 x 16, some 4.3 million vertices) take
// a 2048-pixel square at full detail and keep the mosaic's glb near 200 MB.
inline constexpr int DefaultMaxTiles = 256;

struct TileGrid {
  int Columns = 1, Rows = 1;
};

// --tiles: "COLSxROWS" or "auto".
struct TileRequest {
  bool Automatic = false;
  TileGrid Grid;
};
Problem ParseTiles(const std::string& text, TileRequest& request);

// --tile: "R,C", row 1 at the north, column 1 at the west.
struct TilePlace {
  int Row = 1, Column = 1;
};
Problem ParseTilePlace(const std::string& text, TilePlace& place);

// Points a side of the mosaic's grid for a count of tiles along it.
int MosaicPoints(int tiles);

// The fewest tiles that put the scene's vertices (every second grid point)
// no further apart than the source's pixels, for a region of that many
// pixels; Needed is that count, Grid the one within maxTiles, shrunk evenly
// (the coarser axis keeps its tiles longest).
struct AutomaticGrid {
  TileGrid Grid, Needed;
};
AutomaticGrid AutomaticTiles(double regionColumns, double regionRows, int maxTiles);

// The grid asked for, within maxTiles: an explicit grid over it is refused.
Problem SettleTiles(const TileRequest& request, const PixelRegion& region, int maxTiles, AutomaticGrid& grid);

// The place's tile exists in the grid.
Problem CheckTilePlace(const TilePlace& place, const TileGrid& grid);

// NAME_RrCc: both numbers zero-padded to the width of the larger count.
std::string TileName(const std::string& name, const TileGrid& grid, const TilePlace& place);

// The mosaic named by the DEM argument: its folder (with the '/', or "") and
// NAME. Refuses a NAME that is empty or holds a '.' or a blank or control
// character, and one whose tile paths would pass the characters the
// converter keeps.
struct MosaicName {
  std::string Folder, Name;
};
Problem SplitMosaicName(const std::string& argument, const TileGrid& grid, MosaicName& name);

// A run of grid points along one side: the first and how many.
struct PointSpan {
  int First = 0, Count = 0;
};

// The pieces tile index `tile` (from 0 at the west or the south) reads along
// one side of a grid of `tiles`, in order: the two points it shares with
// the neighbour before it, its own, the two it shares with the one after.
// Every grid point lies in exactly one piece whichever tile asks, so
// neighbours read each shared point in the very same request and hold it
// bit for bit alike.
std::vector<PointSpan> TilePieces(int tile, int tiles);

// The pixels of the region that a span of grid points covers, each point
// the centre of its cell; reversed when the raster counts that way from the
// other edge (rows from the north).
struct PixelSpan {
  double Offset = 0, Size = 0;
};
PixelSpan SpanPixels(double regionOffset, double regionSize, int points, const PointSpan& span, bool reversed);

// The scene units a grid step spans along a side with that many tiles: as
// the ground gives it for one tile, rounded to a multiple of 1/TileSteps for
// more, so every tile's origin and its last column's coordinate are whole
// units, which the converter's sums of 32-bit floats then hold exactly.
float MosaicSpacing(double groundMetres, double metresPerUnit, int tiles);

// Tile (index from the south-west)'s origin in the mosaic's coordinates.
std::array<int64_t, 2> TileOrigin(const std::array<float, 2>& spacing, int columnIndex, int rowIndex);

// The mosaic as the camera sees it: all its tiles, their heights' range and
// mean (in units).
TerrainBox MosaicBox(const std::array<float, 2>& spacing, const TileGrid& grid, double lowest, double highest,
                     double mean);

// The one camera and light of the mosaic, in its coordinates (x east, y
// north from the south-west grid point, z up), whole units.
struct MosaicView {
  std::array<int64_t, 3> Position{}, Target{};
  int32_t Lens = 50;
  LightAngles Light;                   // header angles from the mosaic's origin
  std::array<double, 3> LightPoint{};  // where those angles put the light
};
Problem PlaceMosaicView(const TerrainBox& box, const CameraRequest& camera, double lightAzimuth, double lightElevation,
                        MosaicView& view);

// The header fields of one tile: the mosaic's camera moved into the tile's
// coordinates, and the whole-degree light angles that, from the tile's
// centre, come closest to the mosaic's one light.
struct TileView {
  std::array<int32_t, 3> Position{}, Target{};
  LightAngles Light;
};
Problem TileViewOf(const MosaicView& view, const TerrainBox& tileBox, const std::array<int64_t, 2>& origin,
                   TileView& tile);

// What NAME.mosaic.json says.
struct MosaicTile {
  TilePlace Place;
  std::string Name;                      // NAME_RrCc
  std::array<int64_t, 2> Origin{};       // scene units, the mosaic's coordinates
  std::array<double, 2> SourceOrigin{};  // grid point (0, 0) in the source's coordinates
  TileView View;
};
struct MosaicDescription {
  std::string Name, Source, CoordinateSystem;
  TileGrid Grid;
  std::array<float, 2> Spacing{};              // units a grid step, as every tile's header holds them
  std::array<double, 2> Step{}, StepMetres{};  // a grid step in the source's coordinates and in metres
  double MetresPerUnit = 1, HeightOffsetMetres = 0, VerticalExaggeration = 1;
  double LowestMetres = 0, HighestMetres = 0;
  MosaicView View;
  std::vector<MosaicTile> Tiles;  // row 1 (the north) first, west to east within a row
};

// Its JSON text, keys in a fixed order, ending in a new line.
std::string MosaicJson(const MosaicDescription& mosaic);
