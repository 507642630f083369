/*
 * Pins down the words and exit statuses with which a run ends. The first half compares the strings
 * built by RunTimeErrorLine and ErrorMessage with literal texts. The second half runs EndRun and
 * ReportError in death tests, because both end the process: the child writes its console into a
 * temporary file, and the parent checks the exit status and then reads that file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/errors.h"
#include "dem/height_grid.h"
#include "platform/console.h"

namespace {

struct RunTimeLineCase {
  const char* Name;
  int Number;
  FailPlace Place;
  const char* Line;
};

class RunTimeLine : public testing::TestWithParam<RunTimeLineCase> {};

// The number is padded to three decimal digits, so 2 shows as 002. The place is two groups of four
// hexadecimal digits, so an offset of ten shows as 000A.
TEST_P(RunTimeLine, HasThreeDigitsAndThePlace) {
  const RunTimeLineCase& c = GetParam();
  EXPECT_EQ(RunTimeErrorLine(c.Number, c.Place), c.Line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunTimeLine,
    testing::Values(RunTimeLineCase{"ShortHeader", 100, PlaceHeaderRead, "Runtime error 100 at 0002:0001."},
                    RunTimeLineCase{"ErrnoTwo", 2, PlaceOutputCreate, "Runtime error 002 at 0004:0001."},
                    RunTimeLineCase{"FullDisk", 101, PlaceVertexRow, "Runtime error 101 at 0005:0001."},
                    RunTimeLineCase{"LensZero", 200, PlaceCameraArithmetic, "Runtime error 200 at 0006:0001."},
                    RunTimeLineCase{"HexPlace", 28, PlaceLightPosition, "Runtime error 028 at 0004:000A."},
                    RunTimeLineCase{"NoMemory", 203, PlaceBankAllocation, "Runtime error 203 at 0001:0001."}),
    [](const testing::TestParamInfo<RunTimeLineCase>& info) { return std::string(info.param.Name); });

struct MessageCase {
  const char* Name;
  ErrorCode Code;
  std::string Message;
};

class ErrorMessages : public testing::TestWithParam<MessageCase> {};

// InputName is set because the open failure quotes it. Row 12 is passed with each code, but it
// shows up in the damaged-file message alone.
TEST_P(ErrorMessages, AreTheSystemsTexts) {
  InputName = "NOFILE.DEM";
  const MessageCase& c = GetParam();
  EXPECT_EQ(ErrorMessage(c.Code, 12), c.Message);
}

const std::string Syntax = "Syntax : TERVOLK -iInputFile[.DEM] [-oOutputFile[.3DS]]";

INSTANTIATE_TEST_SUITE_P(Cases, ErrorMessages,
                         testing::Values(MessageCase{"CommandLine", 1, "Error in command line.\n" + Syntax},
                                         MessageCase{"NoInputName", 2, "No Input file name specified.\n" + Syntax},
                                         MessageCase{"OpenInput", 3, "Could not open NOFILE.DEM"},
                                         MessageCase{"NoOption", 4, "No option found in command line.\n" + Syntax},
                                         MessageCase{"GridSize", 5, "This is not a 258x258 DEM file"},
                                         MessageCase{"DamagedRow", 6, "Damaged DEM file: row 12"},
                                         MessageCase{"Zero", 0, "Unknown Error"},
                                         MessageCase{"Seven", 7, "Unknown Error"},
                                         MessageCase{"Top", 255, "Unknown Error"}),
                         [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.Name); });

TEST(ErrorMessages, SyntaxLineHas55Characters) { EXPECT_EQ(SyntaxLine.size(), 55u); }

// "Could not open " takes 15 characters and the name 250, which makes 265. The line is cut at 255,
// so 240 characters of the name remain: 100 N and 140 M.
TEST(ErrorMessages, OpenFailureShowsTheWholeNameUpTo255Characters) {
  InputName = std::string(100, 'N') + std::string(150, 'M');
  std::string line = ErrorMessage(OpenInputError, 1);
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line, "Could not open " + std::string(100, 'N') + std::string(140, 'M'));
}

// What a death test's console left in file.
std::string ConsoleText(std::FILE* file) {
  char text[256] = {};
  // pread starts at offset 0 whatever the file position is, which the child has moved by writing.
  // One byte less than the buffer is asked for, so the text stays zero-terminated.
  ssize_t got = pread(fileno(file), text, sizeof text - 1, 0);
  return std::string(text, got > 0 ? static_cast<size_t>(got) : 0);
}

struct EndCase {
  int Status;
  int Exit;
};

// An exit status carries eight bits, so 256 + 5 = 261 arrives as 5. The row on the console gets
// its line end from EndRun, since ConsoleWrite was given none.
TEST(EndRunDeathTest, WritesTheLastRowAndKeepsEightBits) {
  for (EndCase c : {EndCase{0, 0}, EndCase{3, 3}, EndCase{207, 207}, EndCase{255, 255}, EndCase{256 + 5, 5}}) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EXIT(
        {
          ConsoleStart(fileno(file), ConsoleRendering::Log);
          ConsoleWrite("  Line : 258");
          EndRun(c.Status);
        },
        testing::ExitedWithCode(c.Exit), "")
        << "status " << c.Status;
    EXPECT_EQ(ConsoleText(file), "  Line : 258\n") << "status " << c.Status;
    std::fclose(file);
  }
}

struct DamagedReportCase {
  const char* Name;
  uint16_t Row;
  const char* Counter;  // what the row counter showed, "" before the first row
  const char* Screen;
};

// The outcome's row names the damaged record; the message stands below a
// counter that is showing.
TEST(ReportErrorDeathTest, ADamagedRowIsNamedFromOne) {
  // Row counts from zero in the outcome and from one in the message, so 5 is reported as row 6.
  // With no counter on the screen the message starts at once, without an empty line above it.
  const DamagedReportCase cases[] = {
      {"FirstRow", 0, "", "Damaged DEM file: row 1\n"},
      {"AfterFiveRows", 5, "  Line : 5", "  Line : 5\nDamaged DEM file: row 6\n"},
      {"LastRow", 257, "  Line : 257", "  Line : 257\nDamaged DEM file: row 258\n"},
  };
  for (const DamagedReportCase& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Status 99 sets a failed allocation apart from the expected end, where the exit status is the
    // error code itself.
    EXPECT_EXIT(
        {
          ConsoleStart(fileno(file), ConsoleRendering::Log);
          if (!AllocateHeightBanks()) _exit(99);
          ConsoleWrite(c.Counter);
          ReportError(DamagedDemError, c.Row);
        },
        testing::ExitedWithCode(DamagedDemError), "")
        << c.Name;
    EXPECT_EQ(ConsoleText(file), c.Screen) << c.Name;
    std::fclose(file);
  }
}

}  // namespace
