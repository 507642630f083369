/*
 * Checks the decoding of packed height rows into the three height banks. A record is a two-byte
 * length, high byte first, and tokens that unpack into RowBuffer; the unpacked bytes are then read
 * as one full height followed by one-byte differences or three-byte escapes. The tests build
 * records in memory, decode them with DecodeRow or a whole grid with ReadHeightGrid, and compare
 * the banks, the buffer, the remaining input, the console text and the reported outcome.
 * RowBuffer, the banks and the open input are shared global state, so the fixture resets them
 * around each test, and loops close the input before opening the next.
 */
#include "dem/height_grid.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/run_steps.h"
#include "platform/console.h"
#include "platform/file.h"
#include "tests/support/bytes_text.h"
#include "tests/support/dem_builder.h"

namespace {

// A grid row of the heights height(column) gives.
template <typename HeightOfColumn>
HeightRow RowOf(HeightOfColumn height) {
  HeightRow row;
  // The cast narrows to 16 bits, so the callback may compute in int, but its result should fit a
  // height if it is to be kept unchanged.
  for (int column = 0; column < GridColumns; ++column) row.push_back(static_cast<int16_t>(height(column)));
  return row;
}

// The first index where two rows differ, for failure messages.
std::string FirstDifference(const HeightRow& got, const HeightRow& expected) {
  // Only the common length is compared here; a difference in size is reported after the loop, once
  // the shared columns have proved equal.
  for (size_t i = 0; i < got.size() && i < expected.size(); ++i) {
    if (got[i] != expected[i]) {
      return "column " + std::to_string(i) + ": got " + std::to_string(got[i]) + ", expected " +
             std::to_string(expected[i]);
    }
  }
  if (got.size() != expected.size()) return "sizes differ";
  return "none";
}

// As a height this is 23130, far from the values the bank test writes, so an overwritten cell can
// be told from an untouched one.
constexpr uint16_t BankFiller = 0x5A5A;

// Banks allocated and filled with a marker, a fresh zero RowBuffer, the
// console into a temporary file, the input a block of memory.
class HeightGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console_ = fileno(console_file_);
    ASSERT_GE(console_, 0);
    ConsoleStart(console_, ConsoleRendering::Log);
    ASSERT_TRUE(AllocateHeightBanks());
    for (int16_t* bank : HeightBank) {
      // A height takes two bytes, hence half the byte count.
      for (size_t i = 0; i < HeightBankBytes / 2; ++i) bank[i] = static_cast<int16_t>(BankFiller);
    }
    // Decoding does not clear what an earlier row left in the buffer, so without this a short row
    // would depend on the test that ran before.
    std::memset(RowBuffer, 0, sizeof RowBuffer);
  }

  void TearDown() override {
    // Tests that decode a single row, or that end in a failure, can leave the input open.
    if (FileIsOpen()) CloseFile();
    ReleaseHeightBanks();
    // The console writes to the descriptor of console_file_, so it is finished before that file is
    // closed.
    ConsoleFinish();
    std::fclose(console_file_);
  }

  // An empty console again.
  void ClearScreen() {
    ASSERT_EQ(ftruncate(console_, 0), 0);
    // Truncating does not move the file offset. Without the seek, the next text would land at the
    // old position behind a gap of zero bytes.
    ASSERT_EQ(lseek(console_, 0, SEEK_SET), 0);
    ConsoleStart(console_, ConsoleRendering::Log);
  }

  // The console's rows so far, the cursor's row last.
  std::string Screen() {
    // Finished first, so that the text read below includes whatever this call still writes.
    ConsoleFinish();
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    // pread takes its own position and leaves the descriptor's offset alone. The loop ends at the
    // end of the file or on an error.
    for (off_t at = 0; (got = pread(console_, chunk, sizeof chunk, at)) > 0; at += got)
      text.append(chunk, static_cast<size_t>(got));
    return text;
  }

  void Input(const DemBytes& bytes) {
    // Kept in a member because the input is opened on a pointer, and callers often pass a
    // temporary that is gone when this method returns.
    input_ = bytes;
    OpenMemoryInput(input_.data(), input_.size());
  }

  // The input stays open afterwards, so that RestOfInput can look at what was not consumed; a
  // caller that decodes again closes it first.
  StageOutcome DecodeFromMemory(const DemBytes& records, uint16_t row = 0) {
    Input(records);
    return DecodeRow(row);
  }

  // Reads through Height, the same access by row and column whatever bank the row is in.
  // EachRowLandsInItsBank compares it with the raw storage.
  static HeightRow GridRowOf(int row) {
    HeightRow heights;
    for (int column = 0; column < GridColumns; ++column) heights.push_back(Height(row, column));
    return heights;
  }

  // The bytes left after what was decoded: they must be exactly the rest.
  static std::string RestOfInput() {
    std::string rest;
    uint8_t byte = 0;
    while (ReadByte(byte) == 0) rest += Hex(&byte, 1) + " ";
    return rest;
  }

  std::FILE* console_file_ = std::tmpfile();
  int console_ = -1;
  DemBytes input_;
};

