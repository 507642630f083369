// The DEM writer: header fields at their offsets, delta codes with escapes
// exactly where a wrapped difference needs one, the fewest token bytes of
// any split (against an exhaustive search of a model of the token table),
// refusals, and whole grids read back through the reader's DecodeRow.
#include "dem/dem_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dem/dem_header.h"
#include "dem/height_grid.h"
#include "platform/file.h"
#include "tests/support/bytes_text.h"
#include "tests/support/dem_builder.h"

namespace {

// A model of the token table, kept apart from the writer: count byte n of
// 1 to 127 is a literal of n + 1 bytes, n of -128 to 0 a run of 1 - n
// copies. Nothing when the tokens end inside a token.
std::optional<DemBytes> UnpackModel(const DemBytes& tokens) {
  DemBytes unpacked;
  size_t at = 0;
  while (at < tokens.size()) {
    const int count = tokens[at] < 128 ? tokens[at] : tokens[at] - 256;
    if (count >= 1) {
      const size_t literal = static_cast<size_t>(count) + 1;
      if (at + 1 + literal > tokens.size()) return std::nullopt;
      unpacked.insert(unpacked.end(), tokens.begin() + static_cast<std::ptrdiff_t>(at + 1),
                      tokens.begin() + static_cast<std::ptrdiff_t>(at + 1 + literal));
      at += 1 + literal;
    } else {
      if (at + 2 > tokens.size()) return std::nullopt;
      unpacked.insert(unpacked.end(), static_cast<size_t>(1 - count), tokens[at + 1]);
      at += 2;
    }
  }
  return unpacked;
}

// The smallest split of bytes into tokens: the fewest token bytes, and of
// those splits the fewest tokens.
struct Split {
  size_t Bytes = 0;
  size_t Tokens = 0;
  bool operator==(const Split&) const = default;
};

// Searched over every token that can begin at each position: every run of
// 1 to 129 equal bytes and every literal of 2 to 128 bytes. Remembering the
// best rest from each position keeps the search exhaustive and its time
// bounded.
Split SmallestSplitFrom(const DemBytes& bytes, size_t from, std::vector<std::optional<Split>>& known) {
  if (from == bytes.size()) return {};
  if (known[from]) return *known[from];
  std::optional<Split> best;
  const auto consider = [&best](Split rest, size_t tokenBytes) {
    const Split split = {rest.Bytes + tokenBytes, rest.Tokens + 1};
    if (!best || split.Bytes < best->Bytes || (split.Bytes == best->Bytes && split.Tokens < best->Tokens)) best = split;
  };
  for (size_t copies = 1; copies <= 129 && from + copies <= bytes.size(); ++copies) {
    if (bytes[from + copies - 1] != bytes[from]) break;
    consider(SmallestSplitFrom(bytes, from + copies, known), 2);
  }
  for (size_t carried = 2; carried <= 128 && from + carried <= bytes.size(); ++carried) {
    consider(SmallestSplitFrom(bytes, from + carried, known), 1 + carried);
  }
  known[from] = best;
  return *best;
}

Split SmallestSplit(const DemBytes& bytes) {
  std::vector<std::optional<Split>> known(bytes.size());
  return SmallestSplitFrom(bytes, 0, known);
}

// How many tokens there are, by the model's own walk over the count bytes.
size_t TokenCount(const DemBytes& tokens) {
  size_t count = 0;
  for (size_t at = 0; at < tokens.size(); ++count) at += tokens[at] >= 1 && tokens[at] <= 127 ? tokens[at] + 2u : 2u;
  return count;
}

Split SplitOf(const DemBytes& tokens) { return {tokens.size(), TokenCount(tokens)}; }

std::string Describe(const Split& split) {
  return std::to_string(split.Bytes) + " bytes in " + std::to_string(split.Tokens) + " tokens";
}

std::string Heights(const HeightRow& row) {
  std::string text;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i != 0) text += ' ';
    text += std::to_string(row[i]);
  }
  return text;
}

DemBytes Counting(size_t count, uint8_t first = 0) {
  DemBytes bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
  return bytes;
}

