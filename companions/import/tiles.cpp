/*
 * Plans a mosaic of DEM tiles cut from one region. The command-line texts are parsed first, then
 * SettleTiles fixes the grid, on which names, tile places, pixel spans and origins all depend.
 * Neighbouring tiles share two rows or columns of points, and the arithmetic here makes both sides
 * of a seam come out alike. The camera and light are placed once for the whole mosaic and then
 * moved into each tile's own coordinates, and MosaicJson writes the result down.
 */
#include "companions/import/tiles.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Whole decimal digits, at most nine of them, and nothing else.
bool ReadCount(const std::string& text, int& count) {
  // Nine digits stay below 1000000000, so the sum cannot overflow an int. The count may hold a
  // partial number when the text is refused, so callers use it only on success.
  if (text.empty() || text.size() > 9) return false;
  count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + (c - '0');
  }
  return true;
}

int Digits(int number) {
  int digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits;
}

std::string Padded(int number, int width) {
  // A number already wider than width is kept whole, since the max keeps the zero count from going
  // negative: 3 at width 2 gives "03", 123 gives "123".
  std::string text = std::to_string(number);
  return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(text.size()))), '0') + text;
}

// Tiles a side for vertices no further apart than a pixel: two grid steps of
// size / (TileSteps * n + 2) pixels each at most one pixel.
int NeededTiles(double pixels) {
  // This is 2 * pixels / (TileSteps * n + 2) <= 1 solved for n. If TileSteps is 256, 1000 pixels
  // need ceil(1998 / 256) = 8 tiles, whose vertices lie 2000 / 2050 = 0.98 pixels apart; 7 tiles
  // would leave them 1.11 apart.
  const double tiles = std::ceil((2.0 * pixels - 2.0) / TileSteps);
  // Clamped while still a double, because converting a value beyond int's range is undefined. The
  // lower bound covers a region of one pixel or less, where the formula gives zero or below.
  return static_cast<int>(std::clamp(tiles, 1.0, double{MostTilesASide}));
}

// Whether a side of count tiles may take one more: fewer than it needs, and
// the grid within maxTiles with the other side's count.
bool MayGrow(int count, int needed, int other, int maxTiles) {
  // The product is taken in 64 bits so that it cannot wrap before it is compared.
  return count < needed && int64_t{count + 1} * other <= maxTiles;
}

// A vertex's distance in pixels along a side of that many pixels cut into
// that many tiles.
double VertexPixels(double pixels, int tiles) { return 2.0 * pixels / MosaicPoints(tiles); }

// A point of the grid side as a fraction of the region, exact at both ends.
double PointPosition(double regionSize, int points, int point) {
  // Both ends are returned as given rather than computed, since rounding in the last step could
  // carry a span just past the region's edge.
  if (point == 0) return 0.0;
  if (point == points) return regionSize;
  return regionSize * point / points;
}

bool FitsField(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

Json Triple(const std::array<int64_t, 3>& v) { return Json::array({v[0], v[1], v[2]}); }
Json Triple(const std::array<int32_t, 3>& v) { return Json::array({v[0], v[1], v[2]}); }

}  // namespace

Problem ParseTiles(const std::string& text, TileRequest& request) {
  if (text.empty()) return Problem{"--tiles", "is empty: give COLSxROWS (such as 4x3) or auto"};
  if (text == "auto") {
    request.Automatic = true;
    return {};
  }
  const size_t x = text.find('x');
  int columns = 0, rows = 0;
  // The test for npos has to come first, as x + 1 would wrap to 0. A second 'x', as in "4x3x2",
  // falls into the rows text and ReadCount refuses it.
  if (x == std::string::npos || !ReadCount(text.substr(0, x), columns) || !ReadCount(text.substr(x + 1), rows)) {
    return Problem{"--tiles", "takes COLSxROWS (such as 4x3) or auto, not '" + text + "'"};
  }
  if (columns < 1 || rows < 1 || columns > MostTilesASide || rows > MostTilesASide) {
    return Problem{"--tiles", "takes 1 to " + std::to_string(MostTilesASide) + " tiles a side, not '" + text + "'"};
  }
  request.Automatic = false;
  // Columns come first here, while ParseTilePlace takes the row first. The request is written only
  // once the text has passed every check.
  request.Grid = {columns, rows};
  return {};
}