TEST_F(HeightGridTest, AllocatesThreeBanksAndReleasesThem) {
  for (int16_t* bank : HeightBank) EXPECT_NE(bank, nullptr);
  EXPECT_NE(HeightBank[0], HeightBank[1]);
  EXPECT_NE(HeightBank[1], HeightBank[2]);
  ReleaseHeightBanks();
  for (int16_t* bank : HeightBank) EXPECT_EQ(bank, nullptr);
  // The pointers are already null here: releasing twice must be harmless, and allocating must work
  // again afterwards.
  ReleaseHeightBanks();
  ASSERT_TRUE(AllocateHeightBanks());
}

struct TokenCase {
  const char* Name;
  DemBytes Tokens;
  DemBytes Unpacked;
};

TEST_F(HeightGridTest, UnpacksEveryKindOfToken) {
  DemBytes literal128;
  // The values 1 to 128 all differ, so a skipped, repeated or shifted byte would show up in the
  // comparison.
  for (int i = 0; i < 128; ++i) literal128.push_back(static_cast<uint8_t>(i + 1));
  // A count byte below 0x80 is followed by count + 1 literal bytes. From 0x80 on, one value byte
  // is copied 257 - count times: 257 - 128 = 129 copies for 0x80 and 257 - 255 = 2 for 0xFF.
  const TokenCase cases[] = {
      {"count 0x00 gives one byte", {0x00, 0x2A}, {0x2A}},
      {"count 0x01 gives two bytes", {0x01, 0xAA, 0xBB}, {0xAA, 0xBB}},
      {"count 0x7F gives 128 bytes", Join({{0x7F}, literal128}), literal128},
      {"count 0x80 gives 129 copies", {0x80, 0x55}, Repeat(0x55, 129)},
      {"count 0x81 gives 128 copies", {0x81, 0x55}, Repeat(0x55, 128)},
      {"count 0xFF gives 2 copies", {0xFF, 0x55}, Repeat(0x55, 2)},
      {"literal bytes 0x80 are plain bytes", {0x02, 0x80, 0x80, 0x80}, {0x80, 0x80, 0x80}},
      {"tokens follow one another",
       {0x01, 0x11, 0x22, 0xFF, 0x33, 0x00, 0x44, 0x02, 0x55, 0x66, 0x77},
       {0x11, 0x22, 0x33, 0x33, 0x44, 0x55, 0x66, 0x77}},
  };
  for (const TokenCase& c : cases) {
    // These records unpack to far fewer bytes than a row needs. The zeros left behind them read as
    // differences of 0, so the row still decodes, and they also show whether anything was written
    // too far.
    std::memset(RowBuffer, 0, sizeof RowBuffer);
    // A marker after the record shows that exactly 2 + packed length bytes were read.
    const DemBytes input = Join({RowRecord(c.Tokens), {0xEE}});
    const StageOutcome outcome = DecodeFromMemory(input);
    const std::string what = std::string(c.Name) + ": tokens " + Hex(c.Tokens);
    ASSERT_FALSE(Failed(outcome)) << what;
    EXPECT_EQ(Hex(RowBuffer, c.Unpacked.size()), Hex(c.Unpacked)) << what;
    EXPECT_EQ(Hex(RowBuffer + c.Unpacked.size(), RowBufferSize - c.Unpacked.size()),
              Hex(Repeat(0, RowBufferSize - c.Unpacked.size())))
        << what << ": bytes past the unpacked ones";
    EXPECT_EQ(RestOfInput(), "EE ") << what;
    CloseFile();
  }
}