struct DeltaCase {
  const char* Name;
  HeightRow Heights;
  DemBytes Expected;
};

TEST(DemWriter, CodesDifferencesAndEscapes) {
  const DeltaCase cases[] = {
      {"no heights, no bytes", {}, {}},
      {"first height plain", {-2}, {0xFF, 0xFE}},
      {"first height -32768 plain, no escape", {-32768}, {0x80, 0x00}},
      {"equal heights differ by 0", {7, 7}, {0x00, 0x07, 0x00}},
      {"+127 is a difference", {10, 137}, {0x00, 0x0A, 0x7F}},
      {"-127 is a difference", {10, -117}, {0x00, 0x0A, 0x81}},
      {"+128 is an escape", {0, 128}, {0x00, 0x00, 0x80, 0x00, 0x80}},
      {"-128 is an escape: 0x80 is the escape byte", {0, -128}, {0x00, 0x00, 0x80, 0xFF, 0x80}},
      {"32767 then -32768 wraps to +1", {32767, -32768}, {0x7F, 0xFF, 0x01}},
      {"-32768 then 32767 wraps to -1", {-32768, 32767, 32767}, {0x80, 0x00, 0xFF, 0x00}},
      {"32700 then -32700 wraps to +136: an escape", {32700, -32700}, {0x7F, 0xBC, 0x80, 0x80, 0x44}},
      {"32767 then -32642 wraps to +127", {32767, -32642}, {0x7F, 0xFF, 0x7F}},
      {"0 then 32767 is an escape", {0, 32767, 0}, {0x00, 0x00, 0x80, 0x7F, 0xFF, 0x80, 0x00, 0x00}},
  };
  for (const DeltaCase& c : cases) {
    EXPECT_EQ(Hex(EncodeRowDeltas(c.Heights)), Hex(c.Expected)) << c.Name << ": heights " << Heights(c.Heights);
  }
}

struct PackCase {
  const char* Name;
  DemBytes Unpacked;
  DemBytes Expected;
};

// Inputs with a single smallest split, so the tokens themselves are fixed.
TEST(DemWriter, PacksIntoTheOnlySmallestSplit) {
  const DemBytes first128 = Counting(128);
  const PackCase cases[] = {
      {"nothing", {}, {}},
      {"one byte is a run of count 0", {0x2A}, {0x00, 0x2A}},
      {"two other bytes are a literal", {0xAA, 0xBB}, {0x01, 0xAA, 0xBB}},
      {"two equal bytes are a run", {0x55, 0x55}, {0xFF, 0x55}},
      {"129 equal bytes are one run", Repeat(0x55, 129), {0x80, 0x55}},
      {"a pair inside other bytes stays in the literal",
       {0x11, 0x22, 0x33, 0x33, 0x44},
       {0x04, 0x11, 0x22, 0x33, 0x33, 0x44}},
      {"four equal bytes inside others are a run",
       {0x11, 0x22, 0x33, 0x33, 0x33, 0x33, 0x44, 0x55},
       {0x01, 0x11, 0x22, 0xFD, 0x33, 0x01, 0x44, 0x55}},
      {"128 other bytes are one literal", first128, Join({{0x7F}, first128})},
      {"the escape byte and zero as data", {0x80, 0x00, 0x80}, {0x02, 0x80, 0x00, 0x80}},
  };
  for (const PackCase& c : cases) {
    EXPECT_EQ(Hex(PackTokens(c.Unpacked)), Hex(c.Expected)) << c.Name << ": unpacked " << Hex(c.Unpacked);
  }
}

