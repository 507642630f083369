#pragma once
// The steps of the run that join a stage's work to the console lines and
// counters around it. Each hands back the outcome of the first failure, with
// the console showing what it showed up to that point; the run sequence
// settles it.
#include "platform/file.h"
#include "platform/names.h"
#include "platform/outcome.h"

// What the run's name lookups have read of the file system: the input's
// lookup starts it, the output's takes what that read, so that no directory
// is read twice in a run.
extern DirectoryReads RunDirectoryReads;

// The DEM file the run opened, kept after it is closed so that the output
// never replaces it.
extern FileIdentity RunInputFile;

// Opens InputName (by the converter's name rules, with RunDirectoryReads
// started afresh), keeps it as RunInputFile, then ReadOpenedDemHeader.
StageOutcome ReadDemHeader();

// From the open input: "Reading DEM file : ", the header block, the name and
// comment lines, then the spacings.
StageOutcome ReadOpenedDemHeader();

// Decodes rows 0 to 257 with the row counter after each, then closes the
// input file.
StageOutcome ReadHeightGrid();

// The 129 vertex rows, each written in one block and followed by the vertex
// counter. Reads the grid and the spacings of the header in memory.
StageOutcome WriteVertexRows();

// The 128 face rows, each written in one block and followed by the face
// counter.
StageOutcome WriteFaceRows();
