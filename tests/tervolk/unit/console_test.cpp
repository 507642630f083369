/*
 * Drives the console through short lists of operations and compares the bytes that reach a
 * descriptor. Log rendering keeps the current row in memory and sends it as UTF-8 once the cursor
 * leaves it or the console finishes, whereas terminal rendering sends each operation at once with
 * control sequences. A test calls ConsoleStart, applies its operations, usually ends with
 * ConsoleFinish and then reads the file or socket back. Further tests cover the choice of
 * rendering, the code page 437 table, and a break key or a failed write, which run in a child
 * process because they may end it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/break_key.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace {

using namespace std::string_literals;

// One console operation of a case.
struct ConsoleOp {
  // Text is used by Write and RunTimeError, and Column by Move alone.
  enum Kind { Write, EndLine, Move, RunTimeError } What;
  std::string Text;
  int Column = 0;
};

ConsoleOp W(std::string text) { return {ConsoleOp::Write, std::move(text)}; }
ConsoleOp End() { return {ConsoleOp::EndLine, {}}; }
ConsoleOp Move(int column) { return {ConsoleOp::Move, {}, column}; }
ConsoleOp Err(std::string line) { return {ConsoleOp::RunTimeError, std::move(line)}; }

// Assumes that ConsoleStart has already run, since the operations carry no descriptor of their
// own.
void Apply(const std::vector<ConsoleOp>& ops) {
  for (const ConsoleOp& op : ops) {
    switch (op.What) {
      case ConsoleOp::Write: ConsoleWrite(op.Text); break;
      case ConsoleOp::EndLine: ConsoleEndLine(); break;
      case ConsoleOp::Move: ConsoleMoveToColumn(op.Column); break;
      case ConsoleOp::RunTimeError: ConsoleWriteRunTimeError(op.Text); break;
    }
  }
}

// Keeps printable ASCII and turns other bytes into \xNN. The backslash is escaped too, so a real
// one cannot be mistaken for the start of an escape. The loop variable is unsigned, so a byte such
// as 0xDA gives two digits and not a sign-extended number.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string Describe(const std::vector<ConsoleOp>& ops) {
  std::string out;
  for (const ConsoleOp& op : ops) {
    switch (op.What) {
      case ConsoleOp::Write: out += "write \"" + Escaped(op.Text) + "\"; "; break;
      case ConsoleOp::EndLine: out += "end line; "; break;
      case ConsoleOp::Move: out += "move to " + std::to_string(op.Column) + "; "; break;
      case ConsoleOp::RunTimeError: out += "run-time error \"" + Escaped(op.Text) + "\"; "; break;
    }
  }
  return out;
}

// Everything written to the file, from its start.
std::string FileBytes(int fd) {
  std::string text;
  char chunk[4096];
  off_t offset = 0;
  // pread takes its own offset and leaves the descriptor's position alone. Tests read the file in
  // the middle of a run, and a plain read with a seek would move the place where the console
  // writes next. The loop ends at the end of the file or on an error.
  for (ssize_t got; (got = pread(fd, chunk, sizeof chunk, offset)) > 0; offset += got)
    text.append(chunk, static_cast<size_t>(got));
  return text;
}

// The console on a temporary file.
class ConsoleFile : public testing::Test {
 protected:
  void SetUp() override {
    // The file has no name to clean up and disappears when it is closed.
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there is no file to close.
    if (file_ != nullptr) std::fclose(file_);
  }
  int Fd() const { return fileno(file_); }
  std::FILE* file_ = nullptr;
};

// ---- Log rendering: the rows of the final screen, as UTF-8 lines.

struct LogCase {
  const char* Name;
  std::vector<ConsoleOp> Ops;
  std::string Log;
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.Name; }

class LogRendering : public testing::TestWithParam<LogCase> {};

// ConsoleFinish has to come before the file is read, because a last row without a line end is
// still held in memory until then.
TEST_P(LogRendering, HoldsTheFinalScreenRows) {
  const LogCase& c = GetParam();
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ConsoleStart(fileno(file), ConsoleRendering::Log);
  Apply(c.Ops);
  ConsoleFinish();
  std::string log = FileBytes(fileno(file));
  std::fclose(file);
  EXPECT_EQ(log, c.Log) << "operations: " << Describe(c.Ops) << "\nlog:      " << Escaped(log)
                        << "\nexpected: " << Escaped(c.Log);
}

// Code page 437 bytes for a box top of 1 + 54 + 1 = 56 cells, one byte a cell. In the log each
// cell becomes a three-byte UTF-8 glyph.
const std::string Banner = "\xDA" + std::string(54, '\xC4') + "\xBF";
// Repeats a whole text, because a glyph of several bytes cannot be repeated as a single char.
std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Columns count from 1. A line feed keeps the column: "  Name    : AB" fills 14 cells, so CD
// follows 14 blanks on the next row. A move to column 30 keeps 29 cells: a text of 32 loses its
// last three, while one of 25 gains four blanks. Those blanks appear just when text follows the
// move. At the end an empty row adds nothing, so "abc\n" gives one line, and an explicit line end
// after it gives a second.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogRendering,
    testing::Values(
        LogCase{"FirstRowEmpty", {End(), W("abc"), End()}, "\nabc\n"},
        LogCase{"CounterRewritesItsRowFromColumnOne",
                {W("  Line : 9"), Move(1), W("  Line : 10"), Move(1), W("  Line : 11"), End()},
                "  Line : 11\n"},
        LogCase{"CounterRewritesAfterCarriageReturn", {W("  Line : 1\r  Line : 2"), End()}, "  Line : 2\n"},
        LogCase{"LineFeedKeepsTheColumn", {W("  Name    : AB\nCD"), End()}, "  Name    : AB\n              CD\n"},
        LogCase{"LineFeedThenCarriageReturn", {W("AB\n\rCD"), End()}, "AB\nCD\n"},
        LogCase{"LineFeedAtTheEndLeavesAnEmptyRow", {W("abc\n")}, "abc\n"},
        LogCase{"LineFeedThenLineEnd", {W("abc\n"), End()}, "abc\n\n"},
        LogCase{"CarriageReturnOverwritesTheStart", {W("abcdef\rXY"), End()}, "XYcdef\n"},
        LogCase{"BackspaceNeverPassesColumnOne", {W("\b\bA\bB"), End()}, "B\n"},
        LogCase{"BackspaceOverwrites", {W("abc\b\bX"), End()}, "aXc\n"},
        LogCase{"BellShowsNothing", {W("a\ab"), End()}, "ab\n"},
        LogCase{"MoveOverwritesALongText",
                {W("    Position X = -1000000000.000"), Move(30), W("Target X = 3870.000"), End()},
                "    Position X = -1000000000.Target X = 3870.000\n"},
        LogCase{"MoveLeavesBlanksAfterAShortText",
                {W("    Position X = 3870.000"), Move(30), W("Target X = 3870.000"), End()},
                "    Position X = 3870.000    Target X = 3870.000\n"},
        LogCase{"MoveInsideTheTextOverwritesOneCell", {W("abcdef"), Move(3), W("X"), End()}, "abXdef\n"},
        LogCase{"MoveWithoutTextAddsNothing", {W("ab"), Move(10), End()}, "ab\n"},
        LogCase{"MoveBelowColumnOneIsColumnOne", {W("abc"), Move(0), W("X"), End()}, "Xbc\n"},
        LogCase{"WrittenBlanksStay", {W("ab  "), End()}, "ab  \n"},
        LogCase{"CodePage437Glyphs", {W("\x00\xDA\xC4\xE1\xB3\x09\x1B\x7F"s), End()}, " ┌─ß│○←⌂\n"},
        LogCase{"BannerRow", {W(Banner), End()}, "┌" + Repeat("─", 54) + "┐\n"},
        LogCase{"EscapeSequenceShownAsText", {W("\x1b[2J"), End()}, "←[2J\n"},
        LogCase{"RowsAreNotWrapped", {W(std::string(200, 'x')), End()}, std::string(200, 'x') + "\n"},
        LogCase{"FinishWritesTheLastRow", {End(), W("abc")}, "\nabc\n"},
        LogCase{"FinishWritesNothingForAnEmptyRow", {W("abc"), End(), Move(5)}, "abc\n"},
        LogCase{"RunTimeErrorFollowsTheCounter",
                {W("  Line : 10"), Err("Runtime error 100 at 0003:0002.")},
                "  Line : 10Runtime error 100 at 0003:0002.\n"},
        LogCase{"RunTimeErrorOnTheNextRow",
                {W("Reading DEM file : X.DEM"), End(), Err("Runtime error 100 at 0002:0001.")},
                "Reading DEM file : X.DEM\nRuntime error 100 at 0002:0001.\n"},
        LogCase{"RunTimeErrorStartsAtTheCursor", {W("abcd"), Move(2), Err("EF")}, "aEFd\n"}),
    [](const testing::TestParamInfo<LogCase>& info) { return std::string(info.param.Name); });

// The first call has to empty the held row, or the second would write it again.
TEST_F(ConsoleFile, FinishTwiceWritesTheRowOnce) {
  ConsoleStart(Fd(), ConsoleRendering::Log);
  ConsoleWrite("  Faces    : 32768");
  ConsoleFinish();
  ConsoleFinish();
  EXPECT_EQ(FileBytes(Fd()), "  Faces    : 32768\n");
}

// The row must wait because a carriage return may still rewrite it, as a counter does. Sending it
// early would leave each count in the log.
TEST_F(ConsoleFile, LogRowGoesOutWhenTheCursorLeavesIt) {
  ConsoleStart(Fd(), ConsoleRendering::Log);
  ConsoleWrite("  Line : 1");
  EXPECT_EQ(FileBytes(Fd()), "");
  ConsoleWrite("\r  Line : 2");
  EXPECT_EQ(FileBytes(Fd()), "");
  ConsoleEndLine();
  EXPECT_EQ(FileBytes(Fd()), "  Line : 2\n");
  ConsoleWrite("AB\nCD");
  // The line feed releases AB, while CD stays in the next row, which has not been left.
  EXPECT_EQ(FileBytes(Fd()), "  Line : 2\nAB\n");
}

// ---- Terminal rendering: the bytes of each operation, in one write each.

struct TerminalCase {
  const char* Name;
  std::vector<ConsoleOp> Ops;
  // One entry for each expected write, so text that is correct but split or joined differently
  // still fails.
  std::vector<std::string> Writes;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.Name; }

class TerminalRendering : public testing::TestWithParam<TerminalCase> {};

// A packet socket keeps the bounds of every write.
TEST_P(TerminalRendering, SendsEachOperationAtOnce) {
  const TerminalCase& c = GetParam();
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  ConsoleStart(ends[0], ConsoleRendering::Terminal);
  Apply(c.Ops);
  ConsoleFinish();
  std::vector<std::string> writes;
  auto bracketed = [](const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& w : list) {
      text += '[';
      text += Escaped(w);
      text += "] ";
    }
    return text;
  };
  // Larger than any write in the table; a packet longer than the buffer would lose its tail.
  char packet[8192];
  // MSG_DONTWAIT makes recv return -1 once the queue is empty, which ends the loop. This has to
  // run before ends[0] is closed: after that recv would return 0 for the end of the stream, and
  // the condition would stay true.
  for (ssize_t got; (got = recv(ends[1], packet, sizeof packet, MSG_DONTWAIT)) >= 0;)
    writes.emplace_back(packet, static_cast<size_t>(got));
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(writes, c.Writes) << "operations: " << Describe(c.Ops) << "\nwrites:   " << bracketed(writes)
                              << "\nexpected: " << bracketed(c.Writes);
}

// A line feed is sent as ESC D, which goes down a row and keeps the column, where a terminal may
// turn a bare line feed into a return as well. The expected text is split after \x1b because D and
// b are hex digits and would be read as part of the escape. Move(0) is raised to column 1, and
// finishing sends nothing because no row is held back.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalRendering,
                         testing::Values(TerminalCase{"TextAsUtf8Glyphs", {W("AB\x00\xDA\xC4\xE1"s)}, {"AB ┌─ß"}},
                                         TerminalCase{"FourBytesAct",
                                                      {W("a\a\b\r\nb")},
                                                      {"a\a\b\r\x1b"
                                                       "Db"}},
                                         TerminalCase{
                                             "OtherControlBytesAreGlyphs", {W("\x1b[2J\x09\x7F\x0C")}, {"←[2J○⌂♀"}},
                                         TerminalCase{"LineEnd", {End()}, {"\r\n"}},
                                         TerminalCase{"MoveToColumn", {Move(30), Move(0)}, {"\x1b[30G", "\x1b[1G"}},
                                         TerminalCase{"Counter",
                                                      {W("  Line : 1"), Move(1), W("  Line : 2"), End()},
                                                      {"  Line : 1", "\x1b[1G", "  Line : 2", "\r\n"}},
                                         TerminalCase{"RunTimeErrorLineAndItsEnd",
                                                      {W("  Line : 10"), Err("Runtime error 100 at 0003:0002.")},
                                                      {"  Line : 10", "Runtime error 100 at 0003:0002.\r\n"}},
                                         TerminalCase{"FinishSendsNothing", {W("abc")}, {"abc"}}),
                         [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.Name); });

TEST(ConsoleRenderingFor, TerminalOnlyForATerminal) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_EQ(ConsoleRenderingFor(ends[1]), ConsoleRendering::Log);
  close(ends[0]);
  close(ends[1]);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ConsoleRenderingFor(fileno(file)), ConsoleRendering::Log);
  std::fclose(file);

  // A pseudo-terminal stands in for a real screen. O_NOCTTY keeps it from becoming the controlling
  // terminal of the test process.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // Comes after the pipe and file checks, so those still count on a machine without
  // pseudo-terminals.
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  // The other side can be opened only after grantpt and unlockpt have both succeeded.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  EXPECT_EQ(ConsoleRenderingFor(terminal), ConsoleRendering::Terminal);
  close(terminal);
  close(master);
}

// ---- Code page 437.

// The code point of a UTF-8 text that holds exactly one, or -1.
long SingleCodePoint(std::string_view text) {
  if (text.empty()) return -1;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // The lead byte gives the length: below 80 one byte, 110xxxxx two, 1110xxxx three. Other lead
  // bytes, including those of four-byte forms, give 0 and are refused.
  size_t length = byte(0) < 0x80 ? 1 : (byte(0) >> 5) == 0x6 ? 2 : (byte(0) >> 4) == 0xE ? 3 : 0;
  if (length == 0 || text.size() != length) return -1;
  long point = length == 1 ? byte(0) : length == 2 ? byte(0) & 0x1F : byte(0) & 0x0F;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) >> 6) != 0x2) return -1;
    // Each further byte adds six bits. E2 98 BA starts as 2, becomes 98 hex and ends as 263A.
    point = point << 6 | (byte(i) & 0x3F);
  }
  // Refuses a code point written with more bytes than it needs: C1 81 would decode to 41 hex,
  // which belongs in one byte.
  long smallest = length == 1 ? 0 : length == 2 ? 0x80 : 0x800;
  return point < smallest ? -1 : point;
}

TEST(Cp437, EveryByteIsOnePrintableCharacter) {
  std::set<long> seen;
  for (int b = 0; b < 256; ++b) {
    std::string_view glyph = Cp437ToUtf8(static_cast<uint8_t>(b));
    long point = SingleCodePoint(glyph);
    ASSERT_GE(point, 0) << "byte " << b << " gives \"" << Escaped(std::string(glyph)) << "\"";
    // Refuses both control ranges, 00 to 1F and 7F to 9F. A0, the no-break space that byte FF
    // stands for, lies just above the second and passes.
    EXPECT_FALSE(point < 0x20 || (point >= 0x7F && point < 0xA0))
        << "byte " << b << " is control U+" << std::hex << point;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(point, b) << "ASCII byte " << b;
    }
    // Byte 0 and the blank share their character; every other is its own.
    if (b != 0) {
      // insert reports false when the code point is already in the set, which means that two bytes
      // share a glyph.
      EXPECT_TRUE(seen.insert(point).second) << "byte " << b << " repeats U+" << std::hex << point;
    }
  }
}

struct GlyphCase {
  uint8_t Byte;
  const char* Utf8;
};

// Spot checks against fixed UTF-8 bytes. The table has glyphs even for 07, 08, 0A and 0D, although
// the console acts on those bytes in a text and does not draw them.
TEST(Cp437, GlyphsOfTheScreen) {
  const GlyphCase cases[] = {
      {0x00, " "},
      {0x01, "\xE2\x98\xBA"},
      {0x07, "\xE2\x80\xA2"},
      {0x08, "\xE2\x97\x98"},
      {0x09, "\xE2\x97\x8B"},
      {0x0A, "\xE2\x97\x99"},
      {0x0D, "\xE2\x99\xAA"},
      {0x1B, "\xE2\x86\x90"},
      {0x7F, "\xE2\x8C\x82"},
      {0x80, "\xC3\x87"},
      {0x9E, "\xE2\x82\xA7"},
      {0xB3, "\xE2\x94\x82"},
      {0xBF, "\xE2\x94\x90"},
      {0xC0, "\xE2\x94\x94"},
      {0xC4, "\xE2\x94\x80"},
      {0xD9, "\xE2\x94\x98"},
      {0xDA, "\xE2\x94\x8C"},
      {0xE1, "\xC3\x9F"},
      {0xE6, "\xC2\xB5"},
      {0xFE, "\xE2\x96\xA0"},
      {0xFF, "\xC2\xA0"},
  };
  // The cast to int makes the stream print a number; a uint8_t would come out as a character.
  for (const GlyphCase& c : cases) EXPECT_EQ(Cp437ToUtf8(c.Byte), c.Utf8) << "byte 0x" << std::hex << int{c.Byte};
}

// ---- The break key and failed writes end or spare the process.

using ConsoleFileDeathTest = ConsoleFile;

// An argument list with just the program name, closed by the null pointer that such lists end
// with.
const char* const ProgramOnly[] = {"tervolk", nullptr};

// The statement runs in a child process that shares the open file, so the parent can read what it
// wrote. ArmBreakKey must come before raise, or SIGINT would kill the child by default. The key
// acts at the next text: that write is completed, ^C and a line end follow, and the child exits
// with 255. Reaching _exit(0) would fail the test.
TEST_F(ConsoleFileDeathTest, BreakKeyEndsAfterTheTextOfAWrite) {
  EXPECT_EXIT(
      {
        ArmBreakKey();
        ProcessStart(1, ProgramOnly);
        ConsoleStart(Fd(), ConsoleRendering::Log);
        ConsoleWrite("  Line : 1");
        raise(SIGINT);
        ConsoleWrite("\r  Line : 2");
        ConsoleWrite("never");
        _exit(0);
      },
      testing::ExitedWithCode(255), "");
  EXPECT_EQ(FileBytes(Fd()), "  Line : 2^C\n");
}

TEST_F(ConsoleFileDeathTest, BreakKeyOnATerminal) {
  EXPECT_EXIT(
      {
        ArmBreakKey();
        ProcessStart(1, ProgramOnly);
        ConsoleStart(Fd(), ConsoleRendering::Terminal);
        ConsoleWrite("  Line : 1");
        raise(SIGINT);
        ConsoleWrite("\r  Line : 2");
        _exit(0);
      },
      testing::ExitedWithCode(255), "");
  // Both counts are in the file because a terminal gets each write at once, while the log test
  // above keeps just the last one.
  EXPECT_EQ(FileBytes(Fd()), "  Line : 1\r  Line : 2^C\r\n");
}

// A counter moves to column 1 before its text: "^C" must follow the count.
TEST_F(ConsoleFileDeathTest, BreakKeyWaitsForTheNextText) {
  // The break is already pending when the line end and the move run, and both must let it pass. It
  // takes effect after the Vertices text, and the second write is not reached.
  EXPECT_EXIT(
      {
        ArmBreakKey();
        ProcessStart(1, ProgramOnly);
        ConsoleStart(Fd(), ConsoleRendering::Log);
        ConsoleWrite("abc");
        raise(SIGINT);
        ConsoleEndLine();
        ConsoleMoveToColumn(1);
        ConsoleWrite("  Vertices : 129");
        ConsoleWrite("never");
        _exit(0);
      },
      testing::ExitedWithCode(255), "");
  EXPECT_EQ(FileBytes(Fd()), "abc\n  Vertices : 129^C\n");
}

// The break is pending here too, but the error line comes out without ^C and the child ends with
// the error's own code, 101, and not with 255.
TEST_F(ConsoleFileDeathTest, RunTimeErrorLineIgnoresTheBreakKey) {
  EXPECT_EXIT(
      {
        ArmBreakKey();
        ProcessStart(1, ProgramOnly);
        ConsoleStart(Fd(), ConsoleRendering::Log);
        raise(SIGINT);
        ConsoleWriteRunTimeError("Runtime error 101 at 0005:0001.");
        _exit(101);
      },
      testing::ExitedWithCode(101), "");
  EXPECT_EQ(FileBytes(Fd()), "Runtime error 101 at 0005:0001.\n");
}

// The echo of a break key that ends a waiting file operation: the row as far
// as kept, "^C" put at the cursor over what stood there, then the line end;
// later finishing writes nothing more.
struct WaitEchoCase {
  const char* Name;
  ConsoleRendering Rendering;
  std::vector<ConsoleOp> Ops;
  std::string Bytes;
};

void PrintTo(const WaitEchoCase& c, std::ostream* os) { *os << c.Name; }

class BreakInsideWait : public testing::TestWithParam<WaitEchoCase> {};

// ConsoleFinish follows the echo on purpose: the row has already been written, and a second copy
// would show in the bytes.
TEST_P(BreakInsideWait, EchoesAtTheCursor) {
  const WaitEchoCase& c = GetParam();
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ConsoleStart(fileno(file), c.Rendering);
  Apply(c.Ops);
  ConsoleEchoBreakInsideWait();
  ConsoleFinish();
  std::string bytes = FileBytes(fileno(file));
  std::fclose(file);
  EXPECT_EQ(bytes, c.Bytes) << "operations: " << Describe(c.Ops) << "\nbytes:    " << Escaped(bytes)
                            << "\nexpected: " << Escaped(c.Bytes);
}

// ^C takes two cells at the cursor. With abcdef and column 2 it replaces b and c, giving a^Cdef;
// with ab and column 5 the gap in columns 3 and 4 is filled with blanks. The long row holds 255
// cells of three bytes each, 765 bytes before the ^C. On a terminal the row is already out, so
// just ^C and the line end are added.
INSTANTIATE_TEST_SUITE_P(
    Cases, BreakInsideWait,
    testing::Values(WaitEchoCase{"AfterACounter",
                                 ConsoleRendering::Log,
                                 {W("  Size Y   :  7740"), End(), Move(1), W("  Vertices : 129")},
                                 "  Size Y   :  7740\n  Vertices : 129^C\n"},
                    WaitEchoCase{"OnAnEmptyRow",
                                 ConsoleRendering::Log,
                                 {W("Writing 3DS file : A.3DS"), End()},
                                 "Writing 3DS file : A.3DS\n^C\n"},
                    WaitEchoCase{"OverCellsAfterTheCursor", ConsoleRendering::Log, {W("abcdef"), Move(2)}, "a^Cdef\n"},
                    WaitEchoCase{"PastTheCellsWritten", ConsoleRendering::Log, {W("ab"), Move(5)}, "ab  ^C\n"},
                    // The row's code page 437 bytes leave as UTF-8, like any log row.
                    WaitEchoCase{"KeepsTheGlyphs", ConsoleRendering::Log, {W(Banner)}, "┌" + Repeat("─", 54) + "┐^C\n"},
                    // Longer than the echo's buffer: every cell still comes out.
                    WaitEchoCase{
                        "LongRow", ConsoleRendering::Log, {W(std::string(255, '\xC4'))}, Repeat("─", 255) + "^C\n"},
                    WaitEchoCase{"OnATerminal", ConsoleRendering::Terminal, {W("  Line : 7")}, "  Line : 7^C\r\n"}),
    [](const testing::TestParamInfo<WaitEchoCase>& info) { return std::string(info.param.Name); });

// A report nobody reads must neither kill nor stop the run.
TEST(ConsoleDeathTest, FailedWritesAreDropped) {
  // With the reading end closed, each write to the pipe fails with EPIPE and raises SIGPIPE, which
  // ends a process by default. The child reaches exit code 7 only if it survives that and no
  // console call ends it.
  EXPECT_EXIT(
      {
        ArmBreakKey();
        ProcessStart(1, ProgramOnly);
        int ends[2];
        if (pipe(ends) != 0) _exit(1);
        close(ends[0]);
        for (ConsoleRendering rendering : {ConsoleRendering::Terminal, ConsoleRendering::Log}) {
          // Both renderings are tried because they write at different moments: the terminal during
          // each call, the log when a row is left or finished.
          ConsoleStart(ends[1], rendering);
          ConsoleWrite("Reading DEM file : X.DEM");
          ConsoleEndLine();
          ConsoleWriteRunTimeError("Runtime error 100 at 0002:0001.");
          ConsoleFinish();
        }
        int full = open("/dev/full", O_WRONLY);
        if (full >= 0) {
          // Writes to /dev/full fail with a full-device error, a failure that raises no signal.
          // The block is passed over where the device cannot be opened.
          ConsoleStart(full, ConsoleRendering::Log);
          ConsoleWrite("abc");
          ConsoleEndLine();
          // The console must go on taking text after the row before it was lost.
          ConsoleWrite("def");
          ConsoleFinish();
        }
        _exit(7);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
