#pragma once
// The screen a user sees, from the bytes the program wrote: the log's rows on
// a pipe, and the rows and cursor of a terminal that applies the bytes.
#include <string>
#include <vector>

// The rows of the log rendering: the lines between "\n" bytes. A last line
// without "\n" is a row too.
std::vector<std::string> ScreenRows(const std::string& raw);

// The rows of the terminal rendering: the bytes applied to a screen of the
// given width, as a terminal shows them. Handles UTF-8 text, "\r", "\n" (one
// row down, same column), "\b", "\a", ESC D (index), CSI n G (column n) and
// the wrap at the right edge; any other control or escape sequence is shown
// in the row as "<ESC...>" or "<^X>" so a comparison fails on it. Rows are
// given without trailing blanks, up to the last row that holds a character.
std::vector<std::string> TerminalRows(const std::string& raw, int width = 80);

// Where the cursor stands after the bytes (row and column from 1), by the
// same rules as TerminalRows.
struct TerminalCursor {
  int Row = 1;
  int Column = 1;
};
TerminalCursor TerminalCursorAfter(const std::string& raw, int width = 80);

// The rows joined with "\n" after each, numbered, for failure messages.
std::string ShowRows(const std::vector<std::string>& rows);
