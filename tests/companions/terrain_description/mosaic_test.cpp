// The mosaic description's reader: a description of the import's shape read
// field for field, the tiles in their place, and the descriptions it refuses.
#include "companions/terrain_description/mosaic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/companions/terrain_description/field_cases.h"

namespace {

// Two columns and one row, keys in the import's order. TILES stands for the
// tiles' array so a case can replace it.
const std::string Frame = R"({
  "version": VERSION,
  "name": "lux",
  "source": "lux.tif",
  "coordinate_system": "",
  "columns": 2,
  "rows": 1,
  "tile_points": 258,
  "tile_steps": 256,
  "spacing": [1.5, 2.25],
  "step": [0.001, 0.0008],
  "step_metres": [72.5, 88.9],
  "metres_per_unit": 48.5,
  "height_offset_metres": -10.0,
  "vertical_exaggeration": 1.5,
  "lowest_metres": 129.5,
  "highest_metres": 559.0,
  "camera": {"position": [384.0, -200.0, 900.0], "target": [384.0, 288.0, 12.0], "lens": 35.0},
  "light": {"position": [1000.0, 2000.0, 3000.0], "azimuth": 135.0, "elevation": 40.0},
  "tiles": TILES
})";

// Both tiles are consistent with Frame's numbers. The second begins one tile width further east:
// 256 steps of 1.5 give origin 384, and 256 steps of 0.001 from 5.7 give 5.956. Its camera is the
// mosaic's less that origin, so x falls from 384 to 0. The cases below search for these exact
// characters, spacing and line breaks included, so reformatting this text breaks them.
const std::string TwoTiles = R"([
  {"row": 1, "column": 1, "dem": "lux_R1C1.DEM", "terrain": "lux_R1C1.terrain.json", "origin": [0, 0],
   "source_origin": [5.7, 49.4], "camera": {"position": [384.0, -200.0, 900.0], "target": [384.0, 288.0, 12.0]},
   "light": {"azimuth": 135.0, "elevation": 40.0}},
  {"row": 1, "column": 2, "dem": "lux_R1C2.DEM", "terrain": "lux_R1C2.terrain.json", "origin": [384, 0],
   "source_origin": [5.956, 49.4], "camera": {"position": [0.0, -200.0, 900.0], "target": [0.0, 288.0, 12.0]},
   "light": {"azimuth": 134.0, "elevation": 40.0}}
])";

// Both arguments go in as raw JSON, so a case may pass a broken or wrongly typed value. The search
// is case-sensitive, which keeps the keys "version" and "tiles" apart from their upper-case
// placeholders; 7 and 5 are the placeholders' lengths.
std::string Text(const std::string& version, const std::string& tiles) {
  std::string text = Frame;
  text.replace(text.find("VERSION"), 7, version);
  text.replace(text.find("TILES"), 5, tiles);
  return text;
}

// Changes the first occurrence only. A text that both the mosaic and its tiles hold, such as the
// light's elevation, is therefore changed in the mosaic's own part, which stands before the tiles.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // A search text that is not found fails the test here. Otherwise the case would run on the good
  // description and its result would mean nothing.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ReadMosaicJson, ReadsEveryFieldAndTile) {
  const MosaicFileRead read = ReadMosaicJson(Text("1", TwoTiles));
  // An empty Problem is the reader's sign of success, so nothing below is worth comparing without
  // it.
  ASSERT_EQ(read.Problem, "");
  const MosaicFile& m = read.Mosaic;
  EXPECT_EQ(m.Name, "lux");
  EXPECT_EQ(m.Source, "lux.tif");
  EXPECT_EQ(m.Columns, 2);
  EXPECT_EQ(m.Rows, 1);
  // The parentheses around the expected array keep the macro from splitting its arguments at the
  // commas inside the braces. The comparison is exact: the reader must turn each decimal into the
  // same double as the compiler does.
  EXPECT_EQ(m.Spacing, (std::array<double, 2>{1.5, 2.25}));
  EXPECT_EQ(m.StepMetres, (std::array<double, 2>{72.5, 88.9}));
  EXPECT_EQ(m.MetresPerUnit, 48.5);
  EXPECT_EQ(m.HeightOffsetMetres, -10.0);
  EXPECT_EQ(m.VerticalExaggeration, 1.5);
  EXPECT_EQ(m.LowestMetres, 129.5);
  EXPECT_EQ(m.HighestMetres, 559.0);
  EXPECT_EQ(m.CameraPosition, (std::array<double, 3>{384.0, -200.0, 900.0}));
  EXPECT_EQ(m.CameraTarget, (std::array<double, 3>{384.0, 288.0, 12.0}));
  EXPECT_EQ(m.Lens, 35.0);
  EXPECT_EQ(m.LightPosition, (std::array<double, 3>{1000.0, 2000.0, 3000.0}));
  EXPECT_EQ(m.LightAzimuth, 135.0);
  EXPECT_EQ(m.LightElevation, 40.0);
  // This must stop the test on a wrong count, since the lines below index the second tile.
  ASSERT_EQ(m.Tiles.size(), 2U);
  // The second tile is the one checked because its column, origin and file names differ from the
  // first's, so tiles read in the wrong order would show.
  EXPECT_EQ(m.Tiles[1].Row, 1);
  EXPECT_EQ(m.Tiles[1].Column, 2);
  EXPECT_EQ(m.Tiles[1].Dem, "lux_R1C2.DEM");
  EXPECT_EQ(m.Tiles[1].Terrain, "lux_R1C2.terrain.json");
  EXPECT_EQ(m.Tiles[1].Origin, (std::array<int64_t, 2>{384, 0}));
  EXPECT_EQ(m.Tiles[1].SourceOrigin, (std::array<double, 2>{5.956, 49.4}));
}

