// The mosaic's layout on its own: the --tiles and --tile texts, the automatic
// count, the tiles' names and the names the converter cannot take, the
// pieces every tile reads so that neighbours share their borders bit for
// bit, whole-unit origins the converter's float sums reach exactly, and one
// camera and light for every tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "companions/import/framing.h"
#include "companions/import/tiles.h"

namespace {

// One request takes all three parses, so each call has to overwrite what the last one left: "auto"
// must set the flag that "4x3" has just been seen to leave false.
TEST(TilesText, TakesColumnsByRowsOrAuto) {
  TileRequest request;
  ASSERT_FALSE(Failed(ParseTiles("4x3", request)));
  EXPECT_FALSE(request.Automatic);
  EXPECT_EQ(request.Grid.Columns, 4);
  EXPECT_EQ(request.Grid.Rows, 3);
  ASSERT_FALSE(Failed(ParseTiles("auto", request)));
  EXPECT_TRUE(request.Automatic);
  // 4096 and 1 are the largest and smallest counts a side may have. Their neighbours 4097 and 0
  // are refused in the next test, so the two tests pin both ends of the range.
  ASSERT_FALSE(Failed(ParseTiles("4096x1", request)));
}

// Three kinds of refusal are kept apart: a text of the wrong shape, a well-formed grid whose count
// leaves 1 to 4096, and an empty text. A count too large for a 32-bit int, such as 99999999999, is
// reported as a wrong shape and not as out of range.
TEST(TilesText, RefusesWhatIsNoGrid) {
  const struct {
    const char* Text;
    const char* Reason;
  } cases[] = {
      {"4X3", "takes COLSxROWS (such as 4x3) or auto, not '4X3'"},
      {"4x", "takes COLSxROWS (such as 4x3) or auto, not '4x'"},
      {"x3", "takes COLSxROWS (such as 4x3) or auto, not 'x3'"},
      {"4x3x2", "takes COLSxROWS (such as 4x3) or auto, not '4x3x2'"},
      {"-1x2", "takes COLSxROWS (such as 4x3) or auto, not '-1x2'"},
      {"+2x2", "takes COLSxROWS (such as 4x3) or auto, not '+2x2'"},
      {"", "is empty: give COLSxROWS (such as 4x3) or auto"},
      {"0x2", "takes 1 to 4096 tiles a side, not '0x2'"},
      {"2x4097", "takes 1 to 4096 tiles a side, not '2x4097'"},
      {"99999999999x1", "takes COLSxROWS (such as 4x3) or auto, not '99999999999x1'"},
  };
  for (const auto& c : cases) {
    TileRequest request;
    const Problem problem = ParseTiles(c.Text, request);
    EXPECT_EQ(problem.Subject, "--tiles") << c.Text;
    EXPECT_EQ(problem.Reason, c.Reason) << c.Text;
  }
}

// Parsing and checking are two steps. ParseTilePlace knows no grid and refuses only a wrong shape
// or a number below 1, while CheckTilePlace holds the place against the grid.
TEST(TilesText, PlaceIsRowThenColumn) {
  TilePlace place;
  ASSERT_FALSE(Failed(ParseTilePlace("2,3", place)));
  EXPECT_EQ(place.Row, 2);
  EXPECT_EQ(place.Column, 3);
  for (const char* bad : {"0,1", "1,0", "2", "2;3", "a,b", "1,2,3", ",1"}) {
    EXPECT_EQ(ParseTilePlace(bad, place).Reason,
              std::string("takes ROW,COLUMN counted from 1 (such as 2,3), not '") + bad + "'");
  }
  // A place is row then column, a grid columns then rows, so {3, 4} in {4, 3} is the last tile:
  // row 3 of 3, column 4 of 4. Swapped, {4, 3} asks for row 4 of 3 and is refused.
  EXPECT_FALSE(Failed(CheckTilePlace({3, 4}, {4, 3})));
  EXPECT_EQ(CheckTilePlace({4, 3}, {4, 3}).Reason, "4,3 lies outside the 4x3 tiles (COLSxROWS) of the mosaic");
  EXPECT_EQ(CheckTilePlace({1, 5}, {4, 3}).Subject, "--tile");
}

// Vertex spacing in pixels: every second of TileSteps x n + 2 points.
double VertexPixels(double pixels, int tiles) { return 2.0 * pixels / (256.0 * tiles + 2.0); }

// The expected counts follow from VertexPixels. For 258 pixels two tiles give 516 / 514, just over
// a pixel, so it takes three. For 2049 pixels sixteen give 4098 / 4098, exactly one pixel, which
// still passes.
TEST(AutomaticTiles, NoCoarserThanThePixelWhenAllowed) {
  const struct {
    double Columns, Rows;
    int Expected[2];
  } cases[] = {
      {129, 129, {1, 1}},  // 258 points over 129 pixels: a vertex a pixel
      {130, 129, {2, 1}},  // a pixel more needs a second column of tiles
      {258, 100, {3, 1}},  // a plain import's vertices lie two pixels apart
      {2049, 1025, {16, 8}},
  };
  for (const auto& c : cases) {
    // The limit of 10000 lies far above the 128 tiles of the largest case, so it never shapes the
    // result here; the next test covers a limit that does.
    const AutomaticGrid grid = AutomaticTiles(c.Columns, c.Rows, 10000);
    EXPECT_EQ(grid.Grid.Columns, c.Expected[0]) << c.Columns << " x " << c.Rows;
    EXPECT_EQ(grid.Grid.Rows, c.Expected[1]) << c.Columns << " x " << c.Rows;
    EXPECT_LE(VertexPixels(c.Columns, grid.Grid.Columns), 1.0);
    EXPECT_LE(VertexPixels(c.Rows, grid.Grid.Rows), 1.0);
    // One tile fewer on either side would be coarser than a pixel.
    if (grid.Grid.Columns > 1) {
      EXPECT_GT(VertexPixels(c.Columns, grid.Grid.Columns - 1), 1.0);
    }
    if (grid.Grid.Rows > 1) {
      EXPECT_GT(VertexPixels(c.Rows, grid.Grid.Rows - 1), 1.0);
    }
  }
}

// All five cases need more tiles than their limit allows. With 5000 x 5000 pixels and 7 tiles,
// three a side would take 9, so one side keeps at most two and the best coarsest spacing is 10000
// / 514, about 19.5 pixels.
TEST(AutomaticTiles, WithinTheLimitAsFineAsAnyGridCanBe) {
  // Against every grid within the limit: none has a finer coarsest side.
  const struct {
    double Columns, Rows;
    int Limit;
  } cases[] = {{10000, 5000, 256}, {10000, 10000, 100}, {3000, 40000, 64}, {5000, 5000, 7}, {100000, 300, 20}};
  for (const auto& c : cases) {
    const AutomaticGrid grid = AutomaticTiles(c.Columns, c.Rows, c.Limit);
    EXPECT_LE(grid.Grid.Columns * grid.Grid.Rows, c.Limit);
    // Needed is the grid that would do without the limit. A limit may only take tiles away from it
    // on either side, never add some.
    EXPECT_LE(grid.Grid.Columns, grid.Needed.Columns);
    EXPECT_LE(grid.Grid.Rows, grid.Needed.Rows);
    double best = INFINITY;
    for (int columns = 1; columns <= c.Limit; ++columns) {
      for (int rows = 1; columns * rows <= c.Limit; ++rows) {
        // The coarser of the two sides is the measure, and the smallest such value over all grids
        // wins. Counts above Needed are cut to it, as the checks above bar the function from going
        // beyond it.
        best = std::min(best, std::max(VertexPixels(c.Columns, std::min(columns, grid.Needed.Columns)),
                                       VertexPixels(c.Rows, std::min(rows, grid.Needed.Rows))));
      }
    }
    // Spacings are compared and not grids, because several grids can tie: for 5000 x 5000 within
    // 7, 2x2 and 2x3 have the same coarsest side.
    const double got = std::max(VertexPixels(c.Columns, grid.Grid.Columns), VertexPixels(c.Rows, grid.Grid.Rows));
    EXPECT_DOUBLE_EQ(got, best) << c.Columns << " x " << c.Rows << " within " << c.Limit << ": " << grid.Grid.Columns
                                << "x" << grid.Grid.Rows;
  }
}

// The limit itself is allowed: 16x16 makes exactly 256 tiles and passes, 20x13 makes 260 and is
// refused. An explicit grid is kept as given, even though 8 tiles a side would already reach the
// pixel for this region of 1000 x 1000.
TEST(AutomaticTiles, AnExplicitGridOverTheLimitIsRefused) {
  AutomaticGrid grid;
  const PixelRegion region{0, 0, 1000, 1000};
  const Problem problem = SettleTiles(TileRequest{false, {20, 13}}, region, 256, grid);
  EXPECT_EQ(problem.Subject, "--tiles");
  EXPECT_EQ(problem.Reason, "20x13 makes 260 tiles, more than --max-tiles 256");
  ASSERT_FALSE(Failed(SettleTiles(TileRequest{false, {16, 16}}, region, 256, grid)));
  EXPECT_EQ(grid.Grid.Columns, 16);
}

// Row and column numbers share one width, the digits of the larger count. A grid of 3 columns and
// 100 rows pads both to three digits, so row 7, column 1 becomes R007C001.
TEST(TileNames, PaddedToTheLargerCount) {
  EXPECT_EQ(TileName("lux", {3, 2}, {2, 3}), "lux_R2C3");
  EXPECT_EQ(TileName("lux", {12, 3}, {3, 12}), "lux_R03C12");
  EXPECT_EQ(TileName("lux", {3, 100}, {7, 1}), "lux_R007C001");
  EXPECT_EQ(TileName("lux", {10, 10}, {10, 9}), "lux_R10C09");
}

TEST(TileNames, TheConverterRulesDecide) {
  MosaicName name;
  ASSERT_FALSE(Failed(SplitMosaicName("out/lux", {3, 2}, name)));
  // The folder keeps its slash and is empty when there is none, so Folder followed by Name gives
  // back the argument in both cases.
  EXPECT_EQ(name.Folder, "out/");
  EXPECT_EQ(name.Name, "lux");
  ASSERT_FALSE(Failed(SplitMosaicName("lux", {3, 2}, name)));
  EXPECT_EQ(name.Folder, "");

  const std::string dot =
      "the mosaic's NAME holds a '.': the converter names a scene after the first '.' of its path, so the tiles' "
      "NAME_RrCc.DEM takes none; give NAME without an extension";
  const std::string blank =
      "the mosaic's NAME holds a blank or a control character: the converter takes a file name as one word of "
      "visible characters";
  // The cases cover a dot inside and at the end of NAME, a blank, a control character, two UTF-8
  // bytes beyond ASCII, and a folder without any NAME.
  const struct {
    std::string Argument, Reason;
  } cases[] = {
      {"out/lux.dem", dot},
      {"lux.", dot},
      {"out/my lux", blank},
      {"out/lux\t", blank},
      {"out/z\xc3\xbcrich", "the mosaic's NAME holds a character beyond ASCII: its tiles are named in plain ASCII"},
      {"out/", "names no mosaic: give the folder and the NAME of its tiles"},
  };
  for (const auto& c : cases) {
    const Problem problem = SplitMosaicName(c.Argument, {3, 2}, name);
    // The problem names the argument as the user typed it, folder included, not the NAME split off
    // from it.
    EXPECT_EQ(problem.Subject, c.Argument);
    EXPECT_EQ(problem.Reason, c.Reason) << c.Argument;
  }
}

TEST(TileNames, TheTilePathKeepsTo255Characters) {
  // "_R10C10.DEM" is 11 characters: a folder and NAME of 244 fit, 245 do not.
  const std::string folder(236, 'f');
  MosaicName name;
  // 236 characters of folder, the slash and 7 of NAME make 244, and the suffix of 11 brings the
  // path to 255. One more "n" makes it 256. In a 9x9 grid the suffix "_R9C9.DEM" has only 9
  // characters, so the longer name comes to 254 and passes.
  const std::string fits = folder + "/" + std::string(7, 'n');
  EXPECT_FALSE(Failed(SplitMosaicName(fits, {10, 10}, name)));
  const std::string over = fits + "n";
  const Problem problem = SplitMosaicName(over, {10, 10}, name);
  EXPECT_EQ(problem.Reason, "the path of a tile, " + over +
                                "_R10C10.DEM, takes 256 characters: the converter keeps "
                                "255; choose a shorter NAME or folder");
  // The same name passes with fewer tiles, whose numbers are shorter.
  EXPECT_FALSE(Failed(SplitMosaicName(over, {9, 9}, name)));
}

// Each tile has 258 points and starts 256 after the one before, so neighbours share two. With two
// tiles, points 256 and 257 belong to both, and both must ask for them as the same piece to read
// the same values.
TEST(TilePieces, EachTileItsOwnPointsAndSharedPiecesAlike) {
  for (int tiles = 1; tiles <= 5; ++tiles) {
    std::set<std::pair<int, int>> pieces;
    for (int tile = 0; tile < tiles; ++tile) {
      // The pieces of one tile must follow each other without gap or overlap, from its first point
      // 256 x tile through all 258 of them.
      int next = 256 * tile;
      for (const PointSpan& span : TilePieces(tile, tiles)) {
        EXPECT_EQ(span.First, next) << tile << " of " << tiles;
        EXPECT_GT(span.Count, 0);
        next += span.Count;
        pieces.insert({span.First, span.Count});
      }
      EXPECT_EQ(next, 256 * tile + 258) << tile << " of " << tiles;
    }
    // Pieces asked for by different tiles are the same or apart, and
    // together they are the mosaic's grid side.
    int covered = 0;
    // The set drops equal pieces and sorts the rest by their first point. Had tile 0 asked for {0,
    // 258} and tile 1 for {256, 258}, the second would start at 256 with 258 already covered, and
    // the check would fail.
    for (const auto& [first, count] : pieces) {
      EXPECT_EQ(first, covered) << tiles << " tiles";
      covered = first + count;
    }
    EXPECT_EQ(covered, MosaicPoints(tiles));
  }
  // A tile without neighbours shares nothing, so it is read in one piece.
  ASSERT_EQ(TilePieces(0, 1).size(), 1U);
  EXPECT_EQ(TilePieces(0, 1)[0].Count, 258);
}

// SpanPixels takes the region's offset and size, the points along the side, the span, and whether
// points run against the pixels. The whole side is compared with EXPECT_EQ, not EXPECT_DOUBLE_EQ,
// so that not even rounding may move it.
TEST(TilePieces, PixelsOfASpan) {
  // The whole side is the region itself, exactly.
  const PixelSpan whole = SpanPixels(0.1, 1000.3, 258, {0, 258}, true);
  EXPECT_EQ(whole.Offset, 0.1);
  EXPECT_EQ(whole.Size, 1000.3);
  // Grid rows count from the south, raster rows from the north.
  const PixelSpan north = SpanPixels(10, 514, 514, {512, 2}, true);
  EXPECT_DOUBLE_EQ(north.Offset, 10.0);
  EXPECT_DOUBLE_EQ(north.Size, 2.0);
  const PixelSpan south = SpanPixels(10, 514, 514, {0, 256}, true);
  EXPECT_DOUBLE_EQ(south.Offset, 268.0);
  EXPECT_DOUBLE_EQ(south.Offset + south.Size, 524.0);
  // Columns run the same way in both, with 1028 / 514 = 2 pixels a point: point 256 starts at 10 +
  // 512 = 522, and two points span 4 pixels.
  const PixelSpan east = SpanPixels(10, 1028, 514, {256, 2}, false);
  EXPECT_DOUBLE_EQ(east.Offset, 522.0);
  EXPECT_DOUBLE_EQ(east.Size, 4.0);
}

// The x the converter gives a tile's last vertex: 128 sums of 2 x spacing in
// 32-bit floats.
float LastVertex(float spacing) {
  // The sum is kept in floats and built step by step on purpose. A single product, or doubles,
  // would hide the rounding that the test has to rule out.
  float x = 0.0f;
  for (int j = 0; j < 128; ++j) x = x + 2.0f * spacing;
  return x;
}

// An origin is a whole number of units, so the spacing must be a multiple of 1/256. The ground's
// 1/3 m at 1 m a unit becomes 85/256 = 0.33203125, and 256 steps of it give exactly 85.
TEST(TileOrigins, WholeUnitsTheConverterReachesExactly) {
  for (const double metres : {30.0, 0.1, 1.0 / 3.0, 92.77, 12.5}) {
    for (const double unit : {0.1, 0.25, 1.0, 2.0}) {
      // Spacings above 200 units are left out, such as 30 m at 0.1 m a unit. Below that the sums
      // stay under 65536 in steps of 1/128, which a float's 24 bits hold exactly.
      if (metres / unit > 200.0) continue;
      const float spacing = MosaicSpacing(metres, unit, 3);
      // Rounding to the nearest 1/256 moves the spacing by at most half a step, 1/512; the tiny
      // rest allows for the division in doubles.
      EXPECT_NEAR(spacing, metres / unit, 1.0 / 512 + 1e-12) << metres << " m at " << unit;
      const std::array<int64_t, 2> origin = TileOrigin({spacing, spacing}, 1, 2);
      EXPECT_EQ(static_cast<double>(origin[0]), double{spacing} * 256) << metres << " m at " << unit;
      EXPECT_EQ(origin[1], 2 * origin[0]);
      // The east neighbour's first vertex lies on this tile's last one.
      EXPECT_EQ(double{LastVertex(spacing)}, static_cast<double>(origin[0])) << metres << " m at " << unit;
    }
  }
  // One tile along a side keeps the spacing the ground gives.
  EXPECT_EQ(MosaicSpacing(0.1, 1.0, 1), 0.1f);
}

// The view goes through the mosaic's path and through the plain one, and both must agree.
// Positions and targets are compared in whole units, the light's angles exactly.
TEST(MosaicView, OneTileIsAPlainImportsView) {
  const std::array<float, 2> spacing = {MosaicSpacing(30, 1, 1), MosaicSpacing(20, 1, 1)};
  const TerrainBox box = MosaicBox(spacing, {1, 1}, -20, 900, 310.25);
  MosaicView view;
  const CameraRequest camera{200.0, 35.0, 35};
  ASSERT_FALSE(Failed(PlaceMosaicView(box, camera, 315.0, 45.0, view)));
  TileView tile;
  ASSERT_FALSE(Failed(TileViewOf(view, box, TileOrigin(spacing, 0, 0), tile)));

  TerrainBox plain;
  plain.SpacingX = 30;
  plain.SpacingY = 20;
  plain.LowestHeight = -20;
  plain.HighestHeight = 900;
  plain.MeanHeight = 310.25;
  const CameraPlacement placed = PlaceCamera(plain, camera);
  const LightAngles light = PlaceLight(plain, 315.0, 45.0);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tile.Position[i], std::lround(placed.Position[i]));
    EXPECT_EQ(tile.Target[i], std::lround(placed.Target[i]));
  }
  EXPECT_EQ(tile.Light.Azimuth, light.Azimuth);
  EXPECT_EQ(tile.Light.Elevation, light.Elevation);
}