// Inputs at the limits of the token lengths, where more than one split is
// smallest: the size is the search's, and the tokens give the bytes back.
TEST(DemWriter, PacksAtTheTokenLimitsIntoASmallestSplit) {
  const struct {
    const char* Name;
    DemBytes Unpacked;
    size_t Size;
  } cases[] = {
      {"130 equal bytes: two runs", Repeat(0x55, 130), 4},
      {"258 equal bytes: two runs", Repeat(0x00, 258), 4},
      {"259 equal bytes: three runs", Repeat(0x00, 259), 6},
      {"129 other bytes: a literal and a run, or two literals", Counting(129), 131},
      {"256 other bytes: two full literals", Counting(256), 258},
      {"257 other bytes", Counting(257), 260},
      {"a flat row: plain height, then 257 zeros", Join({{0x01, 0x2C}, Repeat(0x00, 257)}), 7},
      {"literal, 129 equal, literal", Join({Counting(5, 1), Repeat(0x99, 129), Counting(5, 1)}), 14},
  };
  for (const auto& c : cases) {
    const DemBytes tokens = PackTokens(c.Unpacked);
    EXPECT_EQ(tokens.size(), c.Size) << c.Name << ": tokens " << Hex(tokens);
    EXPECT_EQ(Describe(SplitOf(tokens)), Describe(SmallestSplit(c.Unpacked))) << c.Name;
    const std::optional<DemBytes> back = UnpackModel(tokens);
    ASSERT_TRUE(back.has_value()) << c.Name << ": tokens " << Hex(tokens);
    EXPECT_EQ(Hex(*back), Hex(c.Unpacked)) << c.Name;
  }
}

// Whether two bytes are equal is all a split depends on, so a small alphabet
// reaches every arrangement of runs and literals: every string up to a
// dozen bytes, each packed into a smallest split that gives it back.
TEST(DemWriter, PacksEveryShortStringIntoASmallestSplit) {
  const struct {
    DemBytes Alphabet;
    size_t LongestString;
  } sets[] = {{{0x00, 0x80}, 13}, {{0x00, 0x7F, 0x80}, 9}};
  for (const auto& set : sets) {
    for (size_t length = 0; length <= set.LongestString; ++length) {
      size_t strings = 1;
      for (size_t i = 0; i < length; ++i) strings *= set.Alphabet.size();
      for (size_t number = 0; number < strings; ++number) {
        DemBytes bytes(length);
        for (size_t i = 0, rest = number; i < length; ++i, rest /= set.Alphabet.size())
          bytes[i] = set.Alphabet[rest % set.Alphabet.size()];
        const DemBytes tokens = PackTokens(bytes);
        const std::optional<DemBytes> back = UnpackModel(tokens);
        ASSERT_TRUE(back.has_value() && *back == bytes) << Hex(bytes) << " packed to " << Hex(tokens);
        ASSERT_EQ(SplitOf(tokens), SmallestSplit(bytes))
            << Hex(bytes) << " packed to " << Hex(tokens) << ", not " << Describe(SmallestSplit(bytes));
      }
    }
  }
}

// Long strings with runs and literals of every length around the token
// limits, against the same search.
TEST(DemWriter, PacksLongMixedStringsIntoASmallestSplit) {
  std::mt19937 random(20261222);
  for (int number = 0; number < 300; ++number) {
    DemBytes bytes;
    const size_t length = 1 + random() % 900;
    while (bytes.size() < length) {
      const unsigned kind = random() % 4;
      const size_t stretch = 1 + random() % (kind == 0 ? 3 : 140);
      const auto value = static_cast<uint8_t>(random() % 3);
      for (size_t i = 0; i < stretch; ++i)
        bytes.push_back(kind < 2 ? value : static_cast<uint8_t>(random() % (kind == 2 ? 2 : 256)));
    }
    const DemBytes tokens = PackTokens(bytes);
    const std::optional<DemBytes> back = UnpackModel(tokens);
    ASSERT_TRUE(back.has_value() && *back == bytes) << "string " << number << ": " << Hex(bytes);
    ASSERT_EQ(Describe(SplitOf(tokens)), Describe(SmallestSplit(bytes))) << "string " << number << ": " << Hex(bytes);
  }
}

TEST(DemWriter, ARowRecordIsItsPackedLengthAndItsTokens) {
  HeightRow row(GridColumns, 300);
  row[100] = -5000;
  const DemBytes deltas = EncodeRowDeltas(row);
  ASSERT_EQ(deltas.size(), 259u + 2 * 2);  // two escapes: down to -5000 and back
  const DemBytes tokens = PackTokens(deltas);
  const DemBytes record = EncodeRow(row).Bytes;
  ASSERT_EQ(record.size(), 2 + tokens.size());
  EXPECT_EQ(record[0] << 8 | record[1], static_cast<int>(tokens.size()));
  EXPECT_EQ(Hex(DemBytes(record.begin() + 2, record.end())), Hex(tokens));
}