TEST(ReadMosaicJson, RefusesWhatItCannotPlace) {
  struct Case {
    std::string Text, Problem;
  };
  // Each description is the good one with a single fault, so just one message fits. Messages count
  // tiles from 1: "tiles[2]" is Tiles[1]. Tiles must run along each row, so the second of two
  // columns has to be row 1 column 2. A row outside the mosaic is reported as such before that
  // place is compared. The case with one tile cuts TwoTiles after the first tile's closing brace
  // and closes the array again.
  const std::vector<Case> cases = {
      {"[1, 2]", "not a JSON object"},
      {"{\"name\": \"lux\"}", "no \"version\" (a whole number)"},
      {Text("2", TwoTiles), "version 2 is not known (this program reads 1)"},
      {Text("1", "[]"), "\"tiles\" is an array of 0: it must be an array of 1 to 65536 tiles"},
      {Text("1", TwoTiles.substr(0, TwoTiles.find("},\n  {") + 1) + "\n]"),
       "\"tiles\" holds 1 tiles, not the 2 of its columns and rows"},
      {Replaced(Text("1", TwoTiles), "\"columns\": 2", "\"columns\": 0"),
       "\"columns\" is 0: it must be from 1 to 4096"},
      {Replaced(Text("1", TwoTiles), "\"tile_steps\": 256", "\"tile_steps\": 128"),
       "\"tile_steps\" is 128: it must be 256"},
      {Replaced(Text("1", TwoTiles), "[1.5, 2.25]", "[0, 2.25]"),
       "\"spacing\" holds 0: each must be from 1.4e-45 to 3.4028234663852886e+38"},
      {Replaced(Text("1", TwoTiles), "\"lens\": 35.0", "\"lens\": -1"),
       "\"camera.lens\" is -1: it must be from 1 to 10000"},
      {Replaced(Text("1", TwoTiles), "\"dem\": \"lux_R1C2.DEM\"", "\"dem\": \"../lux_R1C2.DEM\""),
       "\"tiles[2].dem\" is not a file name without a folder"},
      {Replaced(Text("1", TwoTiles), "\"terrain\": \"lux_R1C1.terrain.json\"", "\"terrain\": \"..\""),
       "\"tiles[1].terrain\" is not a file name without a folder"},
      {Replaced(Text("1", TwoTiles), "\"origin\": [384, 0]", "\"origin\": [384.5, 0]"),
       "\"tiles[2].origin\" must be a pair of whole numbers, not 384.5"},
      {Replaced(Text("1", TwoTiles), "\"row\": 1, \"column\": 2", "\"row\": 2, \"column\": 2"),
       "\"tiles[2].row\" is 2: the mosaic has 1 rows"},
      {Replaced(Text("1", TwoTiles), "\"row\": 1, \"column\": 2", "\"row\": 1, \"column\": 1"),
       "\"tiles[2]\" is row 1 column 1, not row 1 column 2"},
  };
  for (const Case& c : cases) {
    const MosaicFileRead read = ReadMosaicJson(c.Text);
    EXPECT_EQ(read.Problem, c.Problem) << c.Text;
    // A refused description leaves no tiles behind, even when the fault lies in the second tile
    // and the first was good.
    EXPECT_TRUE(read.Mosaic.Tiles.empty()) << c.Text;
  }
}

