#pragma once
// The converter's reading of the DEM header: the 1024-byte block at the
// start of the file, kept in memory byte for byte for the run, its big-endian
// numbers converted at every use.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dem/dem_format.h"
#include "platform/outcome.h"

extern uint8_t DemHeader[DemHeaderSize];

// Name and comment texts taken from the header by the copy rule.
extern std::string DemName;
extern std::string DemComment;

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