TEST_F(HeightGridTest, ThePackedLengthCountsOnlyTokenBytes) {
  // 129 + 129 + 40 + 2 token bytes.
  const DemBytes tokens = Join({LiteralToken(Repeat(0x01, 128)), LiteralToken(Repeat(0x01, 128)),
                                LiteralToken(Repeat(0x01, 39)), RunToken(0x01, 1)});
  // 296 bytes of 0x01: column 0 is 0x0101, every later column adds 1.
  ASSERT_EQ(tokens.size(), 300u);
  const DemBytes record = RowRecord(tokens);
  ASSERT_EQ(record.size(), 302u);
  EXPECT_EQ(Hex(record.data(), 2), "01 2C");

  // This record starts right after the 300 token bytes. A decoder that counted the two length
  // bytes among the 300 would stop two bytes early and get this row wrong.
  const HeightRow second = RowOf([](int column) { return -column; });
  Input(Join({record, EncodeRow(second).Bytes}));
  ASSERT_FALSE(Failed(DecodeRow(0)));
  ASSERT_FALSE(Failed(DecodeRow(1)));
  EXPECT_EQ(Height(0, 0), 0x0101);
  // The 296 unpacked bytes cover all the codes of the row, 2 for column 0 and 257 differences, so
  // the last column is 257 + 257 = 514.
  EXPECT_EQ(Height(0, 257), 0x0101 + 257);
  EXPECT_EQ(GridRowOf(1), second) << FirstDifference(GridRowOf(1), second);
}

struct DeltaCase {
  const char* Name;
  DemBytes Unpacked;
  HeightRow Expected;  // the first columns; every later one repeats the last
};

TEST_F(HeightGridTest, DecodesDifferencesAndEscapes) {
  // Column 0 is a plain 16-bit height, high byte first, where 0x80 has no special meaning. In
  // later columns 0x80 announces such a height and any other byte is a signed difference. Sums
  // wrap at 16 bits: 0x7FF0 is 32752, adding 127 gives 32879, which is stored as 32879 - 65536 =
  // -32657.
  const DeltaCase cases[] = {
      {"0x7F adds 127", {0x00, 0x0A, 0x7F}, {10, 137}},
      {"0x81 subtracts 127", {0x00, 0x0A, 0x81}, {10, -117}},
      {"0xFF subtracts 1", {0x00, 0x0A, 0xFF}, {10, 9}},
      {"0x00 repeats the height", {0x00, 0x0A, 0x00, 0x05}, {10, 10, 15}},
      {"escape to -32768", {0x00, 0x0A, 0x80, 0x80, 0x00}, {10, -32768}},
      {"escape to -1", {0x00, 0x0A, 0x80, 0xFF, 0xFF}, {10, -1}},
      {"escape to 32767", {0x00, 0x0A, 0x80, 0x7F, 0xFF}, {10, 32767}},
      {"differences go on from an escaped height",
       {0x00, 0x00, 0x80, 0x12, 0x34, 0x01, 0xFF, 0xFE},
       {0, 0x1234, 0x1235, 0x1234, 0x1232}},
      {"the bytes of an escape are data", {0x00, 0x00, 0x80, 0x80, 0x80, 0x02}, {0, -32640, -32638}},
      {"0x80 0x00 in column 0 is a plain height", {0x80, 0x00, 0x05}, {-32768, -32763}},
      {"column 0 starting 0x80 then an escape", {0x80, 0x80, 0x80, 0x00, 0x01}, {-32640, 1}},
      {"32767 + 1 wraps to -32768", {0x7F, 0xFF, 0x01}, {32767, -32768}},
      {"-32768 - 1 wraps to 32767", {0x80, 0x00, 0xFF}, {-32768, 32767}},
      {"32752 + 127 wraps", {0x7F, 0xF0, 0x7F, 0x7F}, {32752, -32657, -32530}},
      {"-32700 - 127 wraps", {0x80, 0x44, 0x81}, {-32700, 32709}},
  };
  for (const DeltaCase& c : cases) {
    std::memset(RowBuffer, 0, sizeof RowBuffer);
    const StageOutcome outcome = DecodeFromMemory(RowRecord(PackTokens(c.Unpacked)));
    const std::string what = std::string(c.Name) + ": unpacked " + Hex(c.Unpacked);
    ASSERT_FALSE(Failed(outcome)) << what;
    HeightRow expected = c.Expected;
    // The zero bytes after the given ones are differences of 0, so the last listed height carries
    // on to the end of the row.
    expected.resize(GridColumns, c.Expected.back());
    const HeightRow got = GridRowOf(0);
    EXPECT_EQ(got, expected) << what << "\n  " << FirstDifference(got, expected);
    CloseFile();
  }
}

