#pragma once
// A real mosaic for the 3DS tools' tests: Debian's matplotlib Jacksboro DEM
// enlarged past one tile by GDAL, cut by the built tervolk-import --tiles and
// every tile converted by the built tervolk, as a user does it.
#include <map>
#include <string>

#include "tests/support/run_binary.h"

// Writes folder/jb.mosaic.json, its tiles' DEMs and descriptions and their
// scenes (JB_RrCc.3DS). Tiles is --tiles' COLSxROWS; source is the raster:
// "enlarged.tif" (700 x 560 pixels), "enlarged_nad83.tif" (the same pixels
// in NAD83 in place of WGS 84), "seam_holes.tif" (514 x 514, for 2 x 2
// tiles, with holes of no data on the seams) or "jacksboro.tif" (one tile's
// worth); options are more of the import's options, as shell words.
// Returns what went wrong, or "".
std::string MakeConvertedMosaic(const std::string& folder, const std::string& tiles,
                                const std::string& source = "enlarged.tif", const std::string& options = "");

// Made once per test program in a fresh directory removed at its end: the
// 2 x 2 tiles of "enlarged.tif". Failure says why there is none.
struct MadeMosaic {
  std::string Folder, Failure;
};
const MadeMosaic& TwoByTwoMosaic();

// Every regular file of the folder, as files for a run.
std::map<std::string, RunFile> FolderFiles(const std::string& folder);

// MakeConvertedMosaic in a fresh directory, its files kept in files and the
// directory removed. Returns what went wrong, or "".
std::string ConvertedMosaicFiles(const std::string& tiles, const std::string& source,
                                 std::map<std::string, RunFile>& files, const std::string& options = "");

// TwoByTwoMosaic's files with tile R1C2's scene and description swapped for
// those of the same tile of another import, of source with more options.
// Returns what went wrong, or "".
std::string WithTileOfAnotherImport(const std::string& source, const std::string& options,
                                    std::map<std::string, RunFile>& files);

// TwoByTwoMosaic's files with every tile's description marking the points
// its scene takes (the even rows' even columns) outside the data and the
// others data: the data all lie between the vertices.
// Returns what went wrong, or "".
std::string WithDataOnlyBetweenTheVertices(std::map<std::string, RunFile>& files);
