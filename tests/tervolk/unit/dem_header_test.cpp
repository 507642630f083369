/*
 * Checks how a DEM header is decoded, validated and repaired: first helper by helper on small byte
 * tables, then through ReadOpenedDemHeader on inputs held in memory, and last through
 * ReadDemHeader on a real file. A read fills DemHeader, checks the grid size, takes the two texts,
 * settles the X and then the Y spacing, and leaves the file open at the rows. Results land in
 * globals that the fixture resets before each test. Failures arrive in a StageOutcome, either as
 * Code or as RunTimeError with a Place.
 */
#include "dem/dem_header.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_steps.h"
#include "platform/console.h"
#include "platform/file.h"
#include "tests/support/bytes_text.h"
#include "tests/support/dem_builder.h"

namespace {

DemBytes BytesOfLong(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

// The console of these tests goes nowhere; the input is a block of memory.
class DemHeaderTest : public ::testing::Test {
 protected:
  // The "untouched" texts are markers: a test that still finds them knows the read stopped before
  // it took the header's texts. DemHeader is global and would otherwise carry bytes from an
  // earlier test.
  void SetUp() override {
    console_ = open("/dev/null", O_WRONLY);
    ASSERT_GE(console_, 0);
    ConsoleStart(console_, ConsoleRendering::Log);
    InputName = "TEST.DEM";
    DemName = "untouched";
    DemComment = "untouched";
    std::memset(DemHeader, 0, sizeof DemHeader);
  }

  // Some tests leave the file open on purpose, so it is closed here. The console is finished
  // before the descriptor it was started on is closed.
  void TearDown() override {
    if (FileIsOpen()) CloseFile();
    ConsoleFinish();
    close(console_);
  }

  // OpenMemoryInput is handed a pointer and a size, and several callers pass a temporary. The copy
  // in input_ keeps the bytes alive after the call returns.
  void Input(const DemBytes& bytes) {
    input_ = bytes;
    OpenMemoryInput(input_.data(), input_.size());
  }

  int console_ = -1;
  DemBytes input_;
};

struct LongCase {
  const char* Name;
  DemBytes Field;
  int32_t Expected;
};

// 02 01 00 00 must read as 0x02010000, which is 33,619,968, and not as 258, so a reader using
// little-endian order fails. FF FF FF FE checks that the top bit counts as a sign.
TEST(SwapLongTest, ReadsBigEndianWhateverTheHost) {
  const LongCase cases[] = {
      {"258", {0x00, 0x00, 0x01, 0x02}, 258},
      {"258 in the wrong order", {0x02, 0x01, 0x00, 0x00}, 0x0201'0000},
      {"minus 2", {0xFF, 0xFF, 0xFF, 0xFE}, -2},
      {"lowest", {0x80, 0x00, 0x00, 0x00}, std::numeric_limits<int32_t>::min()},
      {"highest", {0x7F, 0xFF, 0xFF, 0xFF}, std::numeric_limits<int32_t>::max()},
      {"every byte its own", {0x12, 0x34, 0x56, 0x78}, 0x1234'5678},
  };
  for (const LongCase& c : cases) {
    EXPECT_EQ(SwapLong(c.Field.data()), c.Expected) << c.Name << ": bytes " << Hex(c.Field);
  }
}

struct SingleCase {
  const char* Name;
  DemBytes Field;
  float Expected;
};

TEST(SwapSingleTest, ReadsBigEndianAndStoresBack) {
  const SingleCase cases[] = {
      {"30.0", {0x41, 0xF0, 0x00, 0x00}, 30.0f},
      {"200.0", {0x43, 0x48, 0x00, 0x00}, 200.0f},
      {"-200.0", {0xC3, 0x48, 0x00, 0x00}, -200.0f},
      {"smallest above 200.0", {0x43, 0x48, 0x00, 0x01}, std::nextafter(200.0f, 1000.0f)},
      {"negative zero", {0x80, 0x00, 0x00, 0x00}, -0.0f},
      {"smallest subnormal", {0x00, 0x00, 0x00, 0x01}, std::numeric_limits<float>::denorm_min()},
  };
  for (const SingleCase& c : cases) {
    const float value = SwapSingle(c.Field.data());
    // Comparing bits is stricter than comparing floats: 0.0 equals -0.0 as a float, but 00 00 00
    // 00 and 80 00 00 00 differ here.
    EXPECT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(c.Expected))
        << c.Name << ": bytes " << Hex(c.Field) << " gave " << value;
    uint8_t stored[4] = {};
    StoreSingle(stored, c.Expected);
    EXPECT_EQ(Hex(stored, 4), Hex(c.Field)) << c.Name;
  }
}

// The exponent of 7F A0 00 01 is all ones and its top fraction bit is clear, which marks a
// signalling NaN. An operation that quieted it would set that bit and store 7F E0 00 01.
TEST(SwapSingleTest, KeepsTheBitsOfASignallingNan) {
  const uint8_t field[4] = {0x7F, 0xA0, 0x00, 0x01};
  uint8_t stored[4] = {};
  StoreSingle(stored, SwapSingle(field));
  EXPECT_EQ(Hex(stored, 4), Hex(field, 4));
}

struct GridSizeCase {
  const char* Name;
  DemBytes Columns;
  DemBytes Rows;
  ErrorCode Expected;
};

// Both counts must be 258 in the full 32 bits. 00 01 01 02 is 65,794, whose low 16 bits are 258,
// so a check of the low half alone would accept it. A wrong column count gives GridSizeError even
// when the rows are garbage.
TEST(CheckGridSizeTest, ComparesWholeWordsColumnsFirst) {
  const GridSizeCase cases[] = {
      {"258 by 258", {0x00, 0x00, 0x01, 0x02}, {0x00, 0x00, 0x01, 0x02}, 0},
      {"257 columns", BytesOfLong(257), BytesOfLong(258), GridSizeError},
      {"257 columns, rows garbage", BytesOfLong(257), {0xDE, 0xAD, 0xBE, 0xEF}, GridSizeError},
      {"257 rows", BytesOfLong(258), BytesOfLong(257), GridSizeError},
      {"259 rows", BytesOfLong(258), BytesOfLong(259), GridSizeError},
      {"columns byte-swapped", {0x02, 0x01, 0x00, 0x00}, BytesOfLong(258), GridSizeError},
      {"rows byte-swapped", BytesOfLong(258), {0x02, 0x01, 0x00, 0x00}, GridSizeError},
      {"columns with high 16 bits set", {0x00, 0x01, 0x01, 0x02}, BytesOfLong(258), GridSizeError},
      {"rows with high 16 bits set", BytesOfLong(258), {0x80, 0x00, 0x01, 0x02}, GridSizeError},
      {"columns -258", BytesOfLong(static_cast<uint32_t>(-258)), BytesOfLong(258), GridSizeError},
      {"zero columns", BytesOfLong(0), BytesOfLong(258), GridSizeError},
  };
  for (const GridSizeCase& c : cases) {
    DemBytes header(DemHeaderSize, 0);
    PutBytes(header, DemColumnCountOffset, c.Columns);
    PutBytes(header, DemRowCountOffset, c.Rows);
    EXPECT_EQ(CheckGridSize(header.data()), c.Expected)
        << c.Name << ": columns " << Hex(c.Columns) << ", rows " << Hex(c.Rows);
  }
}

struct TextCase {
  const char* Name;
  DemBytes NameBytes;     // written at 0x020
  DemBytes CommentBytes;  // written at 0x040
  std::string ExpectedName;
  std::string ExpectedComment;
};

// A zero ends the text only from the second byte on. So 0 'A' 'B' 0 'Z' gives three characters,
// the zero and then AB, while 0 0 'X' gives a single zero. Expected texts with a zero inside need
// the s suffix, because a std::string made from a plain literal would end there.
TEST(TakeHeaderTextTest, TakesTheFirstByteThenUpToAZero) {
  using namespace std::string_literals;
  // These fill the name at 32 to 63 and the comment at 64 to 135 without a zero, so the name comes
  // out as 32 + 72 = 104 characters.
  const DemBytes fullName(32, 'N');
  const DemBytes fullComment(72, 'C');
  const TextCase cases[] = {
      {"plain texts", {'V', 'A', 'L', 'E', 0}, {'S', 'A', 'M', 0}, "VALE", "SAM"},
      {"first two bytes zero", {0, 0, 'X'}, {'C', 0}, "\0"s, "C"},
      {"first byte zero, then text", {0, 'A', 'B', 0, 'Z'}, {0, 0}, "\0AB"s, "\0"s},
      {"control bytes kept", {'A', 13, 10, 7, 'B', 0}, {'C', 0}, "A\r\n\aB", "C"},
      {"no zero until the comment", fullName, {'X', 'Y', 'Z', 0}, std::string(32, 'N') + "XYZ", "XYZ"},
      {"no zero up to the column count", fullName, fullComment, std::string(32, 'N') + std::string(72, 'C'),
       std::string(72, 'C')},
  };
  for (const TextCase& c : cases) {
    DemBytes header = BuildDemHeader(DemFields{}).Bytes;
    // The built header has texts of its own; clearing the range keeps their remains out of cases
    // with fewer bytes.
    std::fill(header.begin() + DemNameOffset, header.begin() + DemColumnCountOffset, 0);
    PutBytes(header, DemNameOffset, c.NameBytes);
    PutBytes(header, DemCommentOffset, c.CommentBytes);
    const std::string name = TakeHeaderText(header.data(), DemNameOffset);
    const std::string comment = TakeHeaderText(header.data(), DemCommentOffset);
    EXPECT_EQ(name, c.ExpectedName) << c.Name << ": got \"" << Printable(name) << "\"";
    EXPECT_EQ(comment, c.ExpectedComment) << c.Name << ": got \"" << Printable(comment) << "\"";
  }
}

// The limit is a position in the header, not a length per field: from 0, 32 and 64 up to the
// column count at 136 there are 136, 104 and 72 bytes.
TEST(TakeHeaderTextTest, TheLongestTextsStopAtTheColumnCount) {
  DemBytes header = BuildDemHeader(DemFields{}).Bytes;
  std::fill(header.begin(), header.begin() + DemColumnCountOffset, 'T');
  EXPECT_EQ(TakeHeaderText(header.data(), 0).size(), 136u);
  EXPECT_EQ(TakeHeaderText(header.data(), DemNameOffset).size(), 104u);
  EXPECT_EQ(TakeHeaderText(header.data(), DemCommentOffset).size(), 72u);
}

struct SpacingCase {
  const char* Name;
  DemBytes Field;
  DemBytes Expected;  // the field's bytes afterwards
  int RunTimeError;   // 0 or 207
};

constexpr uint8_t ThirtyBytes[4] = {0x41, 0xF0, 0x00, 0x00};

DemBytes FieldOf(float value) {
  DemBytes field;
  PutSingle(field, 0, value);
  return field;
}

// The limit applies to the magnitude and includes 200.0 itself: -200.0 stays, while -250.0 becomes
// +30.0 and loses its sign. Infinities count as too large. A NaN has no order against 200.0, so it
// is reported as InvalidOperationError and its bytes stay as they were.
TEST(SettleSpacingTest, ReplacesMagnitudesAbove200AndStopsOnNan) {
  const DemBytes thirty(std::begin(ThirtyBytes), std::end(ThirtyBytes));
  const float infinity = std::numeric_limits<float>::infinity();
  const DemBytes above = FieldOf(std::nextafter(200.0f, infinity));
  const SpacingCase cases[] = {
      {"30.0 kept", thirty, thirty, 0},
      {"200.0 kept", FieldOf(200.0f), FieldOf(200.0f), 0},
      {"-200.0 kept", FieldOf(-200.0f), FieldOf(-200.0f), 0},
      {"smallest above 200.0 replaced", above, thirty, 0},
      {"-250.0 replaced by +30.0", FieldOf(-250.0f), thirty, 0},
      {"1e30 replaced", FieldOf(1e30f), thirty, 0},
      {"0.0 kept", FieldOf(0.0f), FieldOf(0.0f), 0},
      {"-0.0 kept", FieldOf(-0.0f), FieldOf(-0.0f), 0},
      {"-5.0 kept", FieldOf(-5.0f), FieldOf(-5.0f), 0},
      {"subnormal kept", {0x00, 0x00, 0x00, 0x01}, {0x00, 0x00, 0x00, 0x01}, 0},
      {"+infinity replaced", FieldOf(infinity), thirty, 0},
      {"-infinity replaced", FieldOf(-infinity), thirty, 0},
      {"quiet NaN", {0x7F, 0xC0, 0x00, 0x00}, {0x7F, 0xC0, 0x00, 0x00}, InvalidOperationError},
      {"negative quiet NaN", {0xFF, 0xC0, 0x00, 0x00}, {0xFF, 0xC0, 0x00, 0x00}, InvalidOperationError},
      {"signalling NaN", {0x7F, 0xA0, 0x00, 0x00}, {0x7F, 0xA0, 0x00, 0x00}, InvalidOperationError},
      {"signalling NaN, lowest payload", {0x7F, 0x80, 0x00, 0x01}, {0x7F, 0x80, 0x00, 0x01}, InvalidOperationError},
  };
  for (FailPlace place : {PlaceSpacingX, PlaceSpacingY}) {
    const size_t offset = place == PlaceSpacingX ? DemSpacingXOffset : DemSpacingYOffset;
    for (const SpacingCase& c : cases) {
      DemBytes header = BuildDemHeader(DemFields{}).Bytes;
      // Taken before the case's bytes go in, so that putting the old four bytes back later must
      // give this header again.
      const DemBytes before = header;
      PutBytes(header, offset, c.Field);
      const StageOutcome outcome = SettleSpacing(header.data(), offset, place);
      const std::string what = std::string(c.Name) + " at offset " + std::to_string(offset) + ": bytes " + Hex(c.Field);
      // Code stays 0 even for a NaN, because that failure travels in RunTimeError and Place.
      EXPECT_EQ(outcome.Code, 0) << what;
      EXPECT_EQ(outcome.RunTimeError, c.RunTimeError) << what;
      if (c.RunTimeError != 0) {
        EXPECT_EQ(outcome.Place, place) << what;
      }
      EXPECT_EQ(Hex(header.data() + offset, 4), Hex(c.Expected)) << what;
      // Nothing but the field changes.
      PutBytes(header, offset,
               DemBytes(before.begin() + static_cast<std::ptrdiff_t>(offset),
                        before.begin() + static_cast<std::ptrdiff_t>(offset) + 4));
      EXPECT_TRUE(header == before) << what;
    }
  }
}

// 12.5 and -7.0 lie within the limit of 200.0, so settling changes nothing and DemHeader must
// equal the start of the file byte for byte.
TEST_F(DemHeaderTest, ReadsASoundHeader) {
  DemFields fields;
  fields.SpacingX = 12.5f;
  fields.SpacingY = -7.0f;
  const DemBytes file = BuildDemFile(fields, UniformGrid(3)).Bytes;
  Input(file);
  const StageOutcome outcome = ReadOpenedDemHeader();
  EXPECT_FALSE(Failed(outcome));
  EXPECT_EQ(DemName, "VALLEY");
  EXPECT_EQ(DemComment, "SAMPLE-GRID");
  EXPECT_EQ(Hex(DemHeader, DemHeaderSize), Hex(file.data(), DemHeaderSize));
  EXPECT_TRUE(FileIsOpen());
}

struct OffsetCase {
  const char* Name;
  uint32_t DataOffset;
  size_t RowsAt;
};

// A stored 0 means 2048. The other offsets are used as they stand, even 16, which points back into
// the header.
TEST_F(DemHeaderTest, PositionsTheFileAtTheRows) {
  const OffsetCase cases[] = {
      {"0 stands for 2048", 0, 2048},
      {"right after the header", 1024, 1024},
      {"inside the header", 16, 16},
      {"far on", 5000, 5000},
  };
  for (const OffsetCase& c : cases) {
    DemFields fields;
    fields.DataOffset = c.DataOffset;
    // The filler is 0x11 and the marks are EE DD, so a position one byte late reads DD first. For
    // offset 16 the marks overwrite header bytes 16 and 17, which lie before the name at 32.
    DemBytes file = BuildDemHeader(fields).Bytes;
    file.resize(6000, 0x11);
    file[c.RowsAt] = 0xEE;
    file[c.RowsAt + 1] = 0xDD;
    Input(file);
    const StageOutcome outcome = ReadOpenedDemHeader();
    ASSERT_FALSE(Failed(outcome)) << c.Name;
    uint8_t first = 0;
    uint8_t second = 0;
    EXPECT_EQ(ReadByte(first), 0) << c.Name;
    EXPECT_EQ(ReadByte(second), 0) << c.Name;
    EXPECT_EQ(first, 0xEE) << c.Name << ": data offset " << c.DataOffset;
    EXPECT_EQ(second, 0xDD) << c.Name << ": data offset " << c.DataOffset;
    // The next Input assigns input_ anew and may move its memory, so the handle lets go of the old
    // block first.
    CloseFile();
  }
}

// 0x01000000 is 16,777,216, far past the end of this input. Moving the position there succeeds;
// the failure comes when a byte is read.
TEST_F(DemHeaderTest, ADataOffsetPastTheEndShowsOnlyAtTheFirstRead) {
  DemFields fields;
  fields.DataOffset = 0x0100'0000;
  Input(BuildDemHeader(fields).Bytes);
  EXPECT_FALSE(Failed(ReadOpenedDemHeader()));
  EXPECT_EQ(DemName, "VALLEY");
  uint8_t byte = 0;
  EXPECT_EQ(ReadByte(byte), ShortReadError);
}

// 1023 is one byte less than a header. The short read is reported before anything is taken from
// the header, so DemName keeps its marker.
TEST_F(DemHeaderTest, AShortHeaderIsAShortRead) {
  for (size_t size : {size_t{0}, size_t{1000}, size_t{1023}}) {
    DemBytes file = BuildDemHeader(DemFields{}).Bytes;
    file.resize(size);
    Input(file);
    const StageOutcome outcome = ReadOpenedDemHeader();
    EXPECT_EQ(outcome.Code, 0) << size << " bytes";
    EXPECT_EQ(outcome.RunTimeError, ShortReadError) << size << " bytes";
    EXPECT_EQ(outcome.Place, PlaceHeaderRead) << size << " bytes";
    EXPECT_EQ(DemName, "untouched") << size << " bytes";
    CloseFile();
  }
}

// This failure arrives in Code with RunTimeError 0, the reverse of a short read, and it comes
// before the texts are taken.
TEST_F(DemHeaderTest, AWrongGridSizeStopsBeforeTheTexts) {
  DemFields fields;
  fields.ColumnCount = 257;
  Input(BuildDemFile(fields, UniformGrid(0)).Bytes);
  const StageOutcome outcome = ReadOpenedDemHeader();
  EXPECT_EQ(outcome.Code, GridSizeError);
  EXPECT_EQ(outcome.RunTimeError, 0);
  EXPECT_EQ(DemName, "untouched");
  // The report closes it.
  EXPECT_TRUE(FileIsOpen());
}

// The texts are taken before the spacings are settled, so both are present despite the failure. Y
// still holds 250.0, which would have become 30.0 had the read gone on.
TEST_F(DemHeaderTest, ANanInXStopsBeforeYIsLookedAt) {
  DemBytes file = BuildDemHeader(DemFields{}).Bytes;
  PutBytes(file, DemSpacingXOffset, {0x7F, 0xA0, 0x00, 0x00});
  PutSingle(file, DemSpacingYOffset, 250.0f);
  Input(file);
  const StageOutcome outcome = ReadOpenedDemHeader();
  EXPECT_EQ(outcome.RunTimeError, InvalidOperationError);
  EXPECT_EQ(outcome.Place, PlaceSpacingX);
  EXPECT_EQ(DemName, "VALLEY");
  EXPECT_EQ(DemComment, "SAMPLE-GRID");
  EXPECT_EQ(SwapSingle(DemHeader + DemSpacingYOffset), 250.0f);
}

// By the time the NaN in Y ends the read, X has already changed from -250.0 to 30.0 in DemHeader,
// and that change is not undone.
TEST_F(DemHeaderTest, ANanInYComesAfterXIsSettled) {
  DemBytes file = BuildDemHeader(DemFields{}).Bytes;
  PutSingle(file, DemSpacingXOffset, -250.0f);
  PutBytes(file, DemSpacingYOffset, {0x7F, 0xC0, 0x00, 0x00});
  Input(file);
  const StageOutcome outcome = ReadOpenedDemHeader();
  EXPECT_EQ(outcome.RunTimeError, InvalidOperationError);
  EXPECT_EQ(outcome.Place, PlaceSpacingY);
  EXPECT_EQ(Hex(DemHeader + DemSpacingXOffset, 4), "41 F0 00 00");
}

TEST_F(DemHeaderTest, BothSpacingsAreSettledInTheHeader) {
  DemFields fields;
  fields.SpacingX = std::numeric_limits<float>::infinity();
  fields.SpacingY = -200.0f;
  Input(BuildDemHeader(fields).Bytes);
  EXPECT_FALSE(Failed(ReadOpenedDemHeader()));
  EXPECT_EQ(SwapSingle(DemHeader + DemSpacingXOffset), 30.0f);
  EXPECT_EQ(SwapSingle(DemHeader + DemSpacingYOffset), -200.0f);
}

// ReadDemHeader on real files in a directory of its own.
class DemFileTest : public DemHeaderTest {
 protected:
  // mkdtemp writes the chosen name over the X characters, so pattern has to be a writable array
  // and not a pointer to a literal.
  void SetUp() override {
    DemHeaderTest::SetUp();
    char pattern[] = "/tmp/dem_header_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  // The base TearDown closes the file before it is deleted. rmdir takes empty directories only, so
  // the file goes first; where a test made no file, the remove fails without consequence.
  void TearDown() override {
    DemHeaderTest::TearDown();
    std::remove((directory_ + "/VALLEY.DEM").c_str());
    rmdir(directory_.c_str());
  }
  std::string directory_;
};

TEST_F(DemFileTest, OpensAndReadsTheNamedFile) {
  const DemBytes file = BuildDemFile(DemFields{}, UniformGrid(1)).Bytes;
  const std::string path = directory_ + "/VALLEY.DEM";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
  ASSERT_EQ(std::fclose(out), 0);
  InputName = path;
  EXPECT_FALSE(Failed(ReadDemHeader()));
  EXPECT_EQ(DemName, "VALLEY");
  EXPECT_TRUE(FileIsOpen());
}

TEST_F(DemFileTest, AMissingFileIsOpenInputError) {
  InputName = directory_ + "/NOFILE.DEM";
  const StageOutcome outcome = ReadDemHeader();
  EXPECT_EQ(outcome.Code, OpenInputError);
  EXPECT_FALSE(FileIsOpen());
  EXPECT_EQ(DemName, "untouched");
}

}  // namespace
