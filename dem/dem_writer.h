#pragma once
// The DEM writer, for the programs that make DEM files (tervolk-import, the
// sample maker, the tests); the converter only reads them. A 1024-byte header
// from named fields, then 258 row records of 258 heights, each row
// delta-coded and packed into the fewest token bytes. Everything it writes
// decodes back to exactly the heights it was given, whatever an earlier row
// left in the reader's RowBuffer.
//
// What it cannot write as given it refuses instead of changing: the
// builders then return no bytes at all and the problem, in a sentence a tool
// can show its user.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dem/dem_format.h"
#include "platform/problem.h"

// The header fields the converter reads. The defaults are those of a sound
// 258 x 258 file, as in the sample VALLEY.DEM.
struct DemFields {
  std::string Name = "VALLEY";          // 0x020: at most 31 bytes, no zero byte
  std::string Comment = "SAMPLE-GRID";  // 0x040: at most 71 bytes, no zero byte
  // Written as given: the converter accepts only 258, so other values make
  // a file it refuses (the rows are 258 x 258 whatever these say).
  int32_t ColumnCount = 258;
  int32_t RowCount = 258;
  uint32_t DataOffset = 0;  // 0 stands for 2048; zero bytes fill the file up to it
  // Written as given, NaN and infinities too; the converter replaces a
  // magnitude above 200.0 by 30.0 and stops on a NaN.
  float SpacingX = 30.0f;
  float SpacingY = 30.0f;
  std::array<int32_t, 3> CameraPosition = {3870, -2000, 3000};  // X, Y, Z
  std::array<int32_t, 3> CameraTarget = {3870, 3870, 0};        // X, Y, Z
  int32_t CameraBank = 0;
  int32_t Lens = 50;
  int32_t LightAzimuth = 45;    // degrees
  int32_t LightElevation = 30;  // degrees
};

// The longest name and comment: a field ends where the next one begins, and
// each text keeps a byte of its field for its terminating zero.
inline constexpr size_t DemLongestName = DemCommentOffset - DemNameOffset - 1;            // 31
inline constexpr size_t DemLongestComment = DemColumnCountOffset - DemCommentOffset - 1;  // 71

using HeightRow = std::vector<int16_t>;
// Rows of heights, row 0 first; a DEM file holds 258 rows of 258.
using HeightRows = std::vector<HeightRow>;

// The 1024-byte header: the fields at their offsets, big-endian, zero bytes
// everywhere else. Refused when a text would not end with its own zero byte
// inside its field, so that the reader takes back exactly the text: a longer
// name would run on into the comment.
MadeBytes BuildDemHeader(const DemFields& fields);

// The unpacked bytes of a row: its first height plain (two bytes), then a
// code per later height: one byte when the difference from the height
// before, wrapped to 16 bits as the reader adds it (32767 to -32768 is +1),
// lies from -127 to 127; otherwise the escape 0x80 and the height in two
// bytes. A row of 258 heights comes to 259 to 773 bytes.
// Rows of other lengths are coded the same way (for tests of single codes);
// an empty row gives no bytes.
[[nodiscard]] std::vector<uint8_t> EncodeRowDeltas(const HeightRow& heights);

// Tokens that unpack to exactly these bytes, in the fewest token bytes of
// all the ways to split them into runs (1 to 129 copies of a byte, 2 token
// bytes) and literals (2 to 128 bytes, one more token byte than they carry);
// of those splits, one with the fewest tokens, the fewest steps to unpack.
[[nodiscard]] std::vector<uint8_t> PackTokens(const std::vector<uint8_t>& unpacked);

// The row record of 258 heights: the big-endian packed length, then the
// tokens of its delta bytes. Refused for a row of another length, since a
// shorter row would leave columns to whatever an earlier row unpacked.
MadeBytes EncodeRow(const HeightRow& heights);

// The whole file: the header, zero bytes up to the data offset, then the
// 258 row records. Refused when the header is, when the rows are not 258 of
// 258 heights, or when a data offset from 1 to 1023 would put the rows over
// the header.
MadeBytes BuildDemFile(const DemFields& fields, const HeightRows& rows);
