#pragma once
// Every end of a run other than a complete one: ReportError for the errors
// the system finds in its input logic, FailRun for the run-time errors below
// that logic. Both are the only ways the program ends early; the procedures
// below run control hand back outcomes (platform/outcome.h) that end here.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/outcome.h"

inline constexpr std::string_view SyntaxLine = "Syntax : TERVOLK -iInputFile[.DEM] [-oOutputFile[.3DS]]";

// "Runtime error NNN at AAAA:SSSS."
std::string RunTimeErrorLine(int number, FailPlace place);

// The message lines of an ErrorCode, separated by "\n". rowNumber, counted
// from 1, is used by DamagedDemError only.
std::string ErrorMessage(ErrorCode code, unsigned rowNumber);

// Prints the message of the code, closes the input file for GridSizeError
// and DamagedDemError, releases the height banks 2, 1, 0 and ends with the
// code as status. row is the index of the damaged row for DamagedDemError.
[[noreturn]] void ReportError(ErrorCode code, uint16_t row);

// Writes the run-time error line at the cursor and ends at once with the
// number as status. Leaves banks and files to the end of the process.
[[noreturn]] void FailRun(int number, FailPlace place);

// The I/O check: a non-zero number is a run-time error at that place.
void CheckIo(int number, FailPlace place);

// Ends the run as the outcome says; returns only when the procedure
// succeeded.
void Settle(const StageOutcome& outcome);

// Writes out what the console still holds and ends with the status.
[[noreturn]] void EndRun(int status);