TEST_F(HeightGridTest, FullRowsOfDifferencesOrOfEscapes) {
  // Steps of +121 and -119; steps of about 60000.
  const HeightRow differences = RowOf([](int column) { return (column % 2 ? 120 : 0) + column; });
  const HeightRow escapes = RowOf([](int column) { return column % 2 == 0 ? 30000 - column : -30000 + column; });
  const DemBytes differenceBytes = EncodeRowDeltas(differences);
  const DemBytes escapeBytes = EncodeRowDeltas(escapes);
  // Two bytes for column 0 and one for each of the other 257 columns.
  ASSERT_EQ(differenceBytes.size(), 259u);
  // The longest form a row can take: 2 + 257 * 3 bytes, one less than the buffer holds.
  ASSERT_EQ(escapeBytes.size(), 773u);
  EXPECT_EQ(Hex(escapeBytes.data() + 770, 3), "80 8B D1") << "the last escape: -30000 + 257";

  Input(Join({RowRecord(PackTokens(differenceBytes)), RowRecord(PackTokens(escapeBytes))}));
  ASSERT_FALSE(Failed(DecodeRow(0)));
  EXPECT_EQ(GridRowOf(0), differences) << FirstDifference(GridRowOf(0), differences);
  ASSERT_FALSE(Failed(DecodeRow(1)));
  EXPECT_EQ(GridRowOf(1), escapes) << FirstDifference(GridRowOf(1), escapes);
}

// The decoder takes a faster path for rows without an escape; an escape as
// the very last column's code, and nowhere else, must still be seen.
TEST_F(HeightGridTest, AnEscapeOnlyInTheLastColumn) {
  // Column 0 is 5 and the 256 differences of 1 bring column 256 to 261. The escape then sets
  // column 257 to 0x7F00 regardless of that sum.
  const DemBytes row = Join({{0x00, 0x05}, Repeat(0x01, 256), {0x80, 0x7F, 0x00}});
  Input(RowRecord(PackTokens(row)));
  ASSERT_FALSE(Failed(DecodeRow(0)));
  const HeightRow expected = RowOf([](int column) { return column == GridColumns - 1 ? 0x7F00 : 5 + column; });
  EXPECT_EQ(GridRowOf(0), expected) << FirstDifference(GridRowOf(0), expected);
}

TEST_F(HeightGridTest, AShortRowReadsWhatEarlierRowsLeft) {
  // Row 0: +2 each column. Row 1 unpacks only three bytes and takes the rest
  // from row 0's bytes.
  const DemBytes row0 = Join({{0x00, 0x00}, Repeat(0x02, 257)});
  const DemBytes row1 = {0x00, 0x64, 0x01};
  Input(Join({RowRecord(PackTokens(row0)), RowRecord(PackTokens(row1))}));
  ASSERT_FALSE(Failed(DecodeRow(0)));
  ASSERT_FALSE(Failed(DecodeRow(1)));
  // Row 1 overwrites positions 0 to 2 only, which give 100 and 101. Column 2 reads position 3,
  // still a 2 from row 0, so it becomes 103, and column 3 becomes 105.
  const HeightRow expected = RowOf([](int column) { return column == 0 ? 100 : 101 + 2 * (column - 1); });
  EXPECT_EQ(GridRowOf(1), expected) << FirstDifference(GridRowOf(1), expected);
}

