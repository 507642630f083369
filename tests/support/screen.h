#pragma once
// The screen of the built program as end-to-end tests expect it: the empty
// first row and the banner, the syntax row, the rows of the bundled VALLEY
// sample's run, the run-time error row with the places it names; the
// sample's bytes; and the check that a run was set up and ended by itself
// with a status.
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"

std::string Repeat(const std::string& piece, size_t count);

// Inline, so that every file's own constants built from these come after them.
inline const std::string BannerTopRow = "┌" + Repeat("─", 54) + "┐";
inline const std::string BannerMiddleRow = "│ TERVOLK 1.0ß : converts a DEM terrain to a 3DS scene │";
inline const std::string BannerBottomRow = "└" + Repeat("─", 54) + "┘";
inline const std::string SyntaxRow = "Syntax : TERVOLK -iInputFile[.DEM] [-oOutputFile[.3DS]]";

// The empty first row and the banner.
inline const std::vector<std::string> BannerRows = {"", BannerTopRow, BannerMiddleRow, BannerBottomRow};

// The sample's camera and light rows, the last of a complete run.
inline const std::vector<std::string> ValleyCameraRows = {
    "  Camera :",
    "    Position X = 3870.000    Target X = 3870.000",
    "    Position Y = -2000.000   Target Y = 3870.000",
    "    Position Z = 3000.000    Target Z =  0.000",
    "    Bank       =  0.000",
    "    focal      = 67.626",
    "  Light :",
    "    X = -61237.242     Y = 61237.242     Z = 50000.000",
};

// The rows of a run of the sample up to its "Reading" line, up to the
// "Writing" line, up to the "Size Y" line and to its end, with the names as
// the screen shows them.
inline const std::vector<std::string> SampleTextRows = {"  Name    : VALLEY", "  Comment : SAMPLE-GRID"};
inline const std::vector<std::string> SampleSizeRows = {"  Size X   :  7740", "  Size Y   :  7740"};
inline const std::vector<std::string> SampleCountRows = {"  Vertices : 16641", "  Faces    : 32768"};
std::vector<std::string> ReadingRows(const std::string& inputShown);
std::vector<std::string> RowsToWriting(const std::string& inputShown, const std::string& outputShown);
std::vector<std::string> RowsToSizes(const std::string& inputShown, const std::string& outputShown);
std::vector<std::string> CompleteRows(const std::string& inputShown, const std::string& outputShown);

// The places a run-time error row names, "area:operation", as the user
// sees them.
inline constexpr const char* HeaderReadPlace = "0002:0001";
inline constexpr const char* SpacingXPlace = "0002:0003";
inline constexpr const char* SpacingYPlace = "0002:0004";
inline constexpr const char* RowLengthPlace = "0003:0001";
inline constexpr const char* CountBytePlace = "0003:0002";
inline constexpr const char* LiteralBytesPlace = "0003:0003";
inline constexpr const char* RunValuePlace = "0003:0004";
inline constexpr const char* OutputCreatePlace = "0004:0001";
inline constexpr const char* SceneProloguePlace = "0004:0002";
inline constexpr const char* VertexCountPlace = "0004:0003";
inline constexpr const char* FaceListHeaderPlace = "0004:0004";
inline constexpr const char* FaceCountPlace = "0004:0005";
inline constexpr const char* CameraProloguePlace = "0004:0006";
inline constexpr const char* CameraRecordPlace = "0004:0007";
inline constexpr const char* CameraRangesPlace = "0004:0008";
inline constexpr const char* LightProloguePlace = "0004:0009";
inline constexpr const char* LightPositionPlace = "0004:000A";
inline constexpr const char* LightSettingsPlace = "0004:000B";
inline constexpr const char* VertexRowPlace = "0005:0001";
inline constexpr const char* FaceRowPlace = "0005:0002";
inline constexpr const char* CameraArithmeticPlace = "0006:0001";

// "Runtime error NNN at AAAA:SSSS."
std::string RunTimeErrorRow(int number, const char* place);

// The rows, then more.
std::vector<std::string> Then(std::vector<std::string> rows, const std::vector<std::string>& more);

// The empty first row and the banner, then the rows of the run.
std::vector<std::string> Screen(const std::vector<std::string>& rows);

// The committed samples/VALLEY.DEM, or "" when it cannot be read.
std::string SampleDemBytes();

// The run was set up and not stopped by the test; it ended by itself, not by
// a signal, with the status and nothing on standard error. A set-up failure
// or a timeout is fatal: ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 0)).
void ExpectRunEnded(const RunResult& result, int status);
