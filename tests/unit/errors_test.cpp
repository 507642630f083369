/*
 * Checks the wording of the program's two kinds of failure line: run-time errors, built from a
 * number and a place, and numbered error messages. The second kind also depends on the global
 * InputName, which has to be set before ErrorMessage is called.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/errors.h"

namespace {

struct RunTimeLineCase {
  const char* Name;
  int Number;
  FailPlace Place;
  const char* Line;
};

class RunTimeLine : public testing::TestWithParam<RunTimeLineCase> {};

// The number is padded to three decimal digits, so 2 gives 002. Both halves of the place have four
// hexadecimal digits, as 000A shows.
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

TEST_P(ErrorMessages, AreTheSystemsTexts) {
  InputName = "NOFILE.DEM";
  const MessageCase& c = GetParam();
  // The row number 12 is passed with every code but appears only in the text for code 6. Codes 0,
  // 7 and 255 lie outside 1 to 6 and share one fallback text.
  EXPECT_EQ(ErrorMessage(c.Code, 12), c.Message);
}

// Spelled out here instead of taken from SyntaxLine, so that a change to the program's own text
// makes the cases fail.
const std::string Syntax = "Syntax : TERVOLK -iInputFile[.DEM] [-oOutputFile[.3DS]]";

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorMessages,
    testing::Values(MessageCase{"CommandLine", 1, "Error in command line.\n" + Syntax},
                    MessageCase{"NoInputName", 2, "No Input file name specified.\n" + Syntax},
                    MessageCase{"OpenInput", 3, "Could not open NOFILE.DEM"},
                    MessageCase{"NoOption", 4, "No option found in command line.\n" + Syntax},
                    MessageCase{"GridSize", 5, "This is not a 258x258 DEM file"},
                    MessageCase{"DamagedRow", 6, "Damaged DEM file: row 12"},
                    MessageCase{"Zero", 0, "Unknown Error"}, MessageCase{"Seven", 7, "Unknown Error"},
                    MessageCase{"Top", 255, "Unknown Error"}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.Name); });

TEST(ErrorMessages, SyntaxLineHas55Characters) { EXPECT_EQ(SyntaxLine.size(), 55u); }

// "Could not open " takes 15 characters, leaving 240 for the name: all 100 N and 140 of the 150 M.
// The change from N to M shows that the cut falls at the end of the name.
TEST(ErrorMessages, OpenFailureShowsTheWholeNameUpTo255Characters) {
  InputName = std::string(100, 'N') + std::string(150, 'M');
  std::string line = ErrorMessage(OpenInputError, 1);
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line, "Could not open " + std::string(100, 'N') + std::string(140, 'M'));
}

}  // namespace
