#pragma once
// The two file formats as the tests know them, stated once and on their own:
// the DEM file's header fields and row records, and the byte regions of the
// 3DS scene. The tests compare the program against these figures, so none of
// them is taken from the program's own headers.
#include <cstddef>
#include <cstdint>
#include <iterator>

// The DEM file: a 1024-byte big-endian header, then from the data offset
// (0 stands for 2048) one record per row: a 16-bit packed length, then tokens.
inline constexpr size_t DemHeaderBytes = 1024;
inline constexpr uint32_t DefaultRowsOffset = 2048;
inline constexpr int GridSide = 258;
// Unpacked bytes of a row: the first height in 16 bits, then per column one
// delta byte or an escape and 16 bits; 3 x 258 bounds them all.
inline constexpr size_t UnpackedRowLimit = 3 * GridSide;

// Header fields.
inline constexpr size_t NameField = 0x020;
inline constexpr size_t CommentField = 0x040;
inline constexpr size_t ColumnCountField = 0x088;
inline constexpr size_t RowCountField = 0x08C;
inline constexpr size_t DataOffsetField = 0x094;
inline constexpr size_t SpacingXField = 0x0B0;
inline constexpr size_t SpacingYField = 0x0B4;
inline constexpr size_t CameraPositionField = 0x0C0;  // X, Y, Z
inline constexpr size_t CameraTargetField = 0x0CC;    // X, Y, Z
inline constexpr size_t CameraBankField = 0x0D8;
inline constexpr size_t LensField = 0x0E4;
inline constexpr size_t LightField = 0x130;  // azimuth, elevation
// The program reads no header byte at or past this one.
inline constexpr size_t ReadHeaderEnd = 0x138;

// The 3DS scene: a mesh of every second grid point, two triangles a cell.
inline constexpr int MeshSide = 129;
inline constexpr int MeshVertexCount = MeshSide * MeshSide;                // 16641
inline constexpr int MeshFaceCount = 2 * (MeshSide - 1) * (MeshSide - 1);  // 32768
inline constexpr size_t VertexRecordSize = 12;
inline constexpr size_t FaceRecordSize = 8;
inline constexpr size_t VertexRowSize = MeshSide * VertexRecordSize;        // 1548
inline constexpr size_t FaceRowSize = 2 * (MeshSide - 1) * FaceRecordSize;  // 2048

struct SceneRegion {
  const char* Name;
  size_t Begin;
  size_t End;
};

// The regions of the file in order. The vertex records, the camera record and
// the light position depend on the input; every other byte is the same for
// every input.
inline constexpr SceneRegion SceneStart{"scene prologue and vertex count", 0, 42};
inline constexpr SceneRegion VertexRecords{"vertex records", 42, 199734};
inline constexpr SceneRegion FaceListStart{"face list header and count", 199734, 199742};
inline constexpr SceneRegion FaceRecords{"face records", 199742, 461886};
inline constexpr SceneRegion CameraPrologueBytes{"camera prologue", 461886, 461907};
inline constexpr SceneRegion CameraRecordBytes{"camera record", 461907, 461939};
inline constexpr SceneRegion CameraRangeBytes{"camera ranges", 461939, 461953};
inline constexpr SceneRegion LightPrologueBytes{"light prologue", 461953, 461973};
inline constexpr SceneRegion LightPositionBytes{"light position", 461973, 461985};
inline constexpr SceneRegion LightSettingBytes{"light settings", 461985, 462033};

inline constexpr SceneRegion SceneRegions[] = {
    SceneStart,        VertexRecords,    FaceListStart,      FaceRecords,        CameraPrologueBytes,
    CameraRecordBytes, CameraRangeBytes, LightPrologueBytes, LightPositionBytes, LightSettingBytes,
};

inline constexpr size_t SceneFileSize = LightSettingBytes.End;  // 462033
// A lens of 0 stops the file after the camera prologue.
inline constexpr size_t SceneSizeBeforeCamera = CameraPrologueBytes.End;  // 461907

static_assert(VertexRecords.End - VertexRecords.Begin == MeshVertexCount * VertexRecordSize);
static_assert(FaceRecords.End - FaceRecords.Begin == MeshFaceCount * FaceRecordSize);
static_assert(SceneFileSize == 462033);
static_assert([] {
  for (size_t i = 1; i < std::size(SceneRegions); ++i)
    if (SceneRegions[i].Begin != SceneRegions[i - 1].End) return false;
  return SceneRegions[0].Begin == 0;
}());
