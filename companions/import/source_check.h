#pragma once
// What the import lets GDAL read. By default only local regular files,
// through GDAL's local raster drivers; a VRT only when every source it names,
// at any depth, is such a file too. A source that names the network, a
// connection string, the raw bytes of another file or a script is refused
// before GDAL reads a pixel, and the message names the option that lets it
// in. Whatever the trust, a named pipe, a device or a directory is never
// opened, and GDAL's memory stays bounded.
#include <gdal.h>

#include <cstdint>
#include <string>

#include "platform/problem.h"

inline constexpr const char* TrustSourceOption = "--trust-source";

// Why a file none of the local raster drivers opens is refused.
extern const std::string NotALocalFormat;

// GDAL's largest block cache (less where the process's limits leave less
// room), and the largest single block of a source (a block is decoded
// whole, cache or not): together with the import's own few MB they keep the
// peak memory under 600 MB.
// How deep VRTs may name VRTs; GDAL's own VRTs nest a few levels at most.
inline constexpr int DeepestVrtNesting = 16;

inline constexpr int64_t BlockCacheBytes = int64_t{64} << 20;
inline constexpr int64_t LargestBlockBytes = int64_t{256} << 20;

// GDAL's switches and drivers for the whole process, set once before the
// first open (the cache is SizeGdalCache's, companions/import/memory_room.h): for a
// source not trusted no Python, no /vsicurl/ and only the local raster
// drivers registered, so a source GDAL opens on its own (inside a VRT) gets
// no other driver either.
void PrepareGdal(bool trustSource);

// The local raster drivers, as the null-ended list GDALOpenEx takes.
const char* const* LocalRasterDrivers();

// The local file an archive handler's path reads (/vsizip/, /vsigzip/ or
// /vsitar/ over it), or "" for any other path.
std::string LocalArchive(const std::string& path);

// The problem with path as a source GDAL is to open untrusted, or "": it
// must be a local regular file, or /vsizip/, /vsigzip/ or /vsitar/ over
// one, with no pipe, device or socket among the files GDAL may open beside
// it; a VRT is read as XML and every source it names, at any depth, must
// pass the same check, and so must the blocks of each.
Problem UntrustedSourceProblem(const std::string& path);

// The problem with a trusted local source, or "": a pipe, a device or a
// socket among the files GDAL may open beside it.
Problem TrustedSourceProblem(const std::string& path);

// The problem with the blocks of an open source, or "": a block of the band,
// of its mask or of an overview GDAL may read in its place needing more than
// LargestBlockBytes. Every band when band is 0.
std::string BlockProblem(GDALDatasetH dataset, int band);
