// The bundled sample: make_sample still makes the committed bytes, the file
// carries the VALLEY header, its rows are the writer's and read back as the
// valley's heights, its terrain is a valley between ridges, and the README's
// first conversion of it shows the VALLEY screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dem/height_grid.h"
#include "platform/file.h"
#include "tests/support/converted_sample.h"
#include "tests/support/bytes_text.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen.h"
#include "tests/support/terminal.h"
#include "tests/fixtures/valley_terrain.h"

namespace {

TEST(Sample, MakeSampleWritesTheCommittedBytesAndNothingElse) {
  const std::string committed = SampleDemBytes();
  ASSERT_FALSE(committed.empty()) << "samples/VALLEY.DEM cannot be read";
  RunSetup setup;
  setup.Arguments = {"OUT.DEM"};
  const RunResult result = RunBinary(MAKE_SAMPLE_BINARY, setup);
  ASSERT_EQ(result.SetupFailure, "");
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Output, "");
  EXPECT_EQ(result.Errors, "");
  ASSERT_EQ(result.Files.size(), 1u) << "files left: " << result.Files.size();
  const auto made = result.Files.find("OUT.DEM");
  ASSERT_NE(made, result.Files.end());
  ASSERT_EQ(made->second.size(), committed.size());
  size_t first = 0;
  while (first < committed.size() && made->second[first] == committed[first]) ++first;
  EXPECT_EQ(first, committed.size()) << "first differing byte at " << first << ": made " << Hex(made->second, first, 8)
                                     << ", committed " << Hex(committed, first, 8);
}

TEST(Sample, MakeSampleWithoutAPathWritesNothing) {
  const RunResult result = RunBinary(MAKE_SAMPLE_BINARY, RunSetup{});
  ASSERT_EQ(result.SetupFailure, "");
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_EQ(result.Errors, "usage: make_sample OUTPUT.DEM\n");
  EXPECT_TRUE(result.Files.empty());
}

// The header fields at their offsets, as big-endian words: integers, and the
// bits of 30.0 for the spacings.
TEST(Sample, HeaderIsTheValleyHeader) {
  const std::string dem = SampleDemBytes();
  ASSERT_GE(dem.size(), 2048u);
  EXPECT_EQ(dem.substr(0x20, 7), std::string("VALLEY\0", 7));
  EXPECT_EQ(dem.substr(0x40, 12), std::string("SAMPLE-GRID\0", 12));
  const struct {
    const char* Field;
    size_t Offset;
    uint32_t Word;
  } fields[] = {{"column count", 0x088, 258},
                {"row count", 0x08C, 258},
                {"data offset", 0x094, 0},
                {"X spacing", 0x0B0, 0x41F00000},
                {"Y spacing", 0x0B4, 0x41F00000},
                {"camera position X", 0x0C0, 3870},
                {"camera position Y", 0x0C4, static_cast<uint32_t>(-2000)},
                {"camera position Z", 0x0C8, 3000},
                {"camera target X", 0x0CC, 3870},
                {"camera target Y", 0x0D0, 3870},
                {"camera target Z", 0x0D4, 0},
                {"camera bank", 0x0D8, 0},
                {"lens", 0x0E4, 50},
                {"light azimuth", 0x130, 45},
                {"light elevation", 0x134, 30}};
  for (const auto& field : fields) {
    EXPECT_EQ(BigU32(dem, field.Offset), field.Word) << field.Field << " at " << field.Offset;
  }
}

