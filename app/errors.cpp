/*
 * Ends a run early with a message and an exit status. Settle sends an input error to ReportError
 * and a run-time error to FailRun, while CheckIo turns a bare I/O number into the latter.
 * ReportError tidies up before it ends the run; FailRun writes its one line and leaves the rest.
 * Both finish in EndRun, which completes the console output before the process goes.
 */
#include "app/errors.h"

#include <cstdio>

#include "app/command_line.h"
#include "app/text.h"
#include "dem/height_grid.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"

// The upper and lower 16 bits of place are printed as separate groups: number 5 at 0x00012345
// gives "Runtime error 005 at 0001:2345."
std::string RunTimeErrorLine(int number, FailPlace place) {
  char line[64];
  // The line always fits: three digits, two groups of four.
  (void)std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", number % 1000,
                      static_cast<unsigned>(place >> 16), static_cast<unsigned>(place & 0xFFFFu));
  return line;
}

std::string ErrorMessage(ErrorCode code, unsigned rowNumber) {
  switch (code) {
    case CommandLineError: return "Error in command line.\n" + std::string(SyntaxLine);
    case NoInputNameError: return "No Input file name specified.\n" + std::string(SyntaxLine);
    case OpenInputError: {
      std::string line = "Could not open ";
      AppendText(line, InputName);
      return line;
    }
    case NoOptionError: return "No option found in command line.\n" + std::string(SyntaxLine);
    case GridSizeError: return "This is not a 258x258 DEM file";
    case DamagedDemError: return "Damaged DEM file: row " + std::to_string(rowNumber);
    default: return "Unknown Error";
  }
}

void ReportError(ErrorCode code, uint16_t row) {
  // A damaged row stops the row counter in the middle of its line; the
  // message goes below it. Before the first row no counter is shown.
  if (code == DamagedDemError && row > 0) ConsoleEndLine();
  // Rows are indexed from 0 but shown from 1: index 41 is reported as row 42.
  std::string message = ErrorMessage(code, static_cast<unsigned>(row) + 1);
  size_t start = 0;
  // The last piece ends at size, which puts start at size + 1 and stops the loop. Because of the
  // <=, an empty message would still give one empty line.
  while (start <= message.size()) {
    size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    ConsoleWrite(std::string_view(message).substr(start, end - start));
    ConsoleEndLine();
    start = end + 1;
  }
  // A close that fails goes on to FailRun, so the run then ends with the I/O number instead of
  // this code, and the banks are not released here.
  if ((code == GridSizeError || code == DamagedDemError) && FileIsOpen()) CheckIo(CloseFile(), PlaceReportClose);
  ReleaseHeightBanks();
  EndRun(code);
}

void FailRun(int number, FailPlace place) {
  ConsoleWriteRunTimeError(RunTimeErrorLine(number, place));
  EndRun(number);
}

void CheckIo(int number, FailPlace place) {
  if (number != 0) FailRun(number, place);
}

void Settle(const StageOutcome& outcome) {
  // ReportError does not return, so an outcome holding both kinds of error would end as the input
  // error.
  if (outcome.Code != 0) ReportError(outcome.Code, outcome.Row);
  if (outcome.RunTimeError != 0) FailRun(outcome.RunTimeError, outcome.Place);
}

void EndRun(int status) {
  ConsoleFinish();
  EndProcess(status);
}
