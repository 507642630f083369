// The terrain mesh, one mesh row at a time through the two row buffers.
#include "scene/mesh.h"

#include "dem/dem_header.h"
#include "dem/height_grid.h"
#include "platform/file.h"
#include "scene/layout.h"
#include "platform/little_endian.h"

// The rows make up the vertex and face records of the file.
static_assert(VertexRowBytes * MeshSize == VertexListBytes);
static_assert(FaceRowBytes * CellRows == FaceListBytes);

uint8_t VertexRow[VertexRowBytes];
uint8_t FaceRow[FaceRowBytes];

namespace {

void PutFace(uint8_t* out, int a, int b, int c, uint16_t flags) {
  PutU16(out, static_cast<uint16_t>(a));
  PutU16(out + 2, static_cast<uint16_t>(b));
  PutU16(out + 4, static_cast<uint16_t>(c));
  PutU16(out + 6, flags);
}

}  // namespace

void FillVertexRow(int meshRow, float y, float xStep) {
  // Accumulated, one single rounding a step: column j is j additions from
  // 0.0, which for spacings such as 0.1 differs from j x xStep.
  float x = 0.0f;
  uint8_t* record = VertexRow;
  for (int j = 0; j < MeshSize; ++j) {
    PutF32(record, x);
    PutF32(record + 4, y);
    PutF32(record + 8, static_cast<float>(Height(2 * meshRow, 2 * j)));
    record += VertexRecordBytes;
    x = x + xStep;
  }
}

void FillFaceRow(int cellRow) {
  // Vertex indices are at most 129 x 128 + 128 = 16640, so they fit 16 bits.
  const int top = MeshSize * cellRow;
  const int bottom = top + MeshSize;
  uint8_t* record = FaceRow;
  for (int j = 0; j < CellRows; ++j) {
    // Both triangles hide the diagonal from (i, j) to (i + 1, j + 1).
    PutFace(record, top + j, bottom + j + 1, bottom + j, FirstTriangleFlags);
    PutFace(record + FaceRecordBytes, top + j + 1, bottom + j + 1, top + j, SecondTriangleFlags);
    record += 2 * FaceRecordBytes;
  }
}

VertexPass StartVertexRows(const uint8_t* header) {
  // Twice a spacing of at most 200 in magnitude is exact.
  return VertexPass{0, 0.0f, 2.0f * SwapSingle(header + DemSpacingXOffset),
                    2.0f * SwapSingle(header + DemSpacingYOffset)};
}

StageOutcome WriteVertexRow(VertexPass& pass) {
  FillVertexRow(pass.Row, pass.Y, pass.XStep);
  if (int number = WriteBlock(VertexRow, VertexRowBytes); number != 0) return RunTimeFailure(number, PlaceVertexRow);
  ++pass.Row;
  pass.Y = pass.Y + pass.YStep;
  return StageOk;
}

StageOutcome WriteFaceRow(int cellRow) {
  FillFaceRow(cellRow);
  return IoOutcome(WriteBlock(FaceRow, FaceRowBytes), PlaceFaceRow);
}