// Every field of the table at the ends of its range and beyond, of every
// wrong type and missing.
TEST(ReadMosaicJson, ChecksEveryFieldsTypeAndRange) {
  const std::vector<FieldCase> cases = FieldCases(Text("1", TwoTiles), MosaicFields());
  // Guards the loop below: if the generator made few or no cases, the test would pass without
  // checking anything.
  EXPECT_GT(cases.size(), 300U);
  for (const FieldCase& c : cases) {
    const MosaicFileRead read = ReadMosaicJson(c.Text);
    // FieldCaseProblem judges the reader's message against what the case expects; an empty answer
    // means they agree.
    EXPECT_EQ(FieldCaseProblem(c, read.Problem), "") << c.Name;
  }
}

// The exact messages, at the ends of the ranges of options: the export's
// --metres-per-unit, the import's --lens and --light-elevation.
TEST(ReadMosaicJson, RefusesANumberBeyondItsOptionsRange) {
  // An empty Problem marks a value that must be accepted. The refused values stand as close to the
  // limit as the type allows: 0.9999999999999999 and 10000.000000000002 are the doubles next to 1
  // and 10000, and 16777217 is 2^24 + 1, the first whole number a float cannot hold. The unit's
  // lower end is the smallest normal float, which the message rounds to 1.2e-38.
  const struct {
    std::string From, To, Problem;
  } cases[] = {
      {"\"metres_per_unit\": 48.5", "\"metres_per_unit\": 1.1754943508222875e-38", ""},
      {"\"metres_per_unit\": 48.5", "\"metres_per_unit\": 1e-45",
       "\"metres_per_unit\" is 1e-45: it must be at least 1.2e-38 and finite"},
      {"\"metres_per_unit\": 48.5", "\"metres_per_unit\": 1e-320",
       "\"metres_per_unit\" is 1e-320: it must be at least 1.2e-38 and finite"},
      {"\"lens\": 35.0", "\"lens\": 10000", ""},
      {"\"lens\": 35.0", "\"lens\": 1", ""},
      {"\"lens\": 35.0", "\"lens\": 0.9999999999999999",
       "\"camera.lens\" is 0.9999999999999999: it must be from 1 to 10000"},
      {"\"lens\": 35.0", "\"lens\": 10000.000000000002",
       "\"camera.lens\" is 10000.000000000002: it must be from 1 to 10000"},
      {"\"elevation\": 40.0}", "\"elevation\": 90.00000000000001}",
       "\"light.elevation\" is 90.00000000000001: it must be from -90 to 90"},
      {"\"vertical_exaggeration\": 1.5", "\"vertical_exaggeration\": 0",
       "\"vertical_exaggeration\" is 0: it must be at least 1.2e-38 and finite"},
      {"\"origin\": [384, 0]", "\"origin\": [16777217, 0]",
       "\"tiles[2].origin\" holds 16777217: each must be from -16777216 to 16777216"},
      {"\"rows\": 1", "\"rows\": 4097", "\"rows\" is 4097: it must be from 1 to 4096"},
      {"\"format\"", "\"format\"", ""},
  };
  for (const auto& c : cases) {
    // The good text has no "format" key, so Replaced would report a failure for that row. It is
    // read unchanged instead and must be accepted.
    const std::string text = c.From == "\"format\"" ? Text("1", TwoTiles) : Replaced(Text("1", TwoTiles), c.From, c.To);
    EXPECT_EQ(ReadMosaicJson(text).Problem, c.Problem) << c.To;
  }
}

