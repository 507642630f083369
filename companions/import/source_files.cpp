#include "companions/import/source_files.h"

#include <cpl_error.h>
#include <cpl_string.h>

#include <set>
#include <vector>

#include "companions/import/source_check.h"

namespace {

bool IsVrt(GDALDatasetH dataset) {
  GDALDriverH driver = GDALGetDatasetDriver(dataset);
  return driver != nullptr && EQUAL(GDALGetDriverShortName(driver), "VRT");
}

std::vector<std::string> ListedFiles(GDALDatasetH dataset) {
  std::vector<std::string> listed;
  char** files = GDALGetFileList(dataset);
  for (char** file = files; file != nullptr && *file != nullptr; ++file) listed.emplace_back(*file);
  CSLDestroy(files);
  return listed;
}

void NoteFile(RunInputs& read, const std::string& file) {
  const std::string archive = LocalArchive(file);
  NoteInput(read, archive.empty() ? file : archive, "a file of the source");
}

// A VRT's sources are opened as GDAL opens them to read their pixels, as
// deep as the untrusted walk lets VRTs name VRTs (a trusted source that
// nests deeper is its user's to name).
// NOLINTBEGIN(misc-no-recursion)
void NoteFiles(GDALDatasetH dataset, const std::string& path, bool trusted, int depth, std::set<std::string>& seen,
               RunInputs& read) {
  const bool vrt = IsVrt(dataset);
  for (const std::string& file : ListedFiles(dataset)) {
    if (!seen.insert(file).second) continue;
    NoteFile(read, file);
    if (!vrt || file == path || depth >= DeepestVrtNesting) continue;
    GDALDatasetH source = GDALOpenEx(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                     trusted ? nullptr : LocalRasterDrivers(), nullptr, nullptr);
    if (source == nullptr) continue;
    NoteFiles(source, file, trusted, depth + 1, seen, read);
    GDALClose(source);
  }
}
// NOLINTEND(misc-no-recursion)

}  // namespace

void NoteSourceFiles(GDALDatasetH dataset, const std::string& path, bool trusted, RunInputs& read) {
  const std::string archive = LocalArchive(path);
  NoteInput(read, archive.empty() ? path : archive, "the source");
  std::set<std::string> seen = {path};
  NoteFiles(dataset, path, trusted, 0, seen, read);
  // What a source that failed to open left behind is no failure of the run.
  CPLErrorReset();
}