// Each field read back by the reader's helpers; every byte outside the
// fields is zero.
TEST(DemWriter, HeaderHoldsEveryFieldAndZerosElsewhere) {
  DemFields odd;
  odd.Name = std::string(31, 'N');
  odd.Comment = std::string(70, 'c') + "\xDB";
  odd.ColumnCount = -1;
  odd.RowCount = std::numeric_limits<int32_t>::min();
  odd.DataOffset = 0xFFFF'FFFFu;
  odd.SpacingX = -std::numeric_limits<float>::infinity();
  odd.SpacingY = std::numeric_limits<float>::denorm_min();
  odd.CameraPosition = {std::numeric_limits<int32_t>::max(), 0, -1};
  odd.CameraTarget = {1, 2, 3};
  odd.CameraBank = -360;
  odd.Lens = 0x0102'0304;
  odd.LightAzimuth = -45;
  odd.LightElevation = 90;
  DemFields empty;
  empty.Name = "";
  empty.Comment = "";
  const struct {
    const char* Name;
    DemFields Fields;
  } cases[] = {{"defaults", DemFields{}}, {"odd values", odd}, {"empty texts", empty}};
  for (const auto& c : cases) {
    const DemFields& f = c.Fields;
    const DemBytes header = BuildDemHeader(f).Bytes;
    ASSERT_EQ(header.size(), DemHeaderSize) << c.Name;
    const uint8_t* block = header.data();
    // The reader always takes a text's first byte, so an empty text reads
    // back as the one zero character.
    EXPECT_EQ(TakeHeaderText(block, DemNameOffset), f.Name.empty() ? std::string(1, '\0') : f.Name) << c.Name;
    EXPECT_EQ(TakeHeaderText(block, DemCommentOffset), f.Comment.empty() ? std::string(1, '\0') : f.Comment) << c.Name;
    EXPECT_EQ(SwapLong(block + DemColumnCountOffset), f.ColumnCount) << c.Name;
    EXPECT_EQ(SwapLong(block + DemRowCountOffset), f.RowCount) << c.Name;
    EXPECT_EQ(static_cast<uint32_t>(SwapLong(block + DemDataOffsetOffset)), f.DataOffset) << c.Name;
    EXPECT_EQ(std::bit_cast<uint32_t>(SwapSingle(block + DemSpacingXOffset)), std::bit_cast<uint32_t>(f.SpacingX))
        << c.Name;
    EXPECT_EQ(std::bit_cast<uint32_t>(SwapSingle(block + DemSpacingYOffset)), std::bit_cast<uint32_t>(f.SpacingY))
        << c.Name;
    for (size_t axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(SwapLong(block + DemCameraPositionOffset + 4 * axis), f.CameraPosition[axis]) << c.Name;
      EXPECT_EQ(SwapLong(block + DemCameraTargetOffset + 4 * axis), f.CameraTarget[axis]) << c.Name;
    }
    EXPECT_EQ(SwapLong(block + DemCameraBankOffset), f.CameraBank) << c.Name;
    EXPECT_EQ(SwapLong(block + DemLensOffset), f.Lens) << c.Name;
    EXPECT_EQ(SwapLong(block + DemLightAzimuthOffset), f.LightAzimuth) << c.Name;
    EXPECT_EQ(SwapLong(block + DemLightElevationOffset), f.LightElevation) << c.Name;

    std::vector<bool> field(DemHeaderSize, false);
    const auto mark = [&field](size_t offset, size_t length) {
      for (size_t i = 0; i < length; ++i) field[offset + i] = true;
    };
    mark(DemNameOffset, f.Name.size());
    mark(DemCommentOffset, f.Comment.size());
    for (size_t offset :
         {DemColumnCountOffset, DemRowCountOffset, DemDataOffsetOffset, DemSpacingXOffset, DemSpacingYOffset,
          DemCameraBankOffset, DemLensOffset, DemLightAzimuthOffset, DemLightElevationOffset})
      mark(offset, 4);
    mark(DemCameraPositionOffset, 12);
    mark(DemCameraTargetOffset, 12);
    for (size_t at = 0; at < DemHeaderSize; ++at) {
      if (!field[at]) {
        EXPECT_EQ(block[at], 0) << c.Name << ": byte " << at << " lies in no field";
      }
    }
  }
}