TEST(ReadMosaicJson, RefusesNestingDeeperThan64LevelsAndTextsOverTheLimit) {
  const std::string good = Text("1", TwoTiles);
  // The top object is the first level.
  const auto nested = [&good](size_t levels) {
    // The top object takes one level, so levels - 1 arrays are added: 64 asks for 63 nested
    // arrays. They sit under a key the reader does not know, which it must accept as long as the
    // depth is within the limit.
    return Replaced(good, "\"name\"",
                    "\"deep\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + ", \"name\"");
  };
  EXPECT_EQ(ReadMosaicJson(nested(64)).Problem, "");
  EXPECT_EQ(ReadMosaicJson(nested(65)).Problem, "nests arrays and objects more than 64 levels deep");
  // A depth this great must end in the same message, not in an exhausted stack.
  EXPECT_EQ(ReadMosaicJson(nested(100000)).Problem, "nests arrays and objects more than 64 levels deep");
  // Brackets in a text are not nesting.
  EXPECT_EQ(ReadMosaicJson(Replaced(good, "\"lux.tif\"", "\"\\\"" + std::string(100, '[') + "\"")).Problem, "");
  // Builds a description of exactly count values, where count must be at least two more than the
  // good text holds. The padding array is one value and its first zero another, hence the + 2. If
  // the good text held 100 values and count were 105, the loop would run from 102 and add three
  // zeros, making 100 + 1 + 4.
  const auto values = [&good](size_t count) {
    std::string zeros = "0";
    for (size_t i = ShapeOfJson(good).Values + 2; i < count; ++i) zeros += ",0";
    return Replaced(good, "\"name\"", "\"padding\": [" + zeros + "], \"name\"");
  };
  // Checks the helper's own sum first, so that the next two lines really test the limit and one
  // value past it.
  EXPECT_EQ(ShapeOfJson(values(MostMosaicDescriptionValues)).Values, MostMosaicDescriptionValues);
  EXPECT_EQ(ReadMosaicJson(values(MostMosaicDescriptionValues)).Problem, "");
  EXPECT_EQ(ReadMosaicJson(values(MostMosaicDescriptionValues + 1)).Problem,
            "holds more than 3014738 JSON values, twice as many as the largest mosaic description tervolk-import "
            "writes");
  std::string large = good;
  // JSON allows blanks after the top value, so the text stays valid while it grows to the exact
  // limit. That size is still accepted; one more blank is refused.
  large.resize(LargestMosaicDescriptionBytes, ' ');
  EXPECT_EQ(ReadMosaicJson(large).Problem, "");
  large += ' ';
  EXPECT_EQ(ReadMosaicJson(large).Problem,
            "is larger than 207162428 bytes, twice the largest mosaic description tervolk-import writes");
}

// The fuzzers' regression inputs, each with what the readers say of it.
TEST(DescriptionRegressions, AreRefusedForWhatTheyHold) {
  const struct {
    std::string File, Problem;
  } cases[] = {
      {"description-source-nested-100000.json", "nests arrays and objects more than 64 levels deep"},
      {"description-format-number.json", "\"format\" must be a text, not 5"},
      {"description-format-null.json", "\"format\" must be a text, not null"},
      {"description-digest-array.json", "\"scene.heights_sha256\" must be a text, not an array of 0"},
      {"description-unit-1e-45.json", "\"metres_per_unit\" is 1e-45: it must be at least 1.2e-38 and finite"},
      {"description-exaggeration-1e-320.json",
       "\"vertical_exaggeration\" is 1e-320: it must be at least 1.2e-38 and finite"},
      {"mosaic-tiles-nested-100000.json", "nests arrays and objects more than 64 levels deep"},
      {"mosaic-unit-1e-45.json", "\"metres_per_unit\" is 1e-45: it must be at least 1.2e-38 and finite"},
      {"mosaic-lens-text.json", "\"camera.lens\" must be a number, not a text of 2 bytes"},
      {"mosaic-tile-row-fraction.json", "\"tiles[1].row\" must be a whole number, not 1.5"},
      {"mosaic-good.json", ""},
  };
  for (const auto& c : cases) {
    std::ifstream file(std::string(TERVOLK_SOURCE_DIR) + "/fuzz/description_regressions/" + c.File);
    // A file that cannot be opened would otherwise be read as an empty text and be blamed on the
    // reader.
    ASSERT_TRUE(file) << c.File;
    // The extra parentheses around the first iterator make this a variable; without them the line
    // would declare a function.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file name chooses the reader: rfind from position 0 matches only a name that begins with
    // "mosaic".
    const std::string problem =
        c.File.rfind("mosaic", 0) == 0 ? ReadMosaicJson(text).Problem : ReadDescriptionJson(text).Problem;
    EXPECT_EQ(problem, c.Problem) << c.File;
  }
}

TEST(TileSceneName, IsTheConvertersUpperCaseName) {
  EXPECT_EQ(TileSceneName("lux_R1C1.DEM"), "LUX_R1C1.3DS");
  // The name is cut at its first dot, not its last, so the row and column after it are lost. A
  // name without a dot is kept whole, as the next line shows.
  EXPECT_EQ(TileSceneName("Big.Mosaic_R2C10.DEM"), "BIG.3DS");
  EXPECT_EQ(TileSceneName("jb_R12C3"), "JB_R12C3.3DS");
}

}  // namespace
