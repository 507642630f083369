#pragma once
// The terrain mesh "Landscape": 129 x 129 vertices from every second grid
// row and column, two triangles a cell, written one mesh row at a time.
#include <cstddef>
#include <cstdint>

#include "platform/outcome.h"

inline constexpr int MeshSize = 129;
inline constexpr int CellRows = 128;
inline constexpr size_t VertexRecordBytes = 12;
inline constexpr size_t FaceRecordBytes = 8;
inline constexpr size_t VertexRowBytes = MeshSize * VertexRecordBytes;          // 1548
inline constexpr size_t FaceRowBytes = size_t{2} * CellRows * FaceRecordBytes;  // 2048
inline constexpr uint16_t FirstTriangleFlags = 0x04B3;
inline constexpr uint16_t SecondTriangleFlags = 0x04B5;

// The one buffer of each kind, reused for every row.
extern uint8_t VertexRow[VertexRowBytes];
extern uint8_t FaceRow[FaceRowBytes];

// Fills VertexRow for mesh row meshRow at the accumulated y, stepping x by
// xStep (2 x the X spacing) from 0.0 with a single rounding a step.
void FillVertexRow(int meshRow, float y, float xStep);

// Fills FaceRow with the two triangles of each cell of cellRow.
void FillFaceRow(int cellRow);

// Where the vertex rows stand: the next mesh row, its y (accumulated from
// 0.0 with a single rounding a row), and the steps of x and y.
struct VertexPass {
  int Row;
  float Y;
  float XStep;
  float YStep;
};

// The pass before row 0, with the steps from the settled spacings of the
// header in memory.
VertexPass StartVertexRows(const uint8_t* header);

// Fills and writes the pass's next vertex row in one block, then moves the
// pass on a row. The grid must be complete.
StageOutcome WriteVertexRow(VertexPass& pass);

// Fills and writes the face row of cellRow in one block.
StageOutcome WriteFaceRow(int cellRow);