// The sample's header, byte for byte as the reader's offsets place it.
TEST(DemWriter, BuildsTheHeaderAndPlacesTheRows) {
  DemFields fields;
  fields.DataOffset = 1024;
  const HeightRows grid = UniformGrid(9);
  const DemBytes file = BuildDemFile(fields, grid).Bytes;
  const DemBytes rows = EncodeRows(grid);
  ASSERT_EQ(file.size(), 1024 + rows.size());
  EXPECT_EQ(Hex(file.data() + 0x20, 8), "56 41 4C 4C 45 59 00 00");
  EXPECT_EQ(Hex(file.data() + 0x40, 12), "53 41 4D 50 4C 45 2D 47 52 49 44 00");
  EXPECT_EQ(Hex(file.data() + 0x88, 16), "00 00 01 02 00 00 01 02 00 00 00 00 00 00 04 00");
  EXPECT_EQ(Hex(file.data() + 0xB0, 8), "41 F0 00 00 41 F0 00 00");
  EXPECT_EQ(Hex(file.data() + 0xC0, 28),
            "00 00 0F 1E FF FF F8 30 00 00 0B B8 00 00 0F 1E 00 00 0F 1E 00 00 00 00 00 00 00 00");
  EXPECT_EQ(Hex(file.data() + 0xE4, 4), "00 00 00 32");
  EXPECT_EQ(Hex(file.data() + 0x130, 8), "00 00 00 2D 00 00 00 1E");
  EXPECT_EQ(Hex(file.data() + 1024, rows.size()), Hex(rows));
  // A flat row of 9: the plain height 00 09 in a literal, then 257 zero
  // differences in two runs.
  ASSERT_EQ(rows.size(), 258u * 9);
  EXPECT_EQ(Hex(rows.data(), 5), "00 07 01 00 09");

  const DemBytes atDefault = BuildDemFile(DemFields{}, grid).Bytes;
  ASSERT_EQ(atDefault.size(), 2048 + rows.size());
  EXPECT_EQ(Hex(atDefault.data() + 1024, 1024), Hex(Repeat(0, 1024))) << "between the header and the rows";
  EXPECT_EQ(Hex(atDefault.data() + 2048, rows.size()), Hex(rows));
}

struct RefusalCase {
  const char* Name;
  DemFields Fields;
  HeightRows Rows;
  std::string Problem;
};

DemFields WithName(std::string name) {
  DemFields fields;
  fields.Name = std::move(name);
  return fields;
}

DemFields WithComment(std::string comment) {
  DemFields fields;
  fields.Comment = std::move(comment);
  return fields;
}

DemFields WithDataOffset(uint32_t offset) {
  DemFields fields;
  fields.DataOffset = offset;
  return fields;
}