TEST_F(HeightGridTest, AStaleEscapeIsStillAnEscape) {
  // The escape sits at positions 7 to 9. Row 1 replaces positions 0 to 2, its columns 2 to 5 use
  // the four remaining 2s at positions 3 to 6, and column 6 therefore meets the old 0x80 and takes
  // 0x1234.
  const DemBytes row0 = Join({{0x00, 0x00}, Repeat(0x02, 5), {0x80, 0x12, 0x34}, Repeat(0x01, 251)});
  const DemBytes row1 = {0x00, 0x64, 0x01};
  Input(Join({RowRecord(PackTokens(row0)), RowRecord(PackTokens(row1))}));
  ASSERT_FALSE(Failed(DecodeRow(0)));
  ASSERT_FALSE(Failed(DecodeRow(1)));
  HeightRow expected = {100, 101, 103, 105, 107, 109, 0x1234};
  for (int column = 7; column < GridColumns; ++column) expected.push_back(static_cast<int16_t>(0x1234 + column - 6));
  EXPECT_EQ(GridRowOf(1), expected) << FirstDifference(GridRowOf(1), expected);
}

TEST_F(HeightGridTest, UnusedBytesStayInTheBuffer) {
  const HeightRow escapes = RowOf([](int column) { return column % 2 ? 1000 : -1000; });
  const DemBytes row0 = EncodeRowDeltas(escapes);
  ASSERT_EQ(row0.size(), 773u);
  // 300 bytes: 259 used by the codes, 41 more that nothing reads.
  const DemBytes row1 = Join({{0x00, 0x07}, Repeat(0x00, 257), Repeat(0x80, 41)});
  Input(Join({RowRecord(PackTokens(row0)), RowRecord(PackTokens(row1))}));
  ASSERT_FALSE(Failed(DecodeRow(0)));
  ASSERT_FALSE(Failed(DecodeRow(1)));
  EXPECT_EQ(GridRowOf(1), HeightRow(GridColumns, 7));
  EXPECT_EQ(Hex(RowBuffer, 300), Hex(row1));
  // Unpacking row 1 stops at position 300, so the rest of row 0 up to position 772 must still be
  // there.
  EXPECT_EQ(Hex(RowBuffer + 300, 473), Hex(row0.data() + 300, 473));
  // Row 0 filled positions 0 to 772, so this last one still has the zero from SetUp.
  EXPECT_EQ(RowBuffer[773], 0);
}

struct BankCase {
  uint16_t Row;
  int Bank;
  int RowInBank;
};

TEST_F(HeightGridTest, EachRowLandsInItsBank) {
  // A bank holds 86 rows, so the bank is row / 86 and the row within it row % 86: 171 is 86 + 85,
  // and 172 is 2 * 86. The cases take the first and last row of each bank.
  const BankCase cases[] = {{0, 0, 0}, {85, 0, 85}, {86, 1, 0}, {171, 1, 85}, {172, 2, 0}, {257, 2, 85}};
  for (const BankCase& c : cases) {
    const HeightRow heights = RowOf([&c](int column) { return c.Row * 10 + column; });
    ASSERT_FALSE(Failed(DecodeFromMemory(EncodeRow(heights).Bytes, c.Row))) << "row " << c.Row;
    CloseFile();
    // Addressed by hand rather than through Height, so that a mistake shared by the decoder and
    // Height cannot hide.
    const int16_t* stored = HeightBank[c.Bank] + c.RowInBank * GridColumns;
    for (int column = 0; column < GridColumns; ++column) {
      ASSERT_EQ(stored[column], heights[static_cast<size_t>(column)])
          << "row " << c.Row << " in bank " << c.Bank << " row " << c.RowInBank << ", column " << column;
    }
    EXPECT_EQ(GridRowOf(c.Row), heights) << "row " << c.Row;
    // Nothing else in the banks changed.
    size_t changed = 0;
    for (const int16_t* bank : HeightBank) {
      // The heights here are at most 257 * 10 + 257 = 2827 and never equal the filler, so each
      // cell written counts as one change.
      for (size_t i = 0; i < HeightBankBytes / 2; ++i) changed += bank[i] != static_cast<int16_t>(BankFiller);
    }
    EXPECT_EQ(changed, static_cast<size_t>(GridColumns)) << "row " << c.Row;
    for (int column = 0; column < GridColumns; ++column) {
      // The filler goes back in, because the next case again expects exactly one changed row.
      HeightBank[c.Bank][c.RowInBank * GridColumns + column] = static_cast<int16_t>(BankFiller);
    }
  }
}