Problem ParseTilePlace(const std::string& text, TilePlace& place) {
  const size_t comma = text.find(',');
  int row = 0, column = 0;
  // Only the lower bound can be tested here; CheckTilePlace tests the upper one when the grid is
  // known.
  if (comma == std::string::npos || !ReadCount(text.substr(0, comma), row) ||
      !ReadCount(text.substr(comma + 1), column) || row < 1 || column < 1) {
    return Problem{"--tile", "takes ROW,COLUMN counted from 1 (such as 2,3), not '" + text + "'"};
  }
  place = {row, column};
  return {};
}

// Each tile starts TileSteps points after the one before, and the two extra points close the far
// edge of the last tile.
int MosaicPoints(int tiles) { return TileSteps * tiles + 2; }

// Gives the tiles the region needs when they fit within maxTiles, otherwise the best grid that
// does. Needed keeps the full count either way, so a caller can see that Grid falls short.
AutomaticGrid AutomaticTiles(double regionColumns, double regionRows, int maxTiles) {
  AutomaticGrid grid;
  grid.Needed = {NeededTiles(regionColumns), NeededTiles(regionRows)};
  if (int64_t{grid.Needed.Columns} * grid.Needed.Rows <= maxTiles) {
    grid.Grid = grid.Needed;
    return grid;
  }
  // One tile more at a time on the side whose vertices lie further apart,
  // while the count stays within maxTiles.
  TileGrid& g = grid.Grid;
  // If TileSteps is 256, a region of 2000 x 1000 pixels with maxTiles 8 grows through 1x1, 2x1,
  // 3x1, 3x2 and 4x2. It stops there because 5x2 and 4x3 would both exceed 8.
  g = {1, 1};
  for (;;) {
    const bool columnsOpen = MayGrow(g.Columns, grid.Needed.Columns, g.Rows, maxTiles);
    const bool rowsOpen = MayGrow(g.Rows, grid.Needed.Rows, g.Columns, maxTiles);
    if (!columnsOpen && !rowsOpen) break;
    const bool columnsCoarser = VertexPixels(regionColumns, g.Columns) >= VertexPixels(regionRows, g.Rows);
    // When the coarser side can grow no more, the other one still takes what is left of maxTiles.
    // At least one side is open here, so each pass adds exactly one tile and the loop ends.
    if (columnsOpen && (columnsCoarser || !rowsOpen)) {
      ++g.Columns;
    } else {
      ++g.Rows;
    }
  }
  return grid;
}

Problem SettleTiles(const TileRequest& request, const PixelRegion& region, int maxTiles, AutomaticGrid& grid) {
  if (request.Automatic) {
    grid = AutomaticTiles(region.XSize, region.YSize, maxTiles);
    return {};
  }
  // A grid the user named is refused when too large, never shrunk as an automatic one is.
  const int64_t count = int64_t{request.Grid.Columns} * request.Grid.Rows;
  if (count > maxTiles) {
    return Problem{"--tiles", std::to_string(request.Grid.Columns) + "x" + std::to_string(request.Grid.Rows) +
                                  " makes " + std::to_string(count) + " tiles, more than --max-tiles " +
                                  std::to_string(maxTiles)};
  }
  // Needed is set equal to Grid so that a grid chosen by the user does not look cut short.
  grid.Grid = grid.Needed = request.Grid;
  return {};
}

