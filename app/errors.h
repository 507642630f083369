#pragma once
// Every end of a run other than a complete one: ReportError for the errors
// the system finds in its input logic, FailRun for the run-time errors below
// that logic. Both are the only ways the program ends early.
#include <cstdint>
#include <string>
#include <string_view>

using ErrorCode = uint8_t;

inline constexpr ErrorCode CommandLineError = 1;
inline constexpr ErrorCode NoInputNameError = 2;
inline constexpr ErrorCode OpenInputError = 3;
inline constexpr ErrorCode NoOptionError = 4;
inline constexpr ErrorCode GridSizeError = 5;
inline constexpr ErrorCode DamagedDemError = 6;

inline constexpr std::string_view SyntaxLine = "Syntax : TERVOLK -iInputFile[.DEM] [-oOutputFile[.3DS]]";

// Run-time error numbers of the system's own (the others are errno values).
inline constexpr int DivisionByZeroError = 200;
inline constexpr int OutOfMemoryError = 203;
inline constexpr int OverflowError = 205;
inline constexpr int InvalidOperationError = 207;

// Where a run-time error was detected, shown as "AAAA:SSSS": the area of the
// program, then the operation within it. This enum is the one table of them.
enum FailPlace : uint32_t {
  // 0001 run control
  PlaceBankAllocation = 0x0001'0001,
  PlaceReportClose = 0x0001'0002,
  // 0002 DEM header
  PlaceHeaderRead = 0x0002'0001,
  PlaceDataSeek = 0x0002'0002,
  PlaceSpacingX = 0x0002'0003,
  PlaceSpacingY = 0x0002'0004,
  // 0003 height rows
  PlaceRowLength = 0x0003'0001,
  PlaceCountByte = 0x0003'0002,
  PlaceLiteralBytes = 0x0003'0003,
  PlaceRunValue = 0x0003'0004,
  PlaceInputClose = 0x0003'0005,
  // 0004 3DS file layout
  PlaceOutputCreate = 0x0004'0001,
  PlaceScenePrologue = 0x0004'0002,
  PlaceVertexCount = 0x0004'0003,
  PlaceFaceListHeader = 0x0004'0004,
  PlaceFaceCount = 0x0004'0005,
  PlaceCameraPrologue = 0x0004'0006,
  PlaceCameraRecord = 0x0004'0007,
  PlaceCameraRanges = 0x0004'0008,
  PlaceLightPrologue = 0x0004'0009,
  PlaceLightPosition = 0x0004'000A,
  PlaceLightSettings = 0x0004'000B,
  PlaceOutputClose = 0x0004'000C,
  // 0005 terrain mesh
  PlaceVertexRow = 0x0005'0001,
  PlaceFaceRow = 0x0005'0002,
  // 0006 camera and light
  PlaceCameraArithmetic = 0x0006'0001,
  PlaceLightArithmetic = 0x0006'0002,
};

// What a stage hands back to run control: nothing, an ErrorCode for
// ReportError, or a run-time error number with its place for FailRun.
struct StageOutcome {
  ErrorCode Code = 0;
  int RunTimeError = 0;
  FailPlace Place = PlaceBankAllocation;
};

inline constexpr StageOutcome StageOk{};
inline StageOutcome Reported(ErrorCode code) { return StageOutcome{code, 0, PlaceBankAllocation}; }
inline StageOutcome RunTimeFailure(int number, FailPlace place) { return StageOutcome{0, number, place}; }
inline bool Failed(const StageOutcome& outcome) { return outcome.Code != 0 || outcome.RunTimeError != 0; }

// "Runtime error NNN at AAAA:SSSS."
std::string RunTimeErrorLine(int number, FailPlace place);

// The message lines of an ErrorCode, separated by "\n". rowNumber is used by
// code 6 only.
std::string ErrorMessage(ErrorCode code, unsigned rowNumber);

// Prints the message of the code, closes the input file for codes 5 and 6,
// releases the height banks 2, 1, 0 and ends with the code as status.
[[noreturn]] void ReportError(ErrorCode code);

// Writes the run-time error line at the cursor and ends at once with the
// number as status. Leaves banks and files to the end of the process.
[[noreturn]] void FailRun(int number, FailPlace place);

// The I/O check: a non-zero number is a run-time error at that place.
void CheckIo(int number, FailPlace place);

// Ends the run as the outcome says; returns only when the stage succeeded.
void Settle(const StageOutcome& outcome);
