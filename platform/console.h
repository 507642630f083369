#pragma once
// The console report's screen: one model, rendered live on a terminal or as
// plain UTF-8 rows when standard output is a file or a pipe.
#include <string_view>

enum class ConsoleRendering { Terminal, Log };

// Terminal when fd is a terminal, Log otherwise.
ConsoleRendering ConsoleRenderingFor(int fd);

// Starts the console on fd with the given rendering. Called once at start-up;
// tests may call it again to start a fresh screen.
void ConsoleStart(int fd, ConsoleRendering rendering);

// Writes bytes at the cursor as code page 437 characters. Bytes 7, 8, 10 and
// 13 act as bell, back one column, one row down, column 1. After the text, a
// pending break key ends the program with "^C", a line end and status 255.
void ConsoleWrite(std::string_view bytes);

// Carriage return and line feed: column 1 of the next row.
void ConsoleEndLine();

// Puts the cursor at a column (from 1) of the row it is on.
void ConsoleMoveToColumn(int column);

// The run-time error line: written at the cursor, then a line end, with no
// break-key check (the program ends right after it).
void ConsoleWriteRunTimeError(std::string_view line);

// The break key's echo from inside the signal handler, while a file operation
// waits: the log rendering's row as far as kept, with "^C" at the cursor, or
// "^C" on a terminal, then a line end. Uses only write, on a fixed buffer.
void ConsoleEchoBreakInsideWait();

// Writes out what the log rendering still holds of the cursor's row. Called
// at every end of the program; harmless to call more than once.
void ConsoleFinish();
