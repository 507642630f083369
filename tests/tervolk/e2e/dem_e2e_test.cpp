// The DEM stage as a user meets it: the header and grid checks with their
// messages and statuses, files that end early, damaged rows, the data offset
// and the spacing rules, on a pipe and on a terminal.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tests/support/bytes_text.h"
#include "tests/support/dem_builder.h"
#include "tests/support/file_format.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen.h"
#include "tests/support/terminal.h"
#include "tests/support/tervolk_run.h"

namespace {

// The rows of a run on TERRAIN.DEM up to its comment line.
std::vector<std::string> HeaderRows(const std::string& name = "VALLEY", const std::string& comment = "SAMPLE-GRID") {
  return {"Reading DEM file : TERRAIN.DEM", "  Name    : " + name, "  Comment : " + comment};
}

// Heights with differences, escapes, runs and wrap-around in every row.
HeightRows TerrainGrid(int seed = 0) {
  HeightRows grid(258, HeightRow(258));
  for (int row = 0; row < 258; ++row) {
    for (int column = 0; column < 258; ++column) {
      int height = (row * 7 + column * 3 + seed) % 400;
      if (column % 50 == 7) height = 32000 - row;
      if (column > 200) height = 100 + row;
      grid[static_cast<size_t>(row)][static_cast<size_t>(column)] = static_cast<int16_t>(height);
    }
  }
  return grid;
}

DemBytes SoundFile(const DemFields& fields = DemFields{}) { return BuildDemFile(fields, TerrainGrid()).Bytes; }

// The record bytes of rows 0 to count - 1 of the terrain.
DemBytes FirstRows(size_t count) {
  HeightRows grid = TerrainGrid();
  grid.resize(count);
  return EncodeRows(grid);
}

// A file whose row rowIndex (from 0) is the given record; the rows before it
// are sound and the rows after it too.
DemBytes FileWithRow(size_t rowIndex, const DemBytes& record) {
  DemBytes rows = FirstRows(rowIndex);
  Append(rows, record);
  HeightRows rest = TerrainGrid();
  rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(rowIndex) + 1);
  Append(rows, EncodeRows(rest));
  return BuildDemFileWithRows(DemFields{}, rows);
}

DemBytes WithBytes(DemBytes file, size_t offset, const DemBytes& bytes) {
  PutBytes(file, offset, bytes);
  return file;
}

DemBytes Cut(DemBytes file, size_t size) {
  file.resize(size);
  return file;
}

RunSetup SetupFor(const DemBytes& file, Rendering rendering) {
  RunSetup setup;
  setup.Arguments = {"-iterrain"};
  setup.Files = {{"TERRAIN.DEM", RunFile{AsText(file)}}};
  setup.Terminal = rendering == Rendering::Terminal;
  return setup;
}

// Runs that stop in the DEM stage: the exact screen, the status, the input
// file untouched and no output file.
struct StopCase {
  const char* Name;
  DemBytes File;
  std::vector<std::string> Rows;  // below the banner
  int Status;
};

DemFields WithColumnCount(int32_t count) {
  DemFields fields;
  fields.ColumnCount = count;
  return fields;
}

DemFields WithRowCount(int32_t count) {
  DemFields fields;
  fields.RowCount = count;
  return fields;
}

DemFields WithDataOffset(uint32_t offset) {
  DemFields fields;
  fields.DataOffset = offset;
  return fields;
}

// Tokens that unpack to 775 bytes, one more than a row can hold.
DemBytes PastTheRowBuffer() {
  DemBytes tokens;
  for (int run = 0; run < 6; ++run) Append(tokens, RunToken(0x00, 129));
  Append(tokens, RunToken(0x00, 1));
  return tokens;
}

// A sound row of three literals (128, 128 and 3 bytes).
DemBytes LiteralRow() {
  DemBytes tokens = LiteralToken(DemBytes(128, 0x01));
  Append(tokens, LiteralToken(DemBytes(128, 0x01)));
  Append(tokens, LiteralToken(DemBytes(3, 0x01)));
  return RowRecord(tokens);
}

