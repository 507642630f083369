#pragma once
// The import's memory under the process's limits: how much it may still
// take, GDAL's block cache sized to that, what one read through GDAL takes,
// checked before GDAL is handed it, and GDAL's own reports of a failed
// allocation, so that every shortage is told as "not enough memory" rather
// than in GDAL's words or as a signal from inside it.
#include <gdal.h>

#include <cstdint>

#include "import/source_raster.h"
#include "platform/problem.h"

// The bytes the process may still take: the least of the address space left
// under RLIMIT_AS, the data left under RLIMIT_DATA (each against what the
// process holds now) and the machine's physical memory.
uint64_t MemoryRoom();

// GDAL's block cache in that room: a quarter of it, at most BlockCacheBytes.
int64_t BlockCacheFor(uint64_t room);

// From here on records GDAL's reports of a failed allocation, before GDAL
// allocates anything, and keeps its messages off the screen (every failure
// is worded by the import).
void RecordGdalErrors();

// Sets GDAL's block cache from the room there is once its drivers are in.
void SizeGdalCache();

// True once GDAL has reported a failed allocation: whatever the run came to
// may rest on a value GDAL could not make.
bool GdalRanOutOfMemory();

// "not enough memory", the failure a run that ran out comes to.
Problem NoMemory();

// The memory one read of the region onto columns x rows points by method
// takes inside GDAL: the chunk of source pixels with its mask that a
// resampling works on, a buffer of the points, two of the largest blocks
// and what the block cache may still grow by.
uint64_t ReadBytes(const SourceRaster& source, const PixelRegion& region, int columns, int rows,
                   GDALRIOResampleAlg method);

// NoMemory() when that read cannot be allocated now, or is more than the
// machine's memory; no problem otherwise.
Problem ReadRoomProblem(const SourceRaster& source, const PixelRegion& region, int columns, int rows,
                        GDALRIOResampleAlg method);
