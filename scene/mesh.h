#pragma once
// The terrain mesh "Landscape": 129 x 129 vertices from every second grid
// row and column, two triangles a cell, written one mesh row at a time.
#include <cstddef>
#include <cstdint>

inline constexpr int MeshSize = 129;
inline constexpr int CellRows = 128;
inline constexpr size_t VertexRecordBytes = 12;
inline constexpr size_t FaceRecordBytes = 8;
inline constexpr size_t VertexRowBytes = MeshSize * VertexRecordBytes;  // 1548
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

// The 129 vertex rows, each written in one block and followed by the vertex
// counter. Reads the grid and the spacings of the header in memory.
void WriteVertexRows();

// The 128 face rows, each written in one block and followed by the face
// counter.
void WriteFaceRows();