const std::vector<StopCase>& StopCases() {
  const std::string gridSize = "This is not a 258x258 DEM file";
  const size_t row10 = DefaultRowsOffset + FirstRows(10).size();
  static const std::vector<StopCase> cases = {
      {"Columns257", SoundFile(WithColumnCount(257)), {"Reading DEM file : TERRAIN.DEM", gridSize}, 5},
      {"Columns257RowsGarbage",
       WithBytes(SoundFile(WithColumnCount(257)), RowCountField, {0xDE, 0xAD, 0xBE, 0xEF}),
       {"Reading DEM file : TERRAIN.DEM", gridSize},
       5},
      {"Rows257", SoundFile(WithRowCount(257)), {"Reading DEM file : TERRAIN.DEM", gridSize}, 5},
      {"ColumnsByteSwapped",
       WithBytes(SoundFile(), ColumnCountField, {0x02, 0x01, 0x00, 0x00}),
       {"Reading DEM file : TERRAIN.DEM", gridSize},
       5},
      {"ColumnsHighBitsSet",
       WithBytes(SoundFile(), ColumnCountField, {0x00, 0x01, 0x01, 0x02}),
       {"Reading DEM file : TERRAIN.DEM", gridSize},
       5},
      {"EmptyFile", {}, {"Reading DEM file : TERRAIN.DEM", "Runtime error 100 at 0002:0001."}, 100},
      {"File1000Bytes",
       Cut(SoundFile(), 1000),
       {"Reading DEM file : TERRAIN.DEM", "Runtime error 100 at 0002:0001."},
       100},
      {"File1024Bytes", Cut(SoundFile(), 1024), Then(HeaderRows(), {"Runtime error 100 at 0003:0001."}), 100},
      // The packed length, the count byte, then 50 of the literal's 128 bytes.
      {"CutInsideRow10", Cut(FileWithRow(10, LiteralRow()), row10 + 53),
       Then(HeaderRows(), {"  Line : 10Runtime error 100 at 0003:0003."}), 100},
      {"CutBeforeRow258", Cut(SoundFile(), DefaultRowsOffset + FirstRows(257).size() + 1),
       Then(HeaderRows(), {"  Line : 257Runtime error 100 at 0003:0001."}), 100},
      // 1,000,000: far past the end of the file.
      {"DataOffsetPastTheEnd", WithBytes(SoundFile(), DataOffsetField, {0x00, 0x0F, 0x42, 0x40}),
       Then(HeaderRows(), {"Runtime error 100 at 0003:0001."}), 100},
      {"QuietNanInX", WithBytes(SoundFile(), SpacingXField, {0x7F, 0xC0, 0x00, 0x00}),
       Then(HeaderRows(), {"Runtime error 207 at 0002:0003."}), 207},
      {"SignallingNanInX", WithBytes(SoundFile(), SpacingXField, {0x7F, 0xA0, 0x00, 0x00}),
       Then(HeaderRows(), {"Runtime error 207 at 0002:0003."}), 207},
      {"NanInBothStopsAtX",
       WithBytes(WithBytes(SoundFile(), SpacingXField, {0xFF, 0xC0, 0x00, 0x01}), SpacingYField,
                 {0x7F, 0xC0, 0x00, 0x00}),
       Then(HeaderRows(), {"Runtime error 207 at 0002:0003."}), 207},
      {"SignallingNanInY", WithBytes(SoundFile(), SpacingYField, {0x7F, 0x80, 0x00, 0x01}),
       Then(HeaderRows(), {"Runtime error 207 at 0002:0004."}), 207},
      // Before the first row is done no counter stands on the screen.
      {"PackedLength0InRow1", FileWithRow(0, RawRowRecord(0, {})), Then(HeaderRows(), {"Damaged DEM file: row 1"}), 6},
      {"PackedLength1InRow2", FileWithRow(1, RawRowRecord(1, {0x00, 0x05})),
       Then(HeaderRows(), {"  Line : 1", "Damaged DEM file: row 2"}), 6},
      {"TokenPassesLengthInRow10", FileWithRow(9, RawRowRecord(3, {0x02, 0x00, 0x05, 0x00})),
       Then(HeaderRows(), {"  Line : 9", "Damaged DEM file: row 10"}), 6},
      {"UnpackingPasses774InRow258", FileWithRow(257, RowRecord(PastTheRowBuffer())),
       Then(HeaderRows(), {"  Line : 257", "Damaged DEM file: row 258"}), 6},
  };
  return cases;
}