Problem CheckTilePlace(const TilePlace& place, const TileGrid& grid) {
  if (place.Row > grid.Rows || place.Column > grid.Columns) {
    return Problem{"--tile", std::to_string(place.Row) + "," + std::to_string(place.Column) + " lies outside the " +
                                 std::to_string(grid.Columns) + "x" + std::to_string(grid.Rows) +
                                 " tiles (COLSxROWS) of the mosaic"};
  }
  return {};
}

std::string TileName(const std::string& name, const TileGrid& grid, const TilePlace& place) {
  // One width serves rows and columns, taken from the larger count, so all names of a mosaic are
  // equally long and sort in order. With 12 columns and 3 rows, row 2 and column 7 give
  // NAME_R02C07.
  const int width = Digits(std::max(grid.Rows, grid.Columns));
  return name + "_R" + Padded(place.Row, width) + "C" + Padded(place.Column, width);
}

Problem SplitMosaicName(const std::string& argument, const TileGrid& grid, MosaicName& name) {
  const size_t slash = argument.find_last_of('/');
  // The folder keeps its trailing slash, so Folder and a tile's name join directly: "out/alps"
  // splits into "out/" and "alps".
  name.Folder = slash == std::string::npos ? "" : argument.substr(0, slash + 1);
  name.Name = slash == std::string::npos ? argument : argument.substr(slash + 1);
  if (name.Name.empty()) return Problem{argument, "names no mosaic: give the folder and the NAME of its tiles"};
  if (name.Name.find('.') != std::string::npos) {
    return Problem{argument,
                   "the mosaic's NAME holds a '.': the converter names a scene after the first '.' of its path, "
                   "so the tiles' NAME_RrCc.DEM takes none; give NAME without an extension"};
  }
  for (char c : name.Name) {
    // As a signed char, a byte beyond ASCII would be negative and count as a blank; the cast
    // leaves it to the ASCII check below, which has the right message.
    const auto code = static_cast<unsigned char>(c);
    if (code <= 32 || code == 127) {
      return Problem{argument,
                     "the mosaic's NAME holds a blank or a control character: the converter takes a file name "
                     "as one word of visible characters"};
    }
  }
  // The mosaic's description names the tiles in JSON, which holds UTF-8
  // only; and the converter upper-cases a to z alone.
  for (char c : name.Name) {
    if (static_cast<unsigned char>(c) > 127) {
      return Problem{argument, "the mosaic's NAME holds a character beyond ASCII: its tiles are named in plain ASCII"};
    }
  }
  // Every tile's name has the same length, the last one's.
  const std::string longest = name.Folder + TileName(name.Name, grid, {grid.Rows, grid.Columns}) + ".DEM";
  if (longest.size() > size_t{LongestTilePath}) {
    return Problem{argument, "the path of a tile, " + longest + ", takes " + std::to_string(longest.size()) +
                                 " characters: the converter keeps " + std::to_string(LongestTilePath) +
                                 "; choose a shorter NAME or folder"};
  }
  return {};
}

// Splits a tile's points along one side into the two shared with the tile before, its own, and the
// two shared with the tile after. If TileSteps is 256, tile 1 of 3 gets {256, 2}, {258, 254} and
// {512, 2}. Tile 0 ends with the same {256, 2}, so both neighbours pass SpanPixels an identical
// span and get identical pixels for the seam.
std::vector<PointSpan> TilePieces(int tile, int tiles) {
  assert(tile >= 0 && tile < tiles);
  const int first = TileSteps * tile;
  const int end = first + TilePoints;
  std::vector<PointSpan> pieces;
  if (tile > 0) pieces.push_back({first, 2});
  const int ownFirst = tile > 0 ? first + 2 : first;
  // The last tile has no neighbour after it, so its own piece runs on to the tile's end.
  const int ownEnd = tile < tiles - 1 ? first + TileSteps : end;
  pieces.push_back({ownFirst, ownEnd - ownFirst});
  if (tile < tiles - 1) pieces.push_back({first + TileSteps, 2});
  return pieces;
}

