// Writes the seed corpus of the DEM fuzzer into a directory: small sound
// files that reach every token kind, the escape and the wrap-around, and
// damaged ones that stop at each check of the header and the rows.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "dem/dem_format.h"
#include "dem/dem_writer.h"
#include "dem/height_grid.h"

namespace {

using DemBytes = std::vector<uint8_t>;

void Append(DemBytes& block, const DemBytes& more) { block.insert(block.end(), more.begin(), more.end()); }

// The damaged seeds need what the writer never makes: any packed length,
// tokens chosen by hand, fields overwritten after the header is built.
DemBytes RawRowRecord(uint16_t packedLength, const DemBytes& tokens) {
  DemBytes record = {static_cast<uint8_t>(packedLength >> 8), static_cast<uint8_t>(packedLength)};
  Append(record, tokens);
  return record;
}

DemBytes RowRecord(const DemBytes& tokens) { return RawRowRecord(static_cast<uint16_t>(tokens.size()), tokens); }

// 2 to 128 bytes after a count byte of one less.
DemBytes LiteralToken(const DemBytes& bytes) {
  DemBytes token = {static_cast<uint8_t>(bytes.size() - 1)};
  Append(token, bytes);
  return token;
}

// 1 to 129 copies: the count byte is 1 - copies as a signed byte.
DemBytes RunToken(uint8_t value, int copies) { return {static_cast<uint8_t>((1 - copies) & 0xFF), value}; }

HeightRows UniformGrid(int16_t height) {
  return HeightRows(static_cast<size_t>(GridRows), HeightRow(static_cast<size_t>(GridColumns), height));
}

struct Seed {
  std::string Name;
  DemBytes Bytes;
};

// Rows right after the header keep the seeds small.
DemFields CompactFields() {
  DemFields fields;
  fields.DataOffset = DemHeaderSize;
  return fields;
}

// The pattern on the first rows and on those at the edges of the banks; the
// other rows flat, so that a seed stays a few kilobytes.
bool PatternRow(int row) {
  return row < 2 || row == BankRows - 1 || row == BankRows || row == 2 * BankRows - 1 || row == 2 * BankRows ||
         row == GridRows - 1;
}

HeightRows GridOf(int16_t (*height)(int row, int column)) {
  HeightRows rows(static_cast<size_t>(GridRows), HeightRow(static_cast<size_t>(GridColumns)));
  for (int row = 0; row < GridRows; ++row)
    for (int column = 0; column < GridColumns; ++column)
      rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = height(row, PatternRow(row) ? column : 0);
  return rows;
}

// Small differences: literals and runs of difference bytes.
int16_t Slopes(int row, int column) { return static_cast<int16_t>((row * 7 + column * column / 16) % 300 - 150); }
// Jumps beyond a byte: an escape for every column.
int16_t Cliffs(int row, int column) { return static_cast<int16_t>((column % 2 == 0 ? 20000 : -20000) + row); }
// Differences that pass 32767 and wrap around.
int16_t Wrapping(int row, int column) { return static_cast<int16_t>(32700 + (row + column * 100) % 200); }

DemBytes Sound(const DemFields& fields, const HeightRows& rows) { return BuildDemFile(fields, rows).Bytes; }

DemBytes Cut(DemBytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// The compact flat file with the record of one row replaced.
DemBytes WithRow(int damagedRow, const DemBytes& record) {
  DemBytes file = BuildDemHeader(CompactFields()).Bytes;
  for (int row = 0; row < GridRows; ++row) {
    if (row == damagedRow) {
      Append(file, record);
    } else {
      Append(file, EncodeRow(HeightRow(static_cast<size_t>(GridColumns), 5)).Bytes);
    }
  }
  return file;
}

DemBytes WithLong(DemBytes bytes, size_t offset, int32_t value) {
  StoreLong(bytes.data() + offset, value);
  return bytes;
}

DemBytes WithSingle(DemBytes bytes, size_t offset, float value) {
  StoreSingle(bytes.data() + offset, value);
  return bytes;
}

std::vector<Seed> Seeds() {
  const DemBytes flat = Sound(CompactFields(), UniformGrid(0));
  const DemBytes slopes = Sound(CompactFields(), GridOf(Slopes));
  // Rows that unpack short, reading what earlier rows left in the buffer.
  const DemBytes shortRow = RowRecord(LiteralToken({0x01, 0x02, 0x03, 0x80, 0x7F}));
  // Every column an escape: 773 bytes, the most a sound row needs.
  DemBytes escapes = {0x00, 0x00};
  for (int column = 1; column < GridColumns; ++column) Append(escapes, {0x80, 0x7F, 0xFF});
  DemBytes overlong = escapes;
  Append(overlong, {0x01, 0x02});

  return {
      {"flat", flat},
      {"slopes", slopes},
      {"cliffs", Sound(CompactFields(), GridOf(Cliffs))},
      {"wrapping", Sound(CompactFields(), GridOf(Wrapping))},
      {"default-offset", Sound(DemFields{}, UniformGrid(-1))},
      {"short-rows", WithRow(0, shortRow)},
      {"all-escapes", WithRow(3, RowRecord(PackTokens(escapes)))},
      {"past-row-buffer", WithRow(3, RowRecord(PackTokens(overlong)))},
      {"packed-length-0", WithRow(1, RawRowRecord(0, {}))},
      {"packed-length-1", WithRow(1, RawRowRecord(1, RunToken(7, 3)))},
      {"token-passes-length", WithRow(2, RawRowRecord(3, LiteralToken({1, 2, 3})))},
      {"token-short-of-length", WithRow(2, RawRowRecord(5, RunToken(1, 129)))},
      {"empty", {}},
      {"header-cut", Cut(flat, 1000)},
      {"header-only", Cut(flat, DemHeaderSize)},
      {"row-cut", Cut(slopes, slopes.size() - 200)},
      {"columns-257", WithLong(flat, DemColumnCountOffset, 257)},
      {"rows-swapped-bytes", WithLong(flat, DemRowCountOffset, 0x02010000)},
      {"data-offset-past-end", WithLong(flat, DemDataOffsetOffset, 0x7FFFFFF0)},
      {"data-offset-in-header", WithLong(flat, DemDataOffsetOffset, 0x100)},
      {"spacing-nan", WithSingle(flat, DemSpacingYOffset, std::numeric_limits<float>::quiet_NaN())},
      {"spacing-infinite", WithSingle(flat, DemSpacingXOffset, -std::numeric_limits<float>::infinity())},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dem_seeds DIRECTORY\n");
    return 2;
  }
  for (const Seed& seed : Seeds()) {
    const std::string path = std::string(argv[1]) + "/" + seed.Name + ".dem";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      std::perror(path.c_str());
      return 1;
    }
    const size_t written = seed.Bytes.empty() ? 0 : std::fwrite(seed.Bytes.data(), 1, seed.Bytes.size(), file);
    if (std::fclose(file) != 0 || written != seed.Bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
