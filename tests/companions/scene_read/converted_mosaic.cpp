/*
 * Builds real mosaics by running GDAL, the import binary and the converter through the shell, and
 * hands their files to tests as maps from name to bytes. The source rasters are prepared first,
 * once per program, and each mosaic is cut and converted from one of them. One 2 x 2 mosaic is
 * kept on disk for the whole program; the variants with a swapped tile or altered descriptions
 * start from a copy of its files in memory, so the shared folder stays as it was made. Failures
 * travel as text, with an empty string for success.
 */
#include "tests/companions/scene_read/converted_mosaic.h"

#include <filesystem>

#include "companions/terrain_description/description.h"
#include "tests/companions/import/real_rasters.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fresh_directory.h"

namespace {

const std::string& EnlargedFailure() {
  // The static runs the commands on the first call only, and later calls get the same result, a
  // failure included. Each command also keeps a raster that is already in the directory.
  static const std::string failure = [] {
    if (!MakeRealRasters().Failure.empty()) return MakeRealRasters().Failure;
    const std::string d = MakeRealRasters().Directory;
    std::string made = RunCommand("test -e " + d + "/enlarged.tif || gdal_translate -q -outsize 700 560 -r bilinear " +
                                  d + "/jacksboro.tif " + d + "/enlarged.tif");
    // A pixel a point for 2 x 2 tiles, with holes of no data that reach the
    // seams, so the tiles' outlines meet there.
    if (made.empty()) {
      made = RunCommand("test -e " + d + "/seam_holes.tif || (gdal_translate -q -outsize 514 514 -r bilinear " + d +
                        "/jacksboro.tif " + d + "/seam_source.tif && /usr/bin/python3 " + TERVOLK_SOURCE_DIR +
                        "/tests/companions/import/make_rasters.py seams " + d + "/seam_source.tif " + d +
                        "/seam_holes.tif)");
    }
    if (made.empty()) {
      // Needs enlarged.tif from the first step. The -a_srs option only relabels the coordinate
      // system and does not resample, so the pixels stay the same.
      made = RunCommand("test -e " + d + "/enlarged_nad83.tif || gdal_translate -q -a_srs EPSG:4269 " + d +
                        "/enlarged.tif " + d + "/enlarged_nad83.tif");
    }
    return made;
  }();
  return failure;
}

}  // namespace

std::string MakeConvertedMosaic(const std::string& folder, const std::string& tiles, const std::string& source,
                                const std::string& options) {
  if (!EnlargedFailure().empty()) return EnlargedFailure();
  // The parentheses keep the change of directory and the exit inside a subshell. The loop runs
  // only if the import succeeded, and the first tile that does not convert ends it with a failure.
  // The options stand unquoted so that the shell splits them into words.
  return RunCommand("(cd '" + folder + "' && " + TERVOLK_IMPORT_BINARY + " '" + MakeRealRasters().Directory + "/" +
                    source + "' jb --tiles " + tiles + " " + options + " >/dev/null && for dem in *.DEM; do " +
                    TERVOLK_BINARY + " -i\"$dem\" >/dev/null || exit 1; done)");
}

namespace {

// Ties the folder's life to the object: it is removed even when the conversion failed. Copying is
// forbidden, as the copy's destructor would remove the folder while the other object still names
// it.
struct OwnedMosaic {
  MadeMosaic Made;
  OwnedMosaic() {
    Made.Folder = MakeFreshDirectory("mosaic");
    Made.Failure = Made.Folder.empty() ? "no fresh directory" : MakeConvertedMosaic(Made.Folder, "2x2");
  }
  ~OwnedMosaic() {
    if (!Made.Folder.empty()) RemoveFreshDirectory(Made.Folder);
  }
  OwnedMosaic(const OwnedMosaic&) = delete;
  OwnedMosaic& operator=(const OwnedMosaic&) = delete;
};

}  // namespace

const MadeMosaic& TwoByTwoMosaic() {
  // Made on the first call and destroyed at the program's normal end, which removes the folder.
  // The reference returned stays valid until then.
  static const OwnedMosaic owned;
  return owned.Made;
}

std::map<std::string, RunFile> FolderFiles(const std::string& folder) {
  std::map<std::string, RunFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Subfolders are not entered, and the key is the bare file name.
    if (entry.is_regular_file()) files[entry.path().filename().string()].Bytes = FileBytes(entry.path().string());
  }
  return files;
}

std::string ConvertedMosaicFiles(const std::string& tiles, const std::string& source,
                                 std::map<std::string, RunFile>& files, const std::string& options) {
  const std::string folder = MakeFreshDirectory("mosaic");
  if (folder.empty()) return "no fresh directory";
  std::string made = MakeConvertedMosaic(folder, tiles, source, options);
  // Read before the folder is removed, and also after a failed conversion, so files may then hold
  // only part of a mosaic. The result is returned last so that the folder goes in either case.
  files = FolderFiles(folder);
  RemoveFreshDirectory(folder);
  return made;
}

std::string WithTileOfAnotherImport(const std::string& source, const std::string& options,
                                    std::map<std::string, RunFile>& files) {
  if (!TwoByTwoMosaic().Failure.empty()) return TwoByTwoMosaic().Failure;
  std::map<std::string, RunFile> other;
  if (std::string made = ConvertedMosaicFiles("2x2", source, other, options); !made.empty()) return made;
  files = FolderFiles(TwoByTwoMosaic().Folder);
  // Only these two files change. The mosaic's own description and the other three tiles remain
  // those of the first import, so the set no longer comes from one run.
  for (const char* name : {"JB_R1C2.3DS", "jb_R1C2.terrain.json"}) {
    if (other.count(name) == 0) return std::string("the other import made no ") + name;
    files[name] = other.at(name);
  }
  return "";
}

std::string WithDataOnlyBetweenTheVertices(std::map<std::string, RunFile>& files) {
  if (!TwoByTwoMosaic().Failure.empty()) return TwoByTwoMosaic().Failure;
  files = FolderFiles(TwoByTwoMosaic().Folder);
  for (const char* name :
       {"jb_R1C1.terrain.json", "jb_R1C2.terrain.json", "jb_R2C1.terrain.json", "jb_R2C2.terrain.json"}) {
    DescriptionRead read = ReadDescriptionJson(files.at(name).Bytes);
    if (!read.Problem.empty()) return std::string(name) + ": " + read.Problem;
    for (size_t r = 0; r < DescribedPoints; ++r) {
      for (size_t c = 0; c < DescribedPoints; ++c) {
        // Points are stored row by row. Points (0, 0) and (0, 2) become outside, while (0, 1), (1,
        // 0) and (1, 1) become data. The scenes are left as they are.
        read.Description.Points[r * DescribedPoints + c] =
            r % 2 == 0 && c % 2 == 0 ? PointKind::Outside : PointKind::Data;
      }
    }
    files[name].Bytes = DescriptionJson(read.Description);
  }
  return "";
}