PixelSpan SpanPixels(double regionOffset, double regionSize, int points, const PointSpan& span, bool reversed) {
  // A reversed side counts points from the far end, so the span is mirrored within the grid. With
  // 514 points over 1028 pixels, points 0 to 257 become 256 to 513, which start at pixel 512 and
  // take 516.
  const int first = reversed ? points - span.First - span.Count : span.First;
  const double start = PointPosition(regionSize, points, first);
  PixelSpan pixels;
  pixels.Offset = regionOffset + start;
  // A span of the whole side takes the region's size as it is, so a single tile sees exactly the
  // region.
  pixels.Size = span.Count == points ? regionSize : PointPosition(regionSize, points, first + span.Count) - start;
  return pixels;
}

float MosaicSpacing(double groundMetres, double metresPerUnit, int tiles) {
  const double units = groundMetres / metresPerUnit;
  if (tiles == 1) return static_cast<float>(units);
  // Rounding to a multiple of 1 / TileSteps makes a tile's width a whole number of units, which
  // TileOrigin relies on. If TileSteps is 256, 10.3 units become 2637 / 256 = 10.30078125. A
  // single tile has its origin at 0 and keeps the exact spacing.
  return static_cast<float>(std::round(units * TileSteps) / TileSteps);
}

std::array<int64_t, 2> TileOrigin(const std::array<float, 2>& spacing, int columnIndex, int rowIndex) {
  // The indices count from 0, unlike TilePlace, which counts from 1. The product is taken in
  // double because a float could lose the whole units of a far tile.
  const double x = double{spacing[0]} * TileSteps * columnIndex;
  const double y = double{spacing[1]} * TileSteps * rowIndex;
  assert(x == std::round(x) && y == std::round(y));
  return {std::llround(x), std::llround(y)};
}

TerrainBox MosaicBox(const std::array<float, 2>& spacing, const TileGrid& grid, double lowest, double highest,
                     double mean) {
  TerrainBox box;
  // The camera frames TileSteps steps of the box's spacing each way.
  box.SpacingX = double{spacing[0]} * grid.Columns;
  box.SpacingY = double{spacing[1]} * grid.Rows;
  box.LowestHeight = lowest;
  box.HighestHeight = highest;
  box.MeanHeight = mean;
  return box;
}

Problem PlaceMosaicView(const TerrainBox& box, const CameraRequest& camera, double lightAzimuth, double lightElevation,
                        MosaicView& view) {
  // A bearing a whole number of turns away is the same bearing, and its
  // radians stay finite.
  CameraRequest request = camera;
  request.Azimuth = std::fmod(request.Azimuth, 360.0);
  const CameraPlacement placement = PlaceCamera(box, request);
  for (size_t i = 0; i < 3; ++i) {
    const double position = std::round(placement.Position[i]), target = std::round(placement.Target[i]);
    // Written as a negated test so that NaN is refused too. Below 1e15 a double still holds every
    // whole number, so the casts to int64_t are exact.
    if (!(std::fabs(position) < 1e15 && std::fabs(target) < 1e15)) {
      return Problem{"--lens", "the camera lies beyond the DEM's range: choose a shorter lens"};
    }
    view.Position[i] = static_cast<int64_t>(position);
    view.Target[i] = static_cast<int64_t>(target);
  }
  view.Lens = camera.Lens;
  view.Light = PlaceLight(box, std::fmod(lightAzimuth, 360.0), lightElevation);
  // Kept as a point in mosaic coordinates, because TileViewOf needs a position it can shift to
  // each tile's origin.
  view.LightPoint = ConverterLight(view.Light);
  return {};
}

