/*
 * Builds DEM bytes piece by piece: tokens make up a row's data, a record puts the packed length in
 * front of them, and a file is a header with records placed at its data offset. The header and the
 * coding of whole rows come from the DEM writer, while tokens and raw records are made here so
 * that a test can also produce rows the writer would not. Requests that break a builder's limits
 * end the test program through Require.
 */
#include "tests/support/dem_builder.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "dem/dem_header.h"
#include "dem/height_grid.h"

namespace {

// A builder asked for something no DEM file can hold is a fault of the test
// that asked: stop loudly rather than build a different file.
void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "dem_builder: %s\n", what);
  std::abort();
}

// 1 - 129 is -128, the lowest value a signed count byte can hold.
inline constexpr size_t LongestRun = 129;
inline constexpr size_t LongestLiteral = 128;

}  // namespace

void Append(DemBytes& block, const DemBytes& more) { block.insert(block.end(), more.begin(), more.end()); }

DemBytes Repeat(uint8_t value, size_t count) { return DemBytes(count, value); }

DemBytes Join(std::initializer_list<DemBytes> parts) {
  DemBytes joined;
  for (const DemBytes& part : parts) Append(joined, part);
  return joined;
}

void PutBytes(DemBytes& block, size_t offset, const DemBytes& bytes) {
  // Grows the block but never shrinks it: bytes past the end of the write stay as they were.
  if (block.size() < offset + bytes.size()) block.resize(offset + bytes.size(), 0);
  for (size_t i = 0; i < bytes.size(); ++i) block[offset + i] = bytes[i];
}

void PutSingle(DemBytes& block, size_t offset, float value) {
  const auto word = std::bit_cast<uint32_t>(value);
  // Most significant byte first: 1.0f is 0x3F800000 and is stored as 3F 80 00 00.
  PutBytes(block, offset,
           {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(word)});
}

DemBytes LiteralToken(const DemBytes& bytes) {
  Require(bytes.size() >= 2 && bytes.size() <= LongestLiteral, "a literal carries 2 to 128 bytes");
  DemBytes token;
  token.reserve(bytes.size() + 1);
  // The count byte is the length less one, 1 for two bytes up to 0x7F for 128. A single byte would
  // give 0, which RunToken uses for one copy, hence the lower limit of 2.
  token.push_back(static_cast<uint8_t>(bytes.size() - 1));
  Append(token, bytes);
  return token;
}

DemBytes RunToken(uint8_t value, int copies) {
  Require(copies >= 1 && copies <= static_cast<int>(LongestRun), "a run gives 1 to 129 copies");
  // The count byte is 1 - copies as a signed byte: 0 for one copy, 0x80 for 129.
  return {static_cast<uint8_t>((1 - copies) & 0xFF), value};
}

DemBytes RawRowRecord(uint16_t packedLength, const DemBytes& tokens) {
  DemBytes record;
  record.reserve(tokens.size() + 2);
  record.push_back(static_cast<uint8_t>(packedLength >> 8));
  record.push_back(static_cast<uint8_t>(packedLength));
  Append(record, tokens);
  return record;
}

DemBytes RowRecord(const DemBytes& tokens) {
  // Tested before the cast below, which would otherwise cut a longer length down to its low 16
  // bits.
  Require(tokens.size() <= 0xFFFF, "a row's tokens fit a 16-bit packed length");
  return RawRowRecord(static_cast<uint16_t>(tokens.size()), tokens);
}

DemBytes EncodeRows(const HeightRows& rows) {
  DemBytes records;
  for (const HeightRow& row : rows) {
    const DemBytes record = EncodeRow(row).Bytes;
    // EncodeRow reports a row it cannot code through empty bytes; appending those would silently
    // drop the row.
    Require(!record.empty(), "the writer codes rows of 258 heights");
    Append(records, record);
  }
  return records;
}

HeightRows UniformGrid(int16_t height) {
  return HeightRows(static_cast<size_t>(GridRows), HeightRow(static_cast<size_t>(GridColumns), height));
}

DemBytes BuildDemFileWithRows(const DemFields& fields, const DemBytes& rowRecords) {
  MadeBytes header = BuildDemHeader(fields);
  Require(!header.Bytes.empty(), header.Failure.Reason.c_str());
  DemBytes file = std::move(header.Bytes);
  // With rows at an offset below the header's size, PutBytes overwrites header bytes from there on
  // and leaves any header bytes beyond the records in place.
  const size_t dataOffset = fields.DataOffset == 0 ? DefaultDataOffset : fields.DataOffset;
  if (file.size() < dataOffset) file.resize(dataOffset, 0);
  PutBytes(file, dataOffset, rowRecords);
  return file;
}