// A tile is 256 x 30 = 7680 units wide, so the mosaic of 4 x 3 has its centre at 15360, 11520.
// Each tile sees the common camera from its own origin, and adding that origin back must give the
// same point for all twelve.
TEST(MosaicView, EveryTileOneCameraAndOneLight) {
  const TileGrid grid{4, 3};
  const std::array<float, 2> spacing = {MosaicSpacing(30, 1, 4), MosaicSpacing(30, 1, 3)};
  const TerrainBox box = MosaicBox(spacing, grid, 0, 2000, 800);
  MosaicView view;
  ASSERT_FALSE(Failed(PlaceMosaicView(box, CameraRequest{}, 315.0, 40.0, view)));
  // The camera looks at the mosaic's centre.
  EXPECT_EQ(view.Target[0], std::lround(4 * 256 * 30 / 2.0));
  EXPECT_EQ(view.Target[1], std::lround(3 * 256 * 30 / 2.0));
  // This box is one tile wide but keeps the heights of the whole mosaic. Its centre is therefore
  // at the same height for each tile.
  const TerrainBox tileBox = MosaicBox(spacing, {1, 1}, 0, 2000, 800);
  for (int row = 0; row < grid.Rows; ++row) {
    for (int column = 0; column < grid.Columns; ++column) {
      const std::array<int64_t, 2> origin = TileOrigin(spacing, column, row);
      TileView tile;
      ASSERT_FALSE(Failed(TileViewOf(view, tileBox, origin, tile)));
      EXPECT_EQ(tile.Position[0] + origin[0], view.Position[0]);
      EXPECT_EQ(tile.Position[1] + origin[1], view.Position[1]);
      EXPECT_EQ(tile.Target[1] + origin[1], view.Target[1]);
      // Origins shift only x and y, so the height is compared without one.
      EXPECT_EQ(tile.Position[2], view.Position[2]);
      // Seen from the tile's centre, the tile's own light stands within a
      // degree of the mosaic's.
      const std::array<double, 3> centre = TerrainCentre(tileBox);
      // The mosaic's light point is moved into the tile's coordinates, so both bearings are taken
      // from the same centre.
      const std::array<double, 3> mosaicLight = {view.LightPoint[0] - static_cast<double>(origin[0]),
                                                 view.LightPoint[1] - static_cast<double>(origin[1]),
                                                 view.LightPoint[2]};
      const Bearing wanted = BearingFrom(centre, mosaicLight);
      const Bearing got = BearingFrom(centre, ConverterLight(tile.Light));
      EXPECT_NEAR(got.Elevation, wanted.Elevation, 1.0) << row << "," << column;
      // The remainder folds the difference into -180 to 180 degrees, so azimuths of 359.5 and 0.5
      // count as one degree apart and not 359.
      EXPECT_NEAR(std::remainder(got.Azimuth - wanted.Azimuth, 360.0), 0.0, 1.0) << row << "," << column;
    }
  }
}