struct DamagedCase {
  const char* Name;
  DemBytes Input;        // the record and whatever follows it
  size_t UntouchedFrom;  // RowBuffer keeps its zero bytes from here on
};

TEST_F(HeightGridTest, ADamagedRowIsDamagedDemErrorAndNothingPassesTheBuffer) {
  // Placed after some damaged records so that more bytes are there to read: the error must come
  // from the packed length, not from the end of the input.
  const DemBytes soundRow = EncodeRow(HeightRow(GridColumns, 1)).Bytes;
  const DemBytes fiveRuns =
      Join({RunToken(0x11, 129), RunToken(0x11, 129), RunToken(0x11, 129), RunToken(0x11, 129), RunToken(0x11, 129)});
  // Five runs of 129 make 645 bytes and the literal brings them to 773, which leaves room for a
  // single byte.
  const DemBytes to773 = Join({fiveRuns, LiteralToken(Repeat(0x22, 128))});
  // A token that does not fit is refused before any of its bytes are written. With length 4, the
  // token 00 2A uses two bytes and writes position 0; the next one, 01 33 44, needs three where
  // two are left, so position 1 stays zero. Likewise 129 bytes from position 700 would end at 829,
  // past 774, and nothing is written from 700 on.
  const DamagedCase cases[] = {
      {"packed length 0", Join({RawRowRecord(0, {}), soundRow}), 0},
      {"packed length 1", Join({RawRowRecord(1, {0x00, 0x2A}), soundRow}), 0},
      {"a run passes the packed length", Join({RawRowRecord(3, {0x00, 0x2A, 0x00, 0x2B}), soundRow}), 1},
      {"a literal passes the packed length", Join({RawRowRecord(4, {0x00, 0x2A, 0x01, 0x33, 0x44}), soundRow}), 1},
      // The file ends where the token's bytes would be: they are never read.
      {"a literal passing the length at the end of the file", RawRowRecord(2, {0x05}), 0},
      {"a count byte as the last byte of the length", RawRowRecord(3, {0x00, 0x2A, 0x01}), 1},
      {"a run past 774 bytes", RowRecord(Join({fiveRuns, RunToken(0x11, 129), RunToken(0x33, 1)})), 774},
      {"a literal past 774 bytes", RowRecord(Join({to773, LiteralToken({0x33, 0x44})})), 773},
      {"a run of 2 past 774 bytes", RowRecord(Join({to773, RunToken(0x55, 2)})), 773},
      {"a run of 129 from position 700",
       RowRecord(Join({fiveRuns, LiteralToken(Repeat(0x22, 55)), RunToken(0x66, 129)})), 700},
  };
  for (const DamagedCase& c : cases) {
    std::memset(RowBuffer, 0, sizeof RowBuffer);
    // A row other than 0, so that the outcome shows the row it was given and not a default.
    const StageOutcome outcome = DecodeFromMemory(c.Input, 5);
    const std::string what =
        std::string(c.Name) + ": input " + Hex(c.Input.data(), std::min<size_t>(c.Input.size(), 24));
    EXPECT_EQ(outcome.Code, DamagedDemError) << what;
    // Damage is reported in Code with no run-time error; a file that ends too early is reported
    // the other way round.
    EXPECT_EQ(outcome.RunTimeError, 0) << what;
    EXPECT_EQ(outcome.Row, 5) << what;
    // At 774 the buffer is already full and no byte within it is left to check.
    if (c.UntouchedFrom < RowBufferSize) {
      EXPECT_EQ(Hex(RowBuffer + c.UntouchedFrom, RowBufferSize - c.UntouchedFrom),
                Hex(Repeat(0, RowBufferSize - c.UntouchedFrom)))
          << what << ": written from " << c.UntouchedFrom;
    }
    CloseFile();
  }
}

