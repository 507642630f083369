/*
 * Turns the raw bytes of a run into rows that tests can compare. One way merely splits at line
 * feeds; the other replays the bytes on a grid of cells, from which both the visible rows and the
 * final cursor position are read. Control bytes the replay does not handle become visible text in
 * the grid, so they show up in a comparison.
 */
#include "tests/support/terminal.h"

#include <sstream>

// A final line feed adds no empty row, but empty rows in between stay: "a\n\nb\n" gives "a", ""
// and "b". Carriage returns remain in the rows.
std::vector<std::string> ScreenRows(const std::string& raw) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\n', start);
    if (end == std::string::npos) {
      rows.push_back(raw.substr(start));
      break;
    }
    rows.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

namespace {

// A screen of cells, each holding the UTF-8 of one character, that grows
// downwards: rows that scroll off the top of a real screen are kept.
struct TerminalGrid {
  int Width;
  std::vector<std::vector<std::string>> Cells;
  int Row = 0;
  int Column = 0;
  // The cursor stands past the last column; the next character wraps.
  bool WrapPending = false;

  explicit TerminalGrid(int width) : Width(width < 1 ? 1 : width) {
    Cells.emplace_back(static_cast<size_t>(Width), " ");
  }

  // The column is kept, so a line feed without a carriage return continues below the current
  // position: "ab\nc" puts c in the third column.
  void Down() {
    ++Row;
    while (static_cast<int>(Cells.size()) <= Row) Cells.emplace_back(static_cast<size_t>(Width), " ");
  }

  // Wrapping waits for the next character. At width 80 the 80th character leaves the cursor on its
  // row, so a following "\r\n" moves down one row, not two.
  void Put(const std::string& character) {
    if (WrapPending) {
      WrapPending = false;
      Column = 0;
      Down();
    }
    Cells[static_cast<size_t>(Row)][static_cast<size_t>(Column)] = character;
    if (Column == Width - 1) {
      WrapPending = true;
    } else {
      ++Column;
    }
  }

  void PutShown(const std::string& text) {
    for (char c : text) Put(std::string(1, c));
  }
};

// Length of the UTF-8 sequence that starts with lead, 0 if it cannot start one.
size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

TerminalGrid ApplyTerminal(const std::string& raw, int width) {
  TerminalGrid grid(width);
  size_t i = 0;
  while (i < raw.size()) {
    auto byte = static_cast<unsigned char>(raw[i]);
    if (byte == '\r') {
      grid.Column = 0;
      grid.WrapPending = false;
      ++i;
    } else if (byte == '\n') {
      grid.WrapPending = false;
      grid.Down();
      ++i;
    } else if (byte == '\b') {
      grid.WrapPending = false;
      if (grid.Column > 0) --grid.Column;
      ++i;
    } else if (byte == '\a') {
      ++i;
    } else if (byte == 0x1B && i + 1 < raw.size() && raw[i + 1] == 'D') {
      grid.WrapPending = false;
      grid.Down();
      i += 2;
    } else if (byte == 0x1B && i + 1 < raw.size() && raw[i + 1] == '[') {
      size_t end = i + 2;
      while (end < raw.size() && (raw[end] >= 0x30 && raw[end] <= 0x3F)) ++end;
      std::string parameters = raw.substr(i + 2, end - (i + 2));
      bool plainNumber = parameters.find_first_not_of("0123456789") == std::string::npos;
      // The limit of 6 digits keeps std::stoi from throwing on a huge number. A missing number or
      // 0 means column 1, and 200 at width 80 means column 80.
      if (end < raw.size() && raw[end] == 'G' && plainNumber && parameters.size() <= 6) {
        int column = parameters.empty() ? 1 : std::stoi(parameters);
        if (column < 1) column = 1;
        if (column > grid.Width) column = grid.Width;
        grid.Column = column - 1;
        grid.WrapPending = false;
      } else {
        grid.PutShown("<ESC[" + parameters + (end < raw.size() ? std::string(1, raw[end]) : std::string()) + ">");
      }
      i = end < raw.size() ? end + 1 : end;
    } else if (byte == 0x1B) {
      grid.PutShown(i + 1 < raw.size() ? "<ESC" + std::string(1, raw[i + 1]) + ">" : "<ESC>");
      // This may step past the end when the escape is the last byte; the loop condition allows for
      // that.
      i += 2;
    } else if (byte < 0x20 || byte == 0x7F) {
      grid.PutShown(byte == 0x7F ? std::string("<^?>") : "<^" + std::string(1, static_cast<char>(byte + 0x40)) + ">");
      ++i;
    } else {
      size_t length = Utf8Length(byte);
      // The length is checked before the continuation bytes are read, so a sequence cut off at the
      // end is never read beyond it.
      bool valid = length > 0 && i + length <= raw.size();
      for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
      if (valid) {
        grid.Put(raw.substr(i, length));
        i += length;
      } else {
        // Only one byte is consumed, so decoding resumes at the next: a lone E2 94 at the end
        // gives two replacement characters.
        grid.Put("\xEF\xBF\xBD");
        ++i;
      }
    }
  }
  return grid;
}

}  // namespace

std::vector<std::string> TerminalRows(const std::string& raw, int width) {
  TerminalGrid grid = ApplyTerminal(raw, width);
  std::vector<std::string> rows;
  for (const auto& cells : grid.Cells) {
    std::string row;
    for (const std::string& cell : cells) row += cell;
    // For a row of blanks the search returns npos, and adding 1 wraps to 0, which erases the whole
    // row.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

TerminalCursor TerminalCursorAfter(const std::string& raw, int width) {
  TerminalGrid grid = ApplyTerminal(raw, width);
  // Positions count from 1. A pending wrap is reported as one past the width, 81 at width 80, to
  // tell it from a cursor standing on the last column.
  return TerminalCursor{grid.Row + 1, grid.WrapPending ? grid.Width + 1 : grid.Column + 1};
}

std::string ShowRows(const std::vector<std::string>& rows) {
  std::ostringstream text;
  for (size_t i = 0; i < rows.size(); ++i) text << "  " << (i + 1) << ": \"" << rows[i] << "\"\n";
  return text.str();
}