TEST(MosaicJson, NamesEveryTileAndItsPlace) {
  MosaicDescription mosaic;
  mosaic.Name = "lux";
  mosaic.Grid = {2, 1};
  mosaic.Spacing = {29.5f, 30.25f};
  mosaic.MetresPerUnit = 2;
  for (int column = 1; column <= 2; ++column) {
    MosaicTile tile;
    tile.Place = {1, column};
    tile.Name = TileName("lux", mosaic.Grid, tile.Place);
    // Places count from 1 and origins from 0, hence the column less one.
    tile.Origin = TileOrigin(mosaic.Spacing, column - 1, 0);
    mosaic.Tiles.push_back(tile);
  }
  const nlohmann::json json = nlohmann::json::parse(MosaicJson(mosaic));
  EXPECT_EQ(json["version"], 1);
  EXPECT_EQ(json["columns"], 2);
  EXPECT_EQ(json["spacing"][1].get<float>(), 30.25f);
  ASSERT_EQ(json["tiles"].size(), 2U);
  EXPECT_EQ(json["tiles"][1]["dem"], "lux_R1C2.DEM");
  EXPECT_EQ(json["tiles"][1]["terrain"], "lux_R1C2.terrain.json");
  // The second tile starts one tile width to the east: 256 x 29.5 = 7552 units.
  EXPECT_EQ(json["tiles"][1]["origin"][0], 7552);
}

}  // namespace