struct FullRowCase {
  const char* Name;
  DemBytes LastToken;  // ends the row at position 774
  size_t LastTokenFrom;
};

TEST_F(HeightGridTest, ARowOfExactly774BytesIsSound) {
  const DemBytes fiveRuns =
      Join({RunToken(0x00, 129), RunToken(0x00, 129), RunToken(0x00, 129), RunToken(0x00, 129), RunToken(0x00, 129)});
  // Both rows end exactly at the limit: 645 + 129 = 774, and 645 + 1 + 128 = 774.
  const FullRowCase cases[] = {
      {"a run of 129 from position 645", RunToken(0x99, 129), 645},
      // The longest literal that still fits: 128 bytes from position 646.
      {"a literal of 128 from position 646", Join({RunToken(0x00, 1), LiteralToken(Repeat(0x99, 128))}), 646},
  };
  for (const FullRowCase& c : cases) {
    std::memset(RowBuffer, 0, sizeof RowBuffer);
    const StageOutcome outcome = DecodeFromMemory(RowRecord(Join({fiveRuns, c.LastToken})));
    ASSERT_FALSE(Failed(outcome)) << c.Name << ": code " << int{outcome.Code};
    EXPECT_EQ(Hex(RowBuffer + c.LastTokenFrom, RowBufferSize - c.LastTokenFrom),
              Hex(Repeat(0x99, RowBufferSize - c.LastTokenFrom)))
        << c.Name;
    // The codes of the row use only the first 259 bytes, all zero, so the 0x99 bytes at the end
    // must not affect a height.
    EXPECT_EQ(GridRowOf(0), HeightRow(GridColumns, 0)) << c.Name;
    CloseFile();
  }
}

struct RoundTripCase {
  const char* Name;
  HeightRow Heights;
};

TEST_F(HeightGridTest, EncodedRowsDecodeToTheirHeights) {
  uint32_t seed = 12345;
  HeightRow noise(GridColumns);
  for (int16_t& height : noise) {
    // A fixed seed and wrapping unsigned arithmetic give the same noise on each run. The upper
    // half is used because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    height = static_cast<int16_t>(static_cast<uint16_t>(seed >> 16));
  }
  // 127 is the largest step a difference byte can hold. A step of -128 would be the byte 0x80,
  // which marks an escape, and +128 does not fit a signed byte. The extremes differ by 65535,
  // which is a step of one once wrapped to 16 bits.
  const RoundTripCase cases[] = {
      {"flat", HeightRow(GridColumns, 500)},
      {"ramp by 1", RowOf([](int c) { return c - 100; })},
      {"steps of +127 and -127", RowOf([](int c) { return c % 2 ? 127 : 0; })},
      {"steps of -128 and +128", RowOf([](int c) { return c % 2 ? -128 : 0; })},
      {"extremes", RowOf([](int c) { return c % 2 ? -32768 : 32767; })},
      {"plateaus", RowOf([](int c) { return c / 40 * 3; })},
      {"noise", noise},
  };
  for (const RoundTripCase& c : cases) {
    const DemBytes unpacked = EncodeRowDeltas(c.Heights);
    ASSERT_LE(unpacked.size(), RowBufferSize) << c.Name;
    ASSERT_FALSE(Failed(DecodeFromMemory(EncodeRow(c.Heights).Bytes))) << c.Name;
    // Checked apart from the heights, so a failure tells whether unpacking or the reading of the
    // codes went wrong.
    EXPECT_EQ(Hex(RowBuffer, unpacked.size()), Hex(unpacked)) << c.Name << ": unpacked bytes";
    EXPECT_EQ(GridRowOf(0), c.Heights) << c.Name << ": " << FirstDifference(GridRowOf(0), c.Heights);
    CloseFile();
  }
}

