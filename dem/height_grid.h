#pragma once
// The height grid: 258 rows of 258 signed 16-bit heights in three banks of
// 86 rows, decoded from packed, delta-coded row records.
#include <cstddef>
#include <cstdint>

#include "platform/outcome.h"

inline constexpr int GridRows = 258;
inline constexpr int GridColumns = 258;
inline constexpr int BankCount = 3;
inline constexpr int BankRows = 86;
inline constexpr size_t HeightBankBytes = size_t{BankRows} * GridColumns * sizeof(int16_t);  // 44,376
inline constexpr size_t RowBufferSize = size_t{3} * GridColumns;                             // 774

// Allocated separately by run control, 0 first; released 2, 1, 0.
extern int16_t* HeightBank[BankCount];

// Every byte any earlier row unpacked stays here; zero at start.
extern uint8_t RowBuffer[RowBufferSize];

// Allocates the three banks in the order 0, 1, 2; false when memory runs out
// (the banks already had stay allocated).
bool AllocateHeightBanks();
// Releases bank 2, then 1, then 0. Harmless when they are not allocated.
void ReleaseHeightBanks();

inline int16_t Height(int row, int column) {
  return HeightBank[row / BankRows][(row % BankRows) * GridColumns + column];
}

// Reads row record row from the file position, unpacks it into RowBuffer and
// sets the 258 heights of that grid row. A damaged record (a token passing
// the packed length, or unpacking past RowBuffer) is DamagedRow(row).
StageOutcome DecodeRow(uint16_t row);