// The committed rows are the writer's records of the valley's heights, one
// after another from byte 2048 to the end (each packed into the fewest token
// bytes: 69318 bytes in all), and the converter's row decoding reads them
// back as those heights.
TEST(Sample, RowsAreTheWritersRecordsAndDecodeToTheValleyHeights) {
  const std::string dem = SampleDemBytes();
  const HeightRows heights = ValleyHeights();
  ASSERT_EQ(heights.size(), 258u);
  size_t at = 2048;
  for (size_t row = 0; row < heights.size(); ++row) {
    const std::vector<uint8_t> record = EncodeRow(heights[row]).Bytes;
    ASSERT_LE(at + record.size(), dem.size()) << "row " << row;
    ASSERT_EQ(Hex(dem, at, record.size()), Hex(record)) << "row " << row << " at byte " << at;
    at += record.size();
  }
  EXPECT_EQ(at, dem.size()) << "bytes after the last row";

  ASSERT_TRUE(AllocateHeightBanks());
  std::memset(RowBuffer, 0, sizeof RowBuffer);
  const std::vector<uint8_t> file(dem.begin(), dem.end());
  OpenMemoryInput(file.data(), file.size());
  ASSERT_EQ(SetFilePosition(2048), 0);
  for (int row = 0; row < GridRows; ++row) {
    ASSERT_FALSE(Failed(DecodeRow(static_cast<uint16_t>(row)))) << "row " << row;
    for (int column = 0; column < GridColumns; ++column) {
      ASSERT_EQ(Height(row, column), heights[static_cast<size_t>(row)][static_cast<size_t>(column)])
          << "row " << row << ", column " << column;
    }
  }
  CloseFile();
  ReleaseHeightBanks();
}

// Rows run along Y; across X the land falls from a ridge on each side to the
// river near the middle column.
TEST(Sample, TerrainIsAValleyBetweenRidges) {
  const HeightRows rows = ValleyHeights();
  ASSERT_EQ(rows.size(), 258u);
  int lowest = 32767;
  int highest = -32768;
  for (const HeightRow& row : rows) {
    ASSERT_EQ(row.size(), 258u);
    for (const int16_t height : row) {
      lowest = height < lowest ? height : lowest;
      highest = height > highest ? height : highest;
    }
  }
  EXPECT_GE(lowest, 200);
  EXPECT_LE(highest, 2600);
  EXPECT_GE(highest - lowest, 1500) << "too flat for a valley";
  for (size_t r = 0; r < rows.size(); ++r) {
    const HeightRow& row = rows[r];
    int floor = 32767;
    for (size_t c = 100; c < 158; ++c) floor = row[c] < floor ? row[c] : floor;
    int west = -32768;
    int east = -32768;
    for (size_t c = 0; c < 100; ++c) west = row[c] > west ? row[c] : west;
    for (size_t c = 158; c < 258; ++c) east = row[c] > east ? row[c] : east;
    EXPECT_GE(west - floor, 1000) << "row " << r << ": floor " << floor << ", west ridge " << west;
    EXPECT_GE(east - floor, 1000) << "row " << r << ": floor " << floor << ", east ridge " << east;
  }
}

// The README's first command converts the sample: the screen of a run on a
// terminal, below the empty first row and the banner.
TEST(Sample, ConvertingItShowsTheValleyScreen) {
  const std::string dem = SampleDemBytes();
  ASSERT_FALSE(dem.empty());
  RunSetup setup;
  setup.Arguments = {"-iVALLEY"};
  setup.Files["VALLEY.DEM"] = RunFile{dem};
  setup.Terminal = true;
  const RunResult result = RunBinary(TERVOLK_BINARY, setup);
  ASSERT_EQ(result.SetupFailure, "");
  const std::vector<std::string> rows = TerminalRows(result.Output);
  EXPECT_EQ(result.ExitStatus, 0) << ShowRows(rows);
  const auto scene = result.Files.find("VALLEY.3DS");
  ASSERT_NE(scene, result.Files.end());
  EXPECT_EQ(scene->second.size(), SceneFileSize);

  const std::vector<std::string> expected = Then(
      {
          "Reading DEM file : VALLEY.DEM",
          "  Name    : VALLEY",
          "  Comment : SAMPLE-GRID",
          "  Line : 258",
          "",
          "Writing 3DS file : VALLEY.3DS",
          "  Size X   :  7740",
          "  Size Y   :  7740",
          "  Vertices : 16641",
          "  Faces    : 32768",
      },
      ValleyCameraRows);
  ASSERT_EQ(rows.size(), 4 + expected.size()) << ShowRows(rows);
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1].rfind("┌", 0), 0u) << rows[1];
  EXPECT_EQ(rows[3].rfind("└", 0), 0u) << rows[3];
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 4, rows.end()), expected) << ShowRows(rows);
}

}  // namespace
