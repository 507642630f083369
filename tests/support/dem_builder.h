#pragma once
// Builds DEM files for tests and samples: a sound 1024-byte header from named
// fields, rows packed from heights (differences, escapes, runs, literals),
// and raw bytes for the damaged and odd cases.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using DemBytes = std::vector<uint8_t>;
using HeightRow = std::vector<int16_t>;
// Rows of heights, row 0 first; a whole grid has 258 rows of 258.
using HeightRows = std::vector<HeightRow>;

// The header fields the program reads. The defaults are those of a sound
// 258 x 258 file, as in the sample VALLEY.DEM.
struct DemFields {
  std::string Name = "VALLEY";          // 0x020, at most 32 bytes written
  std::string Comment = "SAMPLE-GRID";  // 0x040, at most 72 bytes written
  int32_t ColumnCount = 258;
  int32_t RowCount = 258;
  uint32_t DataOffset = 0;  // 0 stands for 2048
  float SpacingX = 30.0f;
  float SpacingY = 30.0f;
  std::array<int32_t, 3> CameraPosition = {3870, -2000, 3000};
  std::array<int32_t, 3> CameraTarget = {3870, 3870, 0};
  int32_t CameraBank = 0;
  int32_t Lens = 50;
  int32_t LightAzimuth = 45;
  int32_t LightElevation = 30;
};

// Raw big-endian writes into a byte block, for fields and odd cases; the
// block grows with zero bytes when the write passes its end.
void PutBytes(DemBytes& block, size_t offset, const DemBytes& bytes);
void PutLong(DemBytes& block, size_t offset, int32_t value);
void PutUnsigned(DemBytes& block, size_t offset, uint32_t value);
void PutSingle(DemBytes& block, size_t offset, float value);
// A text's bytes, then a zero byte when the field has room for it.
void PutText(DemBytes& block, size_t offset, const std::string& text, size_t fieldSize);

// The 1024-byte header of the fields: zero bytes wherever no field is.
DemBytes BuildDemHeader(const DemFields& fields);

// The unpacked bytes of one row: the first height plain, then per column a
// difference of -127 to 127 as one byte, or else the escape 0x80 and the
// height in 16 bits. A difference of -128 cannot be one byte: 0x80 is the
// escape.
DemBytes EncodeRowDeltas(const HeightRow& heights);

// Packs unpacked bytes into tokens: 2 to 129 equal bytes as a run, single
// bytes as a run of count 0, 2 to 128 other bytes as a literal.
DemBytes PackTokens(const DemBytes& unpacked);

// Single tokens, for hand-made rows. A literal carries 2 to 128 bytes, a run
// gives 1 to 129 copies.
DemBytes LiteralToken(const DemBytes& bytes);
DemBytes RunToken(uint8_t value, int copies);

// The row record: the big-endian packed length of the tokens, then the
// tokens. RawRowRecord takes any packed length, for damaged rows.
DemBytes RowRecord(const DemBytes& tokens);
DemBytes RawRowRecord(uint16_t packedLength, const DemBytes& tokens);

// RowRecord(PackTokens(EncodeRowDeltas(heights))).
DemBytes EncodeRow(const HeightRow& heights);

// The row records of every row, one after the other.
DemBytes EncodeRows(const HeightRows& rows);

// Every height of the grid the same.
HeightRows UniformGrid(int16_t height);

// The whole file: the header, zero bytes up to the data offset (2048 for 0),
// then the row records from there. A data offset inside the header puts the
// rows over the header's bytes from that offset on, as a reader finds them.
DemBytes BuildDemFile(const DemFields& fields, const HeightRows& rows);

// The same with row records given as bytes, for odd and damaged rows.
DemBytes BuildDemFileWithRows(const DemFields& fields, const DemBytes& rowRecords);

// Appends more to block.
void Append(DemBytes& block, const DemBytes& more);
