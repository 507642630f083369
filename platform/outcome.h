#pragma once
// The platform layer under every program (platform/): console, files,
// process, floating point and byte order. This header: the one error
// vocabulary of the converter: the error codes that the input logic finds,
// every run-time error number the program can show, the places where a
// run-time error is detected, and the outcome that every procedure below run
// control hands back. Only run control reports an outcome and ends the
// process.
#include <cstdint>

// An error found in the input logic, shown as a message and used as the exit
// status.
using ErrorCode = uint8_t;

inline constexpr ErrorCode CommandLineError = 1;
inline constexpr ErrorCode NoInputNameError = 2;
inline constexpr ErrorCode OpenInputError = 3;
inline constexpr ErrorCode NoOptionError = 4;
inline constexpr ErrorCode GridSizeError = 5;
inline constexpr ErrorCode DamagedDemError = 6;

// Run-time error numbers: shown as three digits in the run-time error line
// and used as the exit status. A failed file operation other than a short
// read or write shows the system's own number (errno) unchanged; this
// platform has no critical-error numbers.
inline constexpr int ShortReadError = 100;         // a read ended before its last byte
inline constexpr int ShortWriteError = 101;        // a write stored less, or the device is full
inline constexpr int DivisionByZeroError = 200;    // a lens of 0
inline constexpr int OutOfMemoryError = 203;       // a height bank cannot be allocated
inline constexpr int OverflowError = 205;          // a camera or light value that is not finite
inline constexpr int InvalidOperationError = 207;  // a spacing that is a NaN

// The exit status of a run stopped by the break key.
inline constexpr int BreakKeyStatus = 255;

// Where a run-time error was detected, shown as "AAAA:SSSS": the area of the
// program, then the operation within it. This enum is the one table of them.
enum FailPlace : uint32_t {
  // An outcome that is no run-time error has no place.
  PlaceNone = 0,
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

// What a procedure hands back to run control: nothing, an ErrorCode for the
// error report, or a run-time error number with its place. Row is the index
// of the row whose record is damaged, for the DamagedDemError message.
struct StageOutcome {
  ErrorCode Code = 0;
  int RunTimeError = 0;
  FailPlace Place = PlaceNone;
  uint16_t Row = 0;
};

inline constexpr StageOutcome StageOk{};

inline constexpr StageOutcome InputError(ErrorCode code) { return StageOutcome{code, 0, PlaceNone, 0}; }

inline constexpr StageOutcome DamagedRow(uint16_t row) { return StageOutcome{DamagedDemError, 0, PlaceNone, row}; }

inline constexpr StageOutcome RunTimeFailure(int number, FailPlace place) { return StageOutcome{0, number, place, 0}; }

// The I/O check as an outcome: a non-zero number is a run-time error at place.
inline constexpr StageOutcome IoOutcome(int number, FailPlace place) {
  return number == 0 ? StageOk : RunTimeFailure(number, place);
}

inline constexpr bool Failed(const StageOutcome& outcome) { return outcome.Code != 0 || outcome.RunTimeError != 0; }
