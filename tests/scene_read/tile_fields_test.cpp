// The fields a tile's description shares with its mosaic's: each one that
// differs is told by its name and both values, numbers as they read back,
// coordinate systems by name where the names differ.
#include "scene_read/tile_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const char* const Utm16 =
    "PROJCS[\"WGS 84 / UTM zone 16N\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\"]],AUTHORITY[\"EPSG\",\"32616\"]]";
const char* const Utm17 =
    "PROJCS[\"WGS 84 / UTM zone 17N\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\"]],AUTHORITY[\"EPSG\",\"32617\"]]";

struct Pair {
  TerrainDescription Description;
  MosaicFile Mosaic;
  MosaicFileTile Tile;
};

// A tile's description and its mosaic's as one import writes them.
Pair Matching() {
  Pair p;
  p.Description.CoordinateSystem = p.Mosaic.CoordinateSystem = Utm16;
  p.Description.MetresPerUnit = p.Mosaic.MetresPerUnit = 0.5;
  p.Description.VerticalExaggeration = p.Mosaic.VerticalExaggeration = 1.5;
  p.Description.HeightOffsetMetres = p.Mosaic.HeightOffsetMetres = -12.25;
  p.Description.Spacing = {146.28515625F, 155.02734375F};
  p.Mosaic.Spacing = {146.28515625, 155.02734375};
  p.Description.Step = p.Mosaic.Step = {0.1, 0.2};
  p.Description.StepMetres = p.Mosaic.StepMetres = {29.26, 31.01};
  p.Description.Origin = p.Tile.SourceOrigin = {504000.05, 3995000.1};
  return p;
}

TEST(TileFields, AgreeForATileOfTheSameImport) {
  const Pair p = Matching();
  EXPECT_EQ(FieldMismatch(SharedFields(p.Description, p.Mosaic, p.Tile)), "");
}

TEST(TileFields, TellEachFieldThatDiffersWithBothValues) {
  const struct {
    std::function<void(Pair&)> Change;
    std::string Told;
  } cases[] = {
      {[](Pair& p) { p.Description.MetresPerUnit = 0.25; }, "\"metres_per_unit\" is 0.25, the mosaic's is 0.5"},
      // Values one bit apart read differently.
      {[](Pair& p) { p.Description.MetresPerUnit = 0.5000000000000001; },
       "\"metres_per_unit\" is 0.5000000000000001, the mosaic's is 0.5"},
      {[](Pair& p) { p.Description.VerticalExaggeration = 2; }, "\"vertical_exaggeration\" is 2, the mosaic's is 1.5"},
      {[](Pair& p) { p.Description.HeightOffsetMetres = 100; },
       "\"height_offset_metres\" is 100, the mosaic's is -12.25"},
      {[](Pair& p) { p.Description.CoordinateSystem = Utm17; },
       "\"coordinate_system\" is \"WGS 84 / UTM zone 17N\", the mosaic's is \"WGS 84 / UTM zone 16N\""},
      {[](Pair& p) { p.Description.CoordinateSystem = ""; },
       std::string("\"coordinate_system\" is none, the mosaic's is ") + Utm16},
      // The same name, another system: the whole texts.
      {[](Pair& p) { p.Mosaic.CoordinateSystem = std::string(Utm16) + " "; },
       std::string("\"coordinate_system\" is ") + Utm16 + ", the mosaic's is " + Utm16 + " "},
      {[](Pair& p) { p.Description.Spacing[1] = 155.0F; },
       "\"scene\": \"spacing\" is [146.28515625, 155], the mosaic's is [146.28515625, 155.02734375]"},
      {[](Pair& p) { p.Description.Step = {0.1, 0.3}; }, "\"grid\": \"step\" is [0.1, 0.3], the mosaic's is [0.1, 0.2]"},
      {[](Pair& p) { p.Mosaic.StepMetres[0] = 30; },
       "\"grid\": \"step_metres\" is [29.26, 31.01], the mosaic's is [30, 31.01]"},
      {[](Pair& p) { p.Tile.SourceOrigin[0] += 25.6; },
       "\"grid\": \"origin\" is [504000.05, 3995000.1], the mosaic's is [504025.64999999997, 3995000.1]"},
      // The first in the table's order is told.
      {[](Pair& p) {
         p.Description.Origin = {0, 0};
         p.Description.VerticalExaggeration = 1;
       },
       "\"vertical_exaggeration\" is 1, the mosaic's is 1.5"},
  };
  for (const auto& c : cases) {
    Pair p = Matching();
    c.Change(p);
    EXPECT_EQ(FieldMismatch(SharedFields(p.Description, p.Mosaic, p.Tile)), c.Told);
  }
}

}  // namespace