TEST(DemWriter, RefusesWhatItCannotWriteAsGiven) {
  const HeightRows grid = UniformGrid(0);
  HeightRows shortRow = grid;
  shortRow[200].pop_back();
  HeightRows longRow = grid;
  longRow[0].push_back(0);
  const RefusalCase cases[] = {
      {"name of 32 characters", WithName(std::string(32, 'N')), grid, "the name has 32 characters; at most 31 fit"},
      {"comment of 72 characters", WithComment(std::string(72, 'C')), grid,
       "the comment has 72 characters; at most 71 fit"},
      {"zero byte in the name", WithName(std::string("AB\0CD", 5)), grid,
       "the name holds a zero byte, which would end it"},
      {"zero byte in the comment", WithComment(std::string(1, '\0')), grid,
       "the comment holds a zero byte, which would end it"},
      {"257 rows", DemFields{}, HeightRows(grid.begin(), grid.end() - 1),
       "the grid has 257 rows; a DEM file holds 258"},
      {"no rows", DemFields{}, {}, "the grid has 0 rows; a DEM file holds 258"},
      {"a row of 257 heights", DemFields{}, shortRow, "row 200 has 257 heights; a DEM row holds 258"},
      {"a row of 259 heights", DemFields{}, longRow, "row 0 has 259 heights; a DEM row holds 258"},
      {"data offset 1", WithDataOffset(1), grid, "the data offset 1 lies inside the 1024-byte header"},
      {"data offset 1023", WithDataOffset(1023), grid, "the data offset 1023 lies inside the 1024-byte header"},
      {"comment of 71 characters", WithComment(std::string(71, 'C')), grid, ""},
      {"data offset 1024", WithDataOffset(1024), grid, ""},
  };
  for (const RefusalCase& c : cases) {
    const MadeBytes file = BuildDemFile(c.Fields, c.Rows);
    EXPECT_EQ(file.Failure.Reason, c.Problem) << c.Name;
    EXPECT_EQ(file.Bytes.empty(), !c.Problem.empty()) << c.Name << ": " << file.Bytes.size() << " bytes";
  }
  EXPECT_EQ(BuildDemHeader(WithName(std::string(31, 'N'))).Failure.Reason, "");
  EXPECT_EQ(BuildDemHeader(WithName(std::string(32, 'N'))).Failure.Reason,
            "the name has 32 characters; at most 31 fit");
  EXPECT_EQ(BuildDemHeader(WithName(std::string(32, 'N'))).Bytes.size(), 0u) << "a header with a name that runs on";
  EXPECT_EQ(BuildDemHeader(WithDataOffset(16)).Bytes.size(), DemHeaderSize) << "a header alone may point anywhere";
  EXPECT_EQ(EncodeRow(HeightRow(257, 0)).Bytes.size(), 0u) << "a row that leaves a column to an earlier row";
  EXPECT_EQ(EncodeRow(HeightRow(259, 0)).Bytes.size(), 0u);
  EXPECT_EQ(EncodeRow(HeightRow(259, 0)).Failure.Reason, "the row has 259 heights; a DEM row holds 258");
}

// Random rows of every kind a terrain or a hostile caller gives: gentle and
// steep slopes, noise, the extremes next to each other, long flat runs with
// jumps at the edges of a difference byte.
using RowMaker = HeightRow (*)(std::mt19937&);

int16_t Wrapped(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)); }

HeightRow WalkRow(std::mt19937& random, int step) {
  HeightRow row(GridColumns);
  int height = static_cast<int>(random() % 65536) - 32768;
  for (int16_t& h : row) {
    height += static_cast<int>(random() % static_cast<unsigned>(2 * step + 1)) - step;
    h = Wrapped(height);
  }
  return row;
}

HeightRow SmoothRow(std::mt19937& random) { return WalkRow(random, 3); }

HeightRow SteepRow(std::mt19937& random) { return WalkRow(random, 140); }

HeightRow NoisyRow(std::mt19937& random) {
  HeightRow row(GridColumns);
  for (int16_t& h : row) h = Wrapped(static_cast<int>(random()));
  return row;
}

HeightRow ExtremeRow(std::mt19937& random) {
  constexpr int16_t extremes[] = {-32768, -32767, -32641, -32640, -1, 0, 1, 32639, 32640, 32766, 32767};
  HeightRow row(GridColumns);
  for (int16_t& h : row) h = extremes[random() % std::size(extremes)];
  return row;
}

HeightRow FlatRunsRow(std::mt19937& random) {
  constexpr int jumps[] = {0, 1, -1, 127, -127, 128, -128, 129, -129, 40000};
  HeightRow row(GridColumns);
  int height = static_cast<int>(random() % 65536) - 32768;
  size_t column = 0;
  while (column < row.size()) {
    const size_t plateau = 1 + random() % 300;
    for (size_t i = 0; i < plateau && column < row.size(); ++i) row[column++] = Wrapped(height);
    height += jumps[random() % std::size(jumps)];
  }
  return row;
}

