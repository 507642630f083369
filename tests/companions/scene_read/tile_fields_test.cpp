// The fields a tile's description shares with its mosaic's: each one that
// differs is told by its name and both values, numbers as they read back,
// coordinate systems by name where the names differ.
#include "companions/scene_read/tile_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// WGS 84 as GDAL writes it, the same system written without its codes and
// in WKT2, the same name with another flattening, and NAD83.
const char* const Wgs84 =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,AUTHORITY[\"EPSG\",\"7030\"]],"
    "AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\","
    "0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],"
    "AUTHORITY[\"EPSG\",\"4326\"]]";
// Without the authority codes this text differs from Wgs84 in spelling only: the datum, spheroid,
// prime meridian, unit and axes are the same.
const char* const Wgs84Plain =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
    "UNIT[\"degree\",0.0174532925199433],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST]]";
const char* const Wgs84Wkt2 =
    "GEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\",ELLIPSOID[\"WGS 84\",6378137,298.257223563]],"
    "CS[ellipsoidal,2],AXIS[\"latitude\",north],AXIS[\"longitude\",east],ANGLEUNIT[\"degree\",0.0174532925199433]]";
const char* const Wgs84Flatter =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.3]],PRIMEM[\"Greenwich\",0],"
    "UNIT[\"degree\",0.0174532925199433],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST]]";
// The name differs here as well as the flattening, so a mismatch with WGS 84 can be told by the
// two names. Wgs84Flatter shares the name and so forces the whole texts.
const char* const Nad83 =
    "GEOGCS[\"NAD83\",DATUM[\"North_American_Datum_1983\",SPHEROID[\"GRS 1980\",6378137,298.257222101]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST]]";

// The three arguments of SharedFields kept together, so that a case can alter one side and leave
// the others as they were.
struct Pair {
  TerrainDescription Description;
  MosaicFile Mosaic;
  MosaicFileTile Tile;
};

// A tile's description and its mosaic's as one import writes them.
Pair Matching() {
  Pair p;
  p.Description.CoordinateSystem = p.Mosaic.CoordinateSystem = Wgs84;
  p.Description.MetresPerUnit = p.Mosaic.MetresPerUnit = 0.5;
  p.Description.VerticalExaggeration = p.Mosaic.VerticalExaggeration = 1.5;
  p.Description.HeightOffsetMetres = p.Mosaic.HeightOffsetMetres = -12.25;
  // Written as floats here and as doubles for the mosaic. Both numbers are whole multiples of
  // 1/256 (146 + 73/256 and 155 + 7/256), so they are exact in either type and compare equal. A
  // decimal such as 0.1 would round differently in the two types and break the agreement that the
  // other cases start from.
  p.Description.Spacing = {146.28515625F, 155.02734375F};
  p.Mosaic.Spacing = {146.28515625, 155.02734375};
  p.Description.Step = p.Mosaic.Step = {0.1, 0.2};
  p.Description.StepMetres = p.Mosaic.StepMetres = {29.26, 31.01};
  // The origin is matched with the tile's own SourceOrigin; the other shared values come from the
  // mosaic.
  p.Description.Origin = p.Tile.SourceOrigin = {504000.05, 3995000.1};
  return p;
}

TEST(TileFields, AgreeForATileOfTheSameImport) {
  Pair p = Matching();
  // An empty text means that no field differs.
  EXPECT_EQ(FieldMismatch(SharedFields(p.Description, p.Mosaic, p.Tile)), "");
  // One coordinate system written otherwise is the same system.
  for (const char* same : {Wgs84Plain, Wgs84Wkt2}) {
    // Only the description's text changes. The mosaic keeps Wgs84, so each pass compares two
    // spellings.
    p.Description.CoordinateSystem = same;
    EXPECT_EQ(FieldMismatch(SharedFields(p.Description, p.Mosaic, p.Tile)), "") << same;
  }
}

// Readable texts are compared as systems: codes and WKT version do not count, but a flattening of
// 298.3 against 298.257223563 does. Unreadable texts fall back to plain equality, so "not WKT"
// equals itself but not "not WKT either". Two empty texts are the same; an empty one and a system
// are not.
TEST(SameCoordinateSystem, IsOgrsIsSameAndATextOgrCannotReadOnlyItself) {
  const struct {
    std::string First, Second;
    bool Same;
  } cases[] = {
      {"", "", true},
      {Wgs84, Wgs84Plain, true},
      {Wgs84Wkt2, Wgs84, true},
      {Wgs84, "", false},
      {"", Nad83, false},
      {Wgs84, Nad83, false},
      {Wgs84, Wgs84Flatter, false},
      {"not WKT", "not WKT", true},
      {"not WKT", "not WKT either", false},
      {"not WKT", Wgs84, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SameCoordinateSystem(c.First, c.Second), c.Same) << c.First << " | " << c.Second;
}

// Each expected text is the whole message, which pins the key, the order of the two values and
// their digits. An empty coordinate system is told as none, beside the other's whole text because
// there are no two names to set against each other. A field inside an object is led by that
// object's key, as in "grid": "step".
TEST(TileFields, TellEachFieldThatDiffersWithBothValues) {
  const struct {
    std::function<void(Pair&)> Change;
    // Numbers keep the digits that reading back needs: 504000.05 + 25.6 comes out in doubles as
    // 504025.64999999997 and is told so, not rounded to 504025.65.
    std::string Told;
  } cases[] = {
      {[](Pair& p) { p.Description.MetresPerUnit = 0.25; }, "\"metres_per_unit\" is 0.25, the mosaic's is 0.5"},
      // Values one bit apart read differently.
      {[](Pair& p) { p.Description.MetresPerUnit = 0.5000000000000001; },
       "\"metres_per_unit\" is 0.5000000000000001, the mosaic's is 0.5"},
      {[](Pair& p) { p.Description.VerticalExaggeration = 2; }, "\"vertical_exaggeration\" is 2, the mosaic's is 1.5"},
      {[](Pair& p) { p.Description.HeightOffsetMetres = 100; },
       "\"height_offset_metres\" is 100, the mosaic's is -12.25"},
      {[](Pair& p) { p.Description.CoordinateSystem = Nad83; },
       "\"coordinate_system\" is \"NAD83\", the mosaic's is \"WGS 84\""},
      {[](Pair& p) { p.Description.CoordinateSystem = ""; },
       std::string("\"coordinate_system\" is none, the mosaic's is ") + Wgs84},
      // The same name, another system: the whole texts.
      {[](Pair& p) { p.Mosaic.CoordinateSystem = Wgs84Flatter; },
       std::string("\"coordinate_system\" is ") + Wgs84 + ", the mosaic's is " + Wgs84Flatter},
      {[](Pair& p) { p.Description.Spacing[1] = 155.0F; },
       "\"scene\": \"spacing\" is [146.28515625, 155], the mosaic's is [146.28515625, 155.02734375]"},
      {[](Pair& p) {
         // Only the second number differs, but both pairs are told whole.
         p.Description.Step = {0.1, 0.3};
       },
       "\"grid\": \"step\" is [0.1, 0.3], the mosaic's is [0.1, 0.2]"},
      {[](Pair& p) { p.Mosaic.StepMetres[0] = 30; },
       "\"grid\": \"step_metres\" is [29.26, 31.01], the mosaic's is [30, 31.01]"},
      {[](Pair& p) { p.Tile.SourceOrigin[0] += 25.6; },
       "\"grid\": \"origin\" is [504000.05, 3995000.1], the mosaic's is [504025.64999999997, 3995000.1]"},
      // The first in the table's order is told.
      {[](Pair& p) {
         // The origin is changed first and differs too, yet it is not told: the order of the table
         // counts, not the order of the changes.
         p.Description.Origin = {0, 0};
         p.Description.VerticalExaggeration = 1;
       },
       "\"vertical_exaggeration\" is 1, the mosaic's is 1.5"},
  };
  for (const auto& c : cases) {
    // A new pair for each case keeps one change from showing up in a later case's message.
    Pair p = Matching();
    c.Change(p);
    EXPECT_EQ(FieldMismatch(SharedFields(p.Description, p.Mosaic, p.Tile)), c.Told);
  }
}

}  // namespace
