#pragma once
// The import's memory under the process's limits: how much it may still
// take, GDAL's block cache sized to that, what one read through GDAL takes,
// checked before GDAL is handed it, and GDAL's own reports of a failed
// allocation, so that every shortage is told as "not enough memory" rather
// than in GDAL's words or as a signal from inside it.
#include <gdal.h>

#include <cstdint>

#include "companions/import/source_raster.h"
#include "platform/problem.h"

// From here on records GDAL's reports of a failed allocation, before GDAL
// allocates anything, and keeps its messages off the screen (every failure
// is worded by the import).
void RecordGdalErrors();

// Sets GDAL's block cache once its drivers are in, to a quarter of the room
// the process has left, at most BlockCacheBytes: the least of the address
// space left under RLIMIT_AS, the data left under RLIMIT_DATA (each against
// what the process holds) and the machine's physical memory.
void SizeGdalCache();

// True once GDAL has reported a failed allocation of a size the process
// could hold, or anything at all while memory was short: whatever the run
// came to may rest on a value GDAL could not make.
bool GdalRanOutOfMemory();

// "not enough memory", the failure a run that ran out comes to.
Problem NoMemory();

// NoMemory() when one read of the region onto columns x rows points by
// method cannot be allocated now, or needs more than the machine's memory;
// no problem otherwise. Reckoned as GDAL takes it: the chunk of source
// pixels with its mask that a resampling works on, a buffer of the points,
// two of the largest blocks and what the block cache may still grow by.
Problem ReadRoomProblem(const SourceRaster& source, const PixelRegion& region, int columns, int rows,
                        GDALRIOResampleAlg method);