HeightRow MixedRow(std::mt19937& random) {
  constexpr RowMaker makers[] = {SmoothRow, SteepRow, NoisyRow, ExtremeRow, FlatRunsRow};
  return makers[random() % std::size(makers)](random);
}

// The bytes a row needs when every wrapped difference of -127 to 127 is
// one byte and every other an escape of three.
size_t NeededDeltaBytes(const HeightRow& row) {
  size_t bytes = 2;
  for (size_t column = 1; column < row.size(); ++column) {
    int difference = (row[column] - row[column - 1]) & 0xFFFF;
    if (difference >= 32768) difference -= 65536;
    bytes += difference >= -127 && difference <= 127 ? 1 : 3;
  }
  return bytes;
}

// The banks allocated, the input a file in memory.
class DemWriterReadBack : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(AllocateHeightBanks()); }

  void TearDown() override {
    if (FileIsOpen()) CloseFile();
    ReleaseHeightBanks();
  }

  static HeightRow GridRowOf(int row) {
    HeightRow heights;
    for (int column = 0; column < GridColumns; ++column) heights.push_back(Height(row, column));
    return heights;
  }
};

// Written and read back, every grid gives its heights exactly, every record
// takes its own bytes, and no row leans on what an earlier one left in the
// RowBuffer: before each row the buffer is filled with other bytes.
TEST_F(DemWriterReadBack, EveryKindOfGridReadsBackExactly) {
  const struct {
    const char* Name;
    RowMaker Maker;
  } kinds[] = {{"smooth", SmoothRow},    {"steep", SteepRow},        {"noisy", NoisyRow},
               {"extremes", ExtremeRow}, {"flat runs", FlatRunsRow}, {"mixed", MixedRow}};
  std::mt19937 random(4242);
  for (const auto& kind : kinds) {
    for (int grid = 0; grid < 2; ++grid) {
      const std::string what = std::string(kind.Name) + " grid " + std::to_string(grid);
      HeightRows rows;
      for (int row = 0; row < GridRows; ++row) rows.push_back(kind.Maker(random));
      DemFields fields;
      fields.DataOffset = grid == 0 ? 0 : 1024 + static_cast<uint32_t>(random() % 5000);
      const MadeBytes made = BuildDemFile(fields, rows);
      ASSERT_FALSE(made.Bytes.empty()) << what << ": " << made.Failure.Reason;
      const DemBytes& file = made.Bytes;
      ASSERT_EQ(CheckGridSize(file.data()), 0) << what;

      OpenMemoryInput(file.data(), file.size());
      const uint32_t dataOffset = fields.DataOffset == 0 ? DefaultDataOffset : fields.DataOffset;
      ASSERT_EQ(static_cast<uint32_t>(SwapLong(file.data() + DemDataOffsetOffset)), fields.DataOffset) << what;
      ASSERT_EQ(SetFilePosition(dataOffset), 0) << what;
      for (int row = 0; row < GridRows; ++row) {
        const HeightRow& heights = rows[static_cast<size_t>(row)];
        for (uint8_t& stale : RowBuffer) stale = static_cast<uint8_t>(random());
        ASSERT_FALSE(Failed(DecodeRow(static_cast<uint16_t>(row)))) << what << ", row " << row;
        ASSERT_EQ(GridRowOf(row), heights) << what << ", row " << row << ": heights " << Heights(heights);
        ASSERT_EQ(EncodeRowDeltas(heights).size(), NeededDeltaBytes(heights)) << what << ", row " << row;
      }
      uint8_t after = 0;
      EXPECT_EQ(ReadByte(after), ShortReadError) << what << ": bytes after the last row";
      CloseFile();

      // A smallest split for a few rows of each grid; the search is slow.
      for (size_t row = 0; row < rows.size(); row += 37) {
        const DemBytes deltas = EncodeRowDeltas(rows[row]);
        const DemBytes record = EncodeRow(rows[row]).Bytes;
        EXPECT_EQ(Describe(SplitOf(DemBytes(record.begin() + 2, record.end()))), Describe(SmallestSplit(deltas)))
            << what << ", row " << row;
      }
    }
  }
}

}  // namespace
