#include "dem/height_grid.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "dem/dem_format.h"
#include "platform/file.h"

int16_t* HeightBank[BankCount] = {};
uint8_t RowBuffer[RowBufferSize] = {};

namespace {

int16_t* GridRow(int row) { return HeightBank[row / BankRows] + static_cast<ptrdiff_t>(row % BankRows) * GridColumns; }

int16_t BigEndianHeight(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
}

// Unpacks the tokens of row record row into RowBuffer from position 0.
StageOutcome UnpackRow(uint16_t row) {
  uint8_t high = 0;
  uint8_t low = 0;
  if (int number = ReadByte(high); number != 0) return RunTimeFailure(number, PlaceRowLength);
  if (int number = ReadByte(low); number != 0) return RunTimeFailure(number, PlaceRowLength);
  const size_t packedLength = static_cast<size_t>(high) << 8 | low;

  size_t consumed = 0;
  size_t write = 0;
  do {
    // Bounds first: every token takes two bytes at least, and none may read into the next record.
    if (packedLength - consumed < 2) return DamagedRow(row);
    uint8_t countByte = 0;
    if (int number = ReadByte(countByte); number != 0) return RunTimeFailure(number, PlaceCountByte);
    const int count = static_cast<int8_t>(countByte);

    if (count >= 1) {
      const size_t literal = static_cast<size_t>(count) + 1;
      // Bounds first: a literal passing the record or RowBuffer is refused before its bytes are read.
      if (literal + 1 > packedLength - consumed || literal > RowBufferSize - write) return DamagedRow(row);
      if (int number = ReadBlock(RowBuffer + write, literal); number != 0)
        return RunTimeFailure(number, PlaceLiteralBytes);
      consumed += literal + 1;
      write += literal;
    } else {
      const size_t copies = static_cast<size_t>(1 - count);
      // Bounds first: a run passing RowBuffer is refused before its value is read.
      if (copies > RowBufferSize - write) return DamagedRow(row);
      uint8_t value = 0;
      if (int number = ReadByte(value); number != 0) return RunTimeFailure(number, PlaceRunValue);
      std::memset(RowBuffer + write, value, copies);
      consumed += 2;
      write += copies;
    }
  } while (consumed != packedLength);
  return StageOk;
}

// Decodes RowBuffer by position alone: bytes this row did not unpack are
// those an earlier row left. After the plain first height, 257 codes of at
// most three bytes reach position 772 at the highest, so no read passes
// RowBuffer whatever its bytes.
static_assert(2 + size_t{3} * (GridColumns - 1) <= RowBufferSize);

void DecodeDeltas(int16_t* heights) {
  // The previous height stays in a register: a store to heights may alias
  // RowBuffer, so heights[column - 1] would be loaded again every column.
  auto height = static_cast<uint16_t>(BigEndianHeight(RowBuffer));
  heights[0] = static_cast<int16_t>(height);
  // Without an escape among positions 2 to 258, column j's code is the
  // difference at position j + 1: a plain running sum.
  if (std::memchr(RowBuffer + 2, EscapeByte, GridColumns - 1) == nullptr) {
    for (int column = 1; column < GridColumns; ++column) {
      height = static_cast<uint16_t>(height + static_cast<uint16_t>(static_cast<int8_t>(RowBuffer[column + 1])));
      heights[column] = static_cast<int16_t>(height);
    }
    return;
  }
  size_t read = 2;
  for (int column = 1; column < GridColumns; ++column) {
    assert(read + 3 <= RowBufferSize);
    const uint8_t code = RowBuffer[read];
    if (code == EscapeByte) {
      height = static_cast<uint16_t>(BigEndianHeight(RowBuffer + read + 1));
      read += 3;
    } else {
      // Wraps around in 16 bits: 32767 + 1 gives -32768.
      height = static_cast<uint16_t>(height + static_cast<uint16_t>(static_cast<int8_t>(code)));
      read += 1;
    }
    heights[column] = static_cast<int16_t>(height);
  }
}

}  // namespace

bool AllocateHeightBanks() {
  for (int16_t*& bank : HeightBank) {
    if (bank == nullptr) bank = static_cast<int16_t*>(std::malloc(HeightBankBytes));
    if (bank == nullptr) return false;
  }
  return true;
}

void ReleaseHeightBanks() {
  for (int bank = BankCount - 1; bank >= 0; --bank) {
    std::free(HeightBank[bank]);
    HeightBank[bank] = nullptr;
  }
}

StageOutcome DecodeRow(uint16_t row) {
  if (StageOutcome outcome = UnpackRow(row); Failed(outcome)) return outcome;
  DecodeDeltas(GridRow(row));
  return StageOk;
}