void PrintTo(const StopCase& stopCase, std::ostream* out) { *out << stopCase.Name; }

class DemStopTest : public testing::TestWithParam<std::tuple<StopCase, Rendering>> {};

TEST_P(DemStopTest, ShowsTheScreenAndEndsWithItsStatus) {
  const auto& [stopCase, rendering] = GetParam();
  const RunSetup setup = SetupFor(stopCase.File, rendering);
  const RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, stopCase.Status));
  ExpectScreen(setup, result, Screen(stopCase.Rows));
  const std::map<std::string, std::string> files = {{"TERRAIN.DEM", AsText(stopCase.File)}};
  EXPECT_EQ(result.Files, files) << "the input was changed or an output made";
}

INSTANTIATE_TEST_SUITE_P(Dem, DemStopTest,
                         testing::Combine(testing::ValuesIn(StopCases()),
                                          testing::Values(Rendering::Log, Rendering::Terminal)),
                         [](const testing::TestParamInfo<DemStopTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).Name) + RenderingSuffix(std::get<1>(info.param));
                         });

// Runs that pass the DEM stage: its rows, the output stage's first rows that
// show the settled spacings, a complete scene file and exit status 0.
struct PassCase {
  const char* Name;
  DemBytes File;
  std::vector<std::string> Rows;  // below the banner, up to the Size Y line
};

std::vector<std::string> PassRows(const std::string& sizeX, const std::string& sizeY,
                                  const std::vector<std::string>& header = HeaderRows()) {
  return Then(header,
              {"  Line : 258", "", "Writing 3DS file : TERRAIN.3DS", "  Size X   :" + sizeX, "  Size Y   :" + sizeY});
}

DemBytes WithSpacings(float x, float y) {
  DemFields fields;
  fields.SpacingX = x;
  fields.SpacingY = y;
  return SoundFile(fields);
}

const std::vector<PassCase>& PassCases() {
  const float infinity = std::numeric_limits<float>::infinity();
  static const std::vector<PassCase> cases = {
      {"Sound", SoundFile(), PassRows("  7740", "  7740")},
      // The bytes between the header and 2048 would be a damaged row.
      {"DataOffset0", WithBytes(SoundFile(), DemHeaderBytes, DemBytes(1024, 0xFF)), PassRows("  7740", "  7740")},
      {"DataOffset1024", SoundFile(WithDataOffset(1024)), PassRows("  7740", "  7740")},
      {"DataOffset4000", SoundFile(WithDataOffset(4000)), PassRows("  7740", "  7740")},
      {"Spacing200Kept", WithSpacings(200.0f, 10.0f), PassRows(" 51600", "  2580")},
      {"SpacingMinus200Kept", WithSpacings(-200.0f, 10.0f), PassRows("-51600", "  2580")},
      {"SpacingAbove200Replaced", WithSpacings(std::nextafter(200.0f, infinity), 10.0f), PassRows("  7740", "  2580")},
      {"SpacingMinus250Replaced", WithSpacings(-250.0f, 10.0f), PassRows("  7740", "  2580")},
      {"SpacingZeroKept", WithSpacings(0.0f, 10.0f), PassRows("     0", "  2580")},
      {"SpacingMinus5Kept", WithSpacings(-5.0f, 10.0f), PassRows(" -1290", "  2580")},
      {"SpacingInfinityReplaced", WithSpacings(infinity, -infinity), PassRows("  7740", "  7740")},
      {"SpacingYAbove200Replaced", WithSpacings(10.0f, 250.0f), PassRows("  2580", "  7740")},
      // 258 x spacing is exact in extended precision: 290.49998 and 294.49999
      // here, which a single product would round to 290.5 and 294.5.
      {"SizesOfTheExactProduct", WithSpacings(std::bit_cast<float>(0x3F901FC0u), std::bit_cast<float>(0x3F921BC8u)),
       PassRows("   290", "   294")},
      // The name has no zero byte in its field and runs on into the comment.
      {"NameRunsIntoComment", WithBytes(SoundFile(), NameField, DemBytes(32, 'N')),
       PassRows("  7740", "  7740", HeaderRows(std::string(32, 'N') + "SAMPLE-GRID"))},
      // The first byte is always taken; a zero byte shows as a blank.
      {"NameStartsWithZero", WithBytes(SoundFile(), NameField, {0x00, 'A', 'B', 0x00}),
       PassRows("  7740", "  7740", HeaderRows(" AB"))},
  };
  return cases;
}

