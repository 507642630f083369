#pragma once
// The converter's DEM input (dem/), beside the DEM writer of the programs
// that make DEM files. The DEM header: the 1024-byte block at the start of
// the file, kept in memory byte for byte, its big-endian numbers converted at
// every use.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/outcome.h"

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

extern uint8_t DemHeader[DemHeaderSize];

// Name and comment texts taken from the header by the copy rule.
extern std::string DemName;
extern std::string DemComment;

// Big-endian field bytes, b0 first, to a signed 32-bit integer and to a
// 32-bit float; StoreLong and StoreSingle write their big-endian bytes.
int32_t SwapLong(const uint8_t* bytes);
float SwapSingle(const uint8_t* bytes);
void StoreLong(uint8_t* bytes, int32_t value);
void StoreSingle(uint8_t* bytes, float value);

// The copy rule: the byte at start is always taken, then bytes up to the
// next zero byte.
std::string TakeHeaderText(const uint8_t* header, size_t start);

// Column count, then row count, each compared whole with 258: 0 or
// GridSizeError.
ErrorCode CheckGridSize(const uint8_t* header);

// The range rule for the spacing at offset: a magnitude above 200.0 becomes
// +30.0 in the header's bytes. A NaN is InvalidOperationError at place.
StageOutcome SettleSpacing(uint8_t* header, size_t offset, FailPlace place);

// Reading the header falls into three steps, with the console lines of the
// run between them: the open, the header block, the spacings.

// Opens the DEM file at path: InputError(OpenInputError) on any failure.
StageOutcome OpenDemFile(const std::string& path);

// From the open file: the 1024 bytes into DemHeader, the grid size
// (GridSizeError, the file left open for the report to close), the seek to
// the rows, and the name and comment texts.
StageOutcome ReadHeaderBlock();

// The range rule for the X spacing, then the Y spacing; a NaN in X stops
// before Y is looked at.
StageOutcome SettleSpacings();
