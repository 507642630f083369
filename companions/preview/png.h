#pragma once
// The picture as PNG: 8-bit RGB through libspng, handed to libspng a row at a
// time and written out as it is compressed, so that no copy of the whole
// picture is made on the way to the file.
//
// By default for speed: zlib's fastest level and no row filter, which keeps a
// terrain picture to about a fifth of its raw size for less than the
// drawing costs. Small: zlib level 9 with libspng's choice of filter for each
// row, for pictures that are kept.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/problem.h"
#include "companions/preview/raster.h"

enum class PngPacking { Fast, Small };

// The PNG bytes in memory, or libspng's reason when it cannot encode; short
// of memory, std::bad_alloc (in WritePngFile once the file is abandoned).
MadeBytes EncodePng(const Picture& picture, PngPacking packing);

// The PNG as path's new content, all or nothing (platform/plain_file.h's
// AtomicFile). The problem names path: it cannot be written, or libspng
// cannot encode the picture.
Problem WritePngFile(const Picture& picture, PngPacking packing, const std::string& path);
