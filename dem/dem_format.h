#pragma once
// The DEM file format, read by the converter and written by the programs
// that make DEM files: the 1024-byte big-endian header, its field offsets,
// the copy rule of its texts, and the escape of the packed rows' delta codes.
// Nothing here holds state.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t DemHeaderSize = 1024;

inline constexpr size_t DemNameOffset = 0x020;
inline constexpr size_t DemCommentOffset = 0x040;
inline constexpr size_t DemColumnCountOffset = 0x088;
inline constexpr size_t DemRowCountOffset = 0x08C;
inline constexpr size_t DemDataOffsetOffset = 0x094;
inline constexpr size_t DemSpacingXOffset = 0x0B0;
inline constexpr size_t DemSpacingYOffset = 0x0B4;
inline constexpr size_t DemCameraPositionOffset = 0x0C0;  // X, Y, Z
inline constexpr size_t DemCameraTargetOffset = 0x0CC;    // X, Y, Z
inline constexpr size_t DemCameraBankOffset = 0x0D8;
inline constexpr size_t DemLensOffset = 0x0E4;
inline constexpr size_t DemLightAzimuthOffset = 0x130;
inline constexpr size_t DemLightElevationOffset = 0x134;

inline constexpr int32_t DemGridSize = 258;
// Rows begin here when the header's data offset is 0.
inline constexpr uint32_t DefaultDataOffset = 2048;
// A spacing whose magnitude is above this is replaced by DefaultSpacing.
inline constexpr float SpacingLimit = 200.0f;
inline constexpr float DefaultSpacing = 30.0f;

// The delta code that stands for "a whole 16-bit height follows".
inline constexpr uint8_t EscapeByte = 0x80;

// Big-endian field bytes, b0 first, to a signed 32-bit integer and to a
// 32-bit float; StoreLong and StoreSingle write their big-endian bytes.
int32_t SwapLong(const uint8_t* bytes);
float SwapSingle(const uint8_t* bytes);
void StoreLong(uint8_t* bytes, int32_t value);
void StoreSingle(uint8_t* bytes, float value);

// The copy rule: the byte at start is always taken, then bytes up to the
// next zero byte.
std::string TakeHeaderText(const uint8_t* header, size_t start);