TEST_F(HeightGridTest, ReadsTheWholeGridAndClosesTheFile) {
  HeightRows grid;
  for (int row = 0; row < GridRows; ++row) {
    // The remainder keeps the heights between -2500 and 2499, while the squared column makes the
    // steps grow along the row.
    grid.push_back(RowOf([row](int column) { return (row * 37 + column * column * 3) % 5000 - 2500; }));
  }
  Input(EncodeRows(grid));
  const StageOutcome outcome = ReadHeightGrid();
  ASSERT_FALSE(Failed(outcome)) << "code " << int{outcome.Code} << ", run-time error " << outcome.RunTimeError;
  // The counter was rewritten in place after every row: its last text stands.
  EXPECT_EQ(Screen(), "  Line : 258\n");
  // A complete pass closes the input itself; the failing passes below leave that to the caller.
  EXPECT_FALSE(FileIsOpen());
  for (size_t row = 0; row < grid.size(); ++row) {
    const HeightRow decoded = GridRowOf(static_cast<int>(row));
    ASSERT_EQ(decoded, grid[row]) << "row " << row << ": " << FirstDifference(decoded, grid[row]);
  }
}

struct CutCase {
  const char* Name;
  size_t KeptOfRow10;  // bytes of row record 10 still in the file
  FailPlace Place;
};

TEST_F(HeightGridTest, AFileEndingInsideARowIsAShortRead) {
  // Ten sound records, rows 0 to 9, so the cut falls in the record of row 10.
  const DemBytes nine = EncodeRows(HeightRows(10, HeightRow(GridColumns, 4)));
  // Length 2 bytes, then a literal token at 2..6, a run token at 7..8.
  const DemBytes row10 = RowRecord(Join({LiteralToken({0x00, 0x04, 0x00, 0x00}), RunToken(0x00, 100)}));
  // Place names the read that ran out of bytes. With 4 bytes kept, the length and the literal's
  // count byte are there but only one of its four data bytes, so the literal is the part that
  // fails; with 8, the run has its count byte but no value.
  const CutCase cases[] = {
      {"no byte of the record", 0, PlaceRowLength},        {"inside the packed length", 1, PlaceRowLength},
      {"before the first count byte", 2, PlaceCountByte},  {"inside a literal", 4, PlaceLiteralBytes},
      {"before the second count byte", 7, PlaceCountByte}, {"before a run value", 8, PlaceRunValue},
  };
  for (const CutCase& c : cases) {
    // Each case compares the whole console text, so that of the case before must be gone.
    ClearScreen();
    DemBytes file = Join({nine, row10});
    file.resize(nine.size() + c.KeptOfRow10);
    Input(file);
    const StageOutcome outcome = ReadHeightGrid();
    EXPECT_EQ(outcome.Code, 0) << c.Name;
    EXPECT_EQ(outcome.RunTimeError, ShortReadError) << c.Name;
    EXPECT_EQ(outcome.Place, c.Place) << c.Name;
    // The counter shows the rows completed, ten here, and does not count the row that failed.
    EXPECT_EQ(Screen(), "  Line : 10\n") << c.Name;
    // Rows stored before the failure stay in the banks.
    EXPECT_EQ(GridRowOf(9), HeightRow(GridColumns, 4)) << c.Name;
    CloseFile();
  }
}

TEST_F(HeightGridTest, ADamagedRowStopsThePassAtThatRow) {
  DemBytes file = EncodeRows(HeightRows(5, HeightRow(GridColumns, 4)));
  Append(file, RawRowRecord(0, {}));
  // With the 5 rows before, these make 258 sound ones. A pass that skipped the damaged record
  // could fill the whole grid and report success.
  Append(file, EncodeRows(HeightRows(253, HeightRow(GridColumns, 4))));
  Input(file);
  const StageOutcome outcome = ReadHeightGrid();
  EXPECT_EQ(outcome.Code, DamagedDemError);
  EXPECT_EQ(outcome.Row, 5);
  EXPECT_EQ(Screen(), "  Line : 5\n");
  EXPECT_TRUE(FileIsOpen());
}

}  // namespace
