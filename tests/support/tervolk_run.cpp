/*
 * Starts the built binary through the RunBinary helpers and turns the bytes it wrote into rows, a
 * failure trace or expectations. The Terminal flag of the setup picks the reading of those bytes,
 * so a result has to be passed along with the setup that produced it. On a terminal the bytes are
 * applied to a screen and the rows and cursor are compared; on a pipe the bytes themselves are
 * compared. No state is kept between calls.
 */
#include "tests/support/tervolk_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/bytes_text.h"
#include "tests/support/terminal.h"

namespace {

// Must equal the default width of TerminalRows and TerminalCursorAfter, which are called here
// without one.
constexpr size_t TerminalWidth = 80;

// Rows as the terminal shows them: a row longer than the width continues on
// the next. Only ASCII rows (one byte a character) are long enough to wrap.
std::vector<std::string> Wrapped(const std::vector<std::string>& rows) {
  std::vector<std::string> wrapped;
  for (const std::string& row : rows) {
    const bool ascii = std::all_of(row.begin(), row.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Short rows are pushed whole, which also keeps an empty row: the loop below would add nothing
    // for it. Non-ASCII rows stay whole because their byte count is not their column count.
    if (row.size() <= TerminalWidth || !ascii) {
      wrapped.push_back(row);
      continue;
    }
    // A row of 170 bytes gives pieces of 80, 80 and 10; one of 160 gives two, with no empty row
    // after them.
    for (size_t start = 0; start < row.size(); start += TerminalWidth)
      wrapped.push_back(row.substr(start, TerminalWidth));
  }
  return wrapped;
}

}  // namespace

void PrintTo(Rendering rendering, std::ostream* out) { *out << (rendering == Rendering::Log ? "log" : "terminal"); }

std::string RenderingSuffix(Rendering rendering) { return rendering == Rendering::Log ? "_Log" : "_Terminal"; }

RunResult RunTervolk(const RunSetup& setup) { return RunBinary(TERVOLK_BINARY, setup); }

StartedRun StartTervolk(const RunSetup& setup) { return StartBinary(TERVOLK_BINARY, setup); }

std::vector<std::string> RowsOf(const RunSetup& setup, const RunResult& result) {
  return setup.Terminal ? TerminalRows(result.Output) : ScreenRows(result.Output);
}

std::string Describe(const RunSetup& setup, const RunResult& result) {
  std::string text = "arguments:";
  for (const std::string& word : setup.Arguments) text += " \"" + Printable(word) + "\"";
  if (setup.Arguments.empty()) text += " (none)";
  text += setup.Terminal ? " on a terminal" : " on a pipe";
  text += "\nexit status " + std::to_string(result.ExitStatus) + ", signal " + std::to_string(result.Signal) +
          (result.TimedOut ? ", timed out" : "") + "\n";
  if (!result.SetupFailure.empty()) text += "set-up failure: " + result.SetupFailure + "\n";
  if (!result.Errors.empty()) text += "standard error:\n" + result.Errors + "\n";
  text += "files left:";
  for (const auto& [name, bytes] : result.Files) {
    text += ' ';
    text += Printable(name);
    text += " (" + std::to_string(bytes.size()) + " bytes)";
  }
  return text + "\nscreen:\n" + ShowRows(RowsOf(setup, result));
}

void ExpectScreen(const RunSetup& setup, const RunResult& result, const std::vector<std::string>& expected) {
  if (setup.Terminal) {
    const std::vector<std::string> rows = Wrapped(expected);
    // TerminalRows drops trailing blanks and blank last rows, so expected rows that end in either
    // cannot match here. The cursor checks below are what notice a missing or extra last line end.
    EXPECT_EQ(TerminalRows(result.Output), rows) << "expected:\n" << ShowRows(rows);
    const TerminalCursor cursor = TerminalCursorAfter(result.Output);
    EXPECT_EQ(cursor.Row, static_cast<int>(rows.size()) + 1);
    EXPECT_EQ(cursor.Column, 1);
    return;
  }
  // Compared as bytes, not through ScreenRows, which gives the same rows whether or not the last
  // "\n" is there.
  std::string log;
  for (const std::string& row : expected) log += row + "\n";
  EXPECT_EQ(result.Output, log) << "expected:\n" << ShowRows(expected);
  for (char byte : result.Output) {
    // The cast keeps UTF-8 bytes from 0x80 up from counting as negative, and so as control bytes,
    // where char is signed.
    if (byte != '\n' && static_cast<unsigned char>(byte) < 0x20) {
      ADD_FAILURE() << "control byte in the log";
      break;
    }
  }
}

std::map<std::string, std::string> FileBytes(const std::map<std::string, RunFile>& files) {
  std::map<std::string, std::string> bytes;
  for (const auto& [name, file] : files) bytes[name] = file.Bytes;
  return bytes;
}