Problem TileViewOf(const MosaicView& view, const TerrainBox& tileBox, const std::array<int64_t, 2>& origin,
                   TileView& tile) {
  // Only x and y move, since all tiles share one height datum. A camera at x 5000 seen from a tile
  // with its origin at 2560 stands at 2440.
  const std::array<int64_t, 3> shift = {origin[0], origin[1], 0};
  for (size_t i = 0; i < 3; ++i) {
    const int64_t position = view.Position[i] - shift[i], target = view.Target[i] - shift[i];
    // Tested for each tile after the shift: the mosaic's camera is held in 64 bits, and whether it
    // fits the 32-bit fields depends on the tile's origin.
    if (!FitsField(position) || !FitsField(target)) {
      return Problem{"--lens", "the camera lies beyond the DEM's range: choose a shorter lens"};
    }
    tile.Position[i] = static_cast<int32_t>(position);
    tile.Target[i] = static_cast<int32_t>(target);
  }
  const std::array<double, 3> light = {view.LightPoint[0] - static_cast<double>(origin[0]),
                                       view.LightPoint[1] - static_cast<double>(origin[1]), view.LightPoint[2]};
  // The light is one point for the whole mosaic, so its bearing differs from tile to tile. It is
  // measured from this tile's centre and then placed anew for this tile's box.
  const Bearing seen = BearingFrom(TerrainCentre(tileBox), light);
  tile.Light = PlaceLight(tileBox, seen.Azimuth, seen.Elevation);
  return {};
}

std::string MosaicJson(const MosaicDescription& m) {
  // The ordered Json type keeps keys in the order they are set here, so moving a line changes the
  // layout of the written text.
  Json json;
  json["version"] = MosaicVersion;
  json["name"] = m.Name;
  json["source"] = m.Source;
  json["coordinate_system"] = m.CoordinateSystem;
  json["columns"] = m.Grid.Columns;
  json["rows"] = m.Grid.Rows;
  json["tile_points"] = TilePoints;
  json["tile_steps"] = TileSteps;
  json["spacing"] = Json::array({m.Spacing[0], m.Spacing[1]});
  json["step"] = Json::array({m.Step[0], m.Step[1]});
  json["step_metres"] = Json::array({m.StepMetres[0], m.StepMetres[1]});
  json["metres_per_unit"] = m.MetresPerUnit;
  json["height_offset_metres"] = m.HeightOffsetMetres;
  json["vertical_exaggeration"] = m.VerticalExaggeration;
  json["lowest_metres"] = m.LowestMetres;
  json["highest_metres"] = m.HighestMetres;
  // Mosaic coordinates, before any tile's origin is taken off. The lens is given only here because
  // shifting the camera does not change it.
  json["camera"] = {{"position", Triple(m.View.Position)}, {"target", Triple(m.View.Target)}, {"lens", m.View.Lens}};
  json["light"] = {{"position", Json::array({m.View.LightPoint[0], m.View.LightPoint[1], m.View.LightPoint[2]})},
                   {"azimuth", m.View.Light.Azimuth},
                   {"elevation", m.View.Light.Elevation}};
  Json tiles = Json::array();
  for (const MosaicTile& tile : m.Tiles) {
    // A tile's camera is relative to the tile's own origin, so adding "origin" to its x and y
    // gives the mosaic's camera back.
    tiles.push_back({{"row", tile.Place.Row},
                     {"column", tile.Place.Column},
                     {"dem", tile.Name + ".DEM"},
                     {"terrain", tile.Name + ".terrain.json"},
                     {"origin", Json::array({tile.Origin[0], tile.Origin[1]})},
                     {"source_origin", Json::array({tile.SourceOrigin[0], tile.SourceOrigin[1]})},
                     {"camera", {{"position", Triple(tile.View.Position)}, {"target", Triple(tile.View.Target)}}},
                     {"light", {{"azimuth", tile.View.Light.Azimuth}, {"elevation", tile.View.Light.Elevation}}}});
  }
  json["tiles"] = std::move(tiles);
  return json.dump(2) + "\n";
}
