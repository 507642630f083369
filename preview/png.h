#pragma once
// The picture as PNG bytes: 8-bit RGB through libspng into memory, so that
// the whole file can then be written at once.
//
// By default for speed: zlib's stored blocks and no row filter. Even zlib's
// fastest compression (level 1) took some 100 M instructions for a picture
// of 1024 x 768, twice the reading and drawing together, and libspng's
// filters another 60 M. Small: zlib level 9 with libspng's choice of filter
// for each row, for pictures that are kept.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/problem.h"
#include "preview/raster.h"

enum class PngPacking { Fast, Small };

// The PNG file's bytes, or libspng's reason when it cannot encode.
MadeBytes EncodePng(const Picture& picture, PngPacking packing);
