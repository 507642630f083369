#pragma once
// The converter's 3DS writer (scene/; the companion tools read 3DS files
// through companions/scene_read/). The fixed parts of the 3DS scene file. Every chunk
// length is a constant, so the file is written front to back with no seek and
// is always OutputFileSize bytes long.
#include <cstddef>
#include <cstdint>

inline constexpr size_t OutputFileSize = 462033;

// Main chunk 4D4D, editor data 3D3D, object 4000 "Landscape", triangle mesh
// 4100 and vertex list 4110 headers, at offset 0.
inline constexpr uint8_t ScenePrologue[40] = {
    0x4D, 0x4D, 0xD1, 0x0C, 0x07, 0x00,                          // 0: main chunk, 462033
    0x3D, 0x3D, 0xCB, 0x0C, 0x07, 0x00,                          // 6: editor data, 462027
    0x00, 0x40, 0x32, 0x0C, 0x07, 0x00,                          // 12: named object, 461874
    0x4C, 0x61, 0x6E, 0x64, 0x73, 0x63, 0x61, 0x70, 0x65, 0x00,  // 18: "Landscape"
    0x00, 0x41, 0x22, 0x0C, 0x07, 0x00,                          // 28: triangle mesh, 461858
    0x10, 0x41, 0x14, 0x0C, 0x03, 0x00,                          // 34: vertex list, 199700
};
// 40: 16641 vertices.
inline constexpr uint8_t VertexCount[2] = {0x01, 0x41};
// 199734: face list 4120, 262152.
inline constexpr uint8_t FaceListHeader[6] = {0x20, 0x41, 0x08, 0x00, 0x04, 0x00};
// 199740: 32768 faces.
inline constexpr uint8_t FaceCount[2] = {0x00, 0x80};
// 461886: object 4000 "Camera01" and camera 4700 headers.
inline constexpr uint8_t CameraPrologue[21] = {
    0x00, 0x40, 0x43, 0x00, 0x00, 0x00,                    // 461886: named object, 67
    0x43, 0x61, 0x6D, 0x65, 0x72, 0x61, 0x30, 0x31, 0x00,  // 461892: "Camera01"
    0x00, 0x47, 0x34, 0x00, 0x00, 0x00,                    // 461901: camera, 52
};
// 461939: camera ranges 4720: near 0.0, far 1000.0.
inline constexpr uint8_t CameraRanges[14] = {
    0x20, 0x47, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7A, 0x44,
};
// 461953: object 4000 "Light01" and light 4600 headers.
inline constexpr uint8_t LightPrologue[20] = {
    0x00, 0x40, 0x50, 0x00, 0x00, 0x00,              // 461953: named object, 80
    0x4C, 0x69, 0x67, 0x68, 0x74, 0x30, 0x31, 0x00,  // 461959: "Light01"
    0x00, 0x46, 0x42, 0x00, 0x00, 0x00,              // 461967: light, 66
};
// 461985: colour 0010 (three floats 180/255), outer range 465A 100.0,
// inner range 4659 10.0, multiplier 465B 1.0.
inline constexpr uint8_t LightSettings[48] = {
    0x10, 0x00, 0x12, 0x00, 0x00, 0x00, 0xB5, 0xB4, 0x34, 0x3F,
    0xB5, 0xB4, 0x34, 0x3F, 0xB5, 0xB4, 0x34, 0x3F,              // 461985: colour
    0x5A, 0x46, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x42,  // 462003: outer range
    0x59, 0x46, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x41,  // 462013: inner range
    0x5B, 0x46, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,  // 462023: multiplier
};

// The parts that depend on the input, between the fixed blocks.
inline constexpr size_t VertexListBytes = size_t{16641} * 12;  // 129 x 129 vertices of three singles
inline constexpr size_t FaceListBytes = size_t{32768} * 8;     // four 16-bit values a face
inline constexpr size_t CameraRecordBytes = 32;                // eight singles
inline constexpr size_t LightPositionBytes = 12;               // three singles

// The file is the fixed blocks and the records in this order, front to back.
static_assert(sizeof ScenePrologue + sizeof VertexCount + VertexListBytes + sizeof FaceListHeader + sizeof FaceCount +
                  FaceListBytes + sizeof CameraPrologue + CameraRecordBytes + sizeof CameraRanges +
                  sizeof LightPrologue + LightPositionBytes + sizeof LightSettings ==
              OutputFileSize);