void PrintTo(const PassCase& passCase, std::ostream* out) { *out << passCase.Name; }

class DemPassTest : public testing::TestWithParam<std::tuple<PassCase, Rendering>> {};

TEST_P(DemPassTest, DecodesTheGridAndGoesOn) {
  const auto& [passCase, rendering] = GetParam();
  const RunSetup setup = SetupFor(passCase.File, rendering);
  const RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 0));
  const std::vector<std::string> expected = Screen(passCase.Rows);
  std::vector<std::string> rows = RowsOf(setup, result);
  if (rows.size() > expected.size()) rows.resize(expected.size());
  EXPECT_EQ(rows, expected) << "expected:\n" << ShowRows(expected);
  ASSERT_EQ(result.Files.count("TERRAIN.DEM"), 1u);
  EXPECT_EQ(result.Files.at("TERRAIN.DEM"), AsText(passCase.File)) << "the input was changed";
  ASSERT_EQ(result.Files.count("TERRAIN.3DS"), 1u);
  EXPECT_EQ(result.Files.at("TERRAIN.3DS").size(), SceneFileSize);
}

INSTANTIATE_TEST_SUITE_P(Dem, DemPassTest,
                         testing::Combine(testing::ValuesIn(PassCases()),
                                          testing::Values(Rendering::Log, Rendering::Terminal)),
                         [](const testing::TestParamInfo<DemPassTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).Name) + RenderingSuffix(std::get<1>(info.param));
                         });

std::string SceneOf(const DemBytes& file) {
  const RunSetup setup = SetupFor(file, Rendering::Log);
  const RunResult result = RunTervolk(setup);
  EXPECT_EQ(result.ExitStatus, 0) << Describe(setup, result);
  const auto scene = result.Files.find("TERRAIN.3DS");
  return scene == result.Files.end() ? std::string() : scene->second;
}

// The rows are the same wherever the data offset puts them, and they reach
// the scene: another grid gives another file.
TEST(DemDataOffset, TheSameRowsGiveTheSameScene) {
  const std::string atDefault = SceneOf(SoundFile());
  ASSERT_EQ(atDefault.size(), SceneFileSize);
  EXPECT_TRUE(SceneOf(SoundFile(WithDataOffset(1024))) == atDefault) << "data offset 1024";
  EXPECT_TRUE(SceneOf(SoundFile(WithDataOffset(2048))) == atDefault) << "data offset 2048";
  EXPECT_TRUE(SceneOf(SoundFile(WithDataOffset(7001))) == atDefault) << "data offset 7001";
  EXPECT_FALSE(SceneOf(BuildDemFile(DemFields{}, TerrainGrid(1)).Bytes) == atDefault) << "another grid";
}

}  // namespace
