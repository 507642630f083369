// The screen model of the console report. On a terminal every operation is
// sent at once; into a file or a pipe the cursor's row is kept as cells and
// written out as one UTF-8 line when the cursor leaves it, so a log holds the
// final screen rows and no control bytes.
#include "platform/console.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/cp437.h"
#include "platform/outcome.h"
#include "platform/process.h"

namespace {

constexpr uint8_t Bell = 7;
constexpr uint8_t Backspace = 8;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t Blank = 32;

// Index (ESC D): one row down in the same column, scrolling at the bottom.
constexpr std::string_view TerminalLineFeed = "\033D";
constexpr std::string_view TerminalEndLine = "\r\n";
constexpr std::string_view BreakEcho = "^C";

struct Console {
  int Fd = 1;
  ConsoleRendering Rendering = ConsoleRendering::Log;
  // Log rendering: the code page 437 bytes of the cursor's row, as far as
  // written, and the cursor's column counted from 0.
  std::string Row;
  size_t Column = 0;
};

Console Screen;

// The report is not the product: a failed write (a closed pipe, a full disk)
// is dropped and the conversion goes on with its own exit status.
void Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(Screen.Fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void AppendUtf8(std::string& out, std::string_view bytes) {
  for (char c : bytes) out += Cp437ToUtf8(static_cast<uint8_t>(c));
}

// Terminal rendering: the four control bytes act, every other byte is its
// glyph, so nothing from a name or comment reaches the terminal as a control
// sequence.
void AppendTerminalText(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    switch (static_cast<uint8_t>(c)) {
      case Bell: out += '\a'; break;
      case Backspace: out += '\b'; break;
      case CarriageReturn: out += '\r'; break;
      case LineFeed: out += TerminalLineFeed; break;
      default: out += Cp437ToUtf8(static_cast<uint8_t>(c));
    }
  }
}

// Log rendering: the row leaves the screen model as one line.
void SendRow() {
  std::string line;
  AppendUtf8(line, Screen.Row);
  line += '\n';
  Send(line);
  Screen.Row.clear();
}

bool IsControl(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return byte == Bell || byte == Backspace || byte == LineFeed || byte == CarriageReturn;
}

// Cells written from the cursor on, over what the row held there.
void PutCells(std::string_view cells) {
  // Cells skipped by a column move and never written are blanks.
  if (Screen.Row.size() < Screen.Column) Screen.Row.append(Screen.Column - Screen.Row.size(), static_cast<char>(Blank));
  Screen.Row.replace(Screen.Column, std::min(cells.size(), Screen.Row.size() - Screen.Column), cells);
  Screen.Column += cells.size();
}

void ApplyToRow(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!IsControl(bytes.front())) {
      size_t run = 1;
      while (run < bytes.size() && !IsControl(bytes[run])) ++run;
      PutCells(bytes.substr(0, run));
      bytes.remove_prefix(run);
      continue;
    }
    switch (static_cast<uint8_t>(bytes.front())) {
      case Backspace:
        if (Screen.Column > 0) --Screen.Column;
        break;
      case CarriageReturn: Screen.Column = 0; break;
      case LineFeed: SendRow(); break;
      default: break;  // the bell
    }
    bytes.remove_prefix(1);
  }
}

void WriteText(std::string_view bytes) {
  if (Screen.Rendering == ConsoleRendering::Log) {
    ApplyToRow(bytes);
    return;
  }
  std::string out;
  AppendTerminalText(out, bytes);
  Send(out);
}

void EndLine() {
  if (Screen.Rendering == ConsoleRendering::Log) {
    SendRow();
    Screen.Column = 0;
    return;
  }
  Send(TerminalEndLine);
}

// The break key is acted on after the text of a write, so "^C" follows the
// text on the screen (a counter shows its last value, then "^C").
void StopOnBreakKey() {
  if (!BreakRequested()) return;
  WriteText(BreakEcho);
  EndLine();
  EndProcess(BreakKeyStatus);
}

}  // namespace

ConsoleRendering ConsoleRenderingFor(int fd) {
  return isatty(fd) == 1 ? ConsoleRendering::Terminal : ConsoleRendering::Log;
}

void ConsoleStart(int fd, ConsoleRendering rendering) { Screen = Console{fd, rendering, {}, 0}; }

void ConsoleWrite(std::string_view bytes) {
  WriteText(bytes);
  StopOnBreakKey();
}

void ConsoleEndLine() { EndLine(); }

void ConsoleMoveToColumn(int column) {
  if (column < 1) column = 1;
  if (Screen.Rendering == ConsoleRendering::Log)
    Screen.Column = static_cast<size_t>(column - 1);
  else
    Send("\x1b[" + std::to_string(column) + "G");
}

void ConsoleWriteRunTimeError(std::string_view line) {
  if (Screen.Rendering == ConsoleRendering::Log) {
    ApplyToRow(line);
    EndLine();
    return;
  }
  // Built by the program itself, so it goes out as it is, in one write.
  std::string out(line);
  out += TerminalEndLine;
  Send(out);
}

void ConsoleEchoBreakInsideWait() {
  if (Screen.Rendering == ConsoleRendering::Terminal) {
    Send("^C\r\n");
    return;
  }
  // The row's cells with "^C" put at the cursor, as a console write would put
  // it, converted into a fixed buffer: no allocation inside the handler.
  char line[512];
  size_t used = 0;
  auto put = [&](std::string_view bytes) {
    if (used + bytes.size() > sizeof line) {
      Send(std::string_view(line, used));
      used = 0;
    }
    for (char c : bytes) line[used++] = c;
  };
  const size_t end = std::max(Screen.Row.size(), Screen.Column + BreakEcho.size());
  for (size_t cell = 0; cell < end; ++cell) {
    char byte = static_cast<char>(Blank);
    if (cell >= Screen.Column && cell < Screen.Column + BreakEcho.size())
      byte = BreakEcho[cell - Screen.Column];
    else if (cell < Screen.Row.size())
      byte = Screen.Row[cell];
    put(Cp437ToUtf8(static_cast<uint8_t>(byte)));
  }
  put("\n");
  Send(std::string_view(line, used));
  Screen.Row.clear();
}

void ConsoleFinish() {
  if (Screen.Rendering == ConsoleRendering::Log && !Screen.Row.empty()) SendRow();
}
