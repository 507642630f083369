/*
 * Builds a set of test rasters by running shell commands in a temporary directory, and hands out
 * their bytes by file name. The first request, through whichever function, runs the commands;
 * later requests in the same process get the stored result, a failure included. The directory
 * lives until the static that holds its path is destroyed at normal program exit.
 */
#include "tests/companions/import/real_rasters.h"

#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tests/support/file_bytes.h"

namespace {

const std::string SampleData = "/usr/share/matplotlib/mpl-data/sample_data/";
const std::string Python = "/usr/bin/python3";
// The rasters GDAL's own programs cannot make.
const std::string MakeRasters = std::string(TERVOLK_SOURCE_DIR) + "/tests/companions/import/make_rasters.py";

// The destructor uses the non-throwing remove_all, so a failed cleanup cannot end the program; an
// empty path means no directory was made.
struct Made {
  RealRasters Rasters;
  ~Made() {
    std::error_code ignored;
    if (!Rasters.Directory.empty()) std::filesystem::remove_all(Rasters.Directory, ignored);
  }
};

}  // namespace

// Standard error is folded into the pipe so that a failure carries the command's messages; on
// success the output is dropped. The number reported is the raw wait status, so an exit status of
// 1 shows as 256.
std::string RunCommand(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "cannot start: " + command;
  std::string output;
  std::array<char, 512> chunk{};
  while (size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), got);
  const int status = pclose(pipe);
  if (status != 0) return command + " failed (" + std::to_string(status) + "):\n" + output;
  return {};
}

const RealRasters& MakeRealRasters() {
  static Made made;
  // Set before the work starts, so a failed build is not repeated by each test that asks.
  static bool tried = false;
  if (tried) return made.Rasters;
  tried = true;
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/tervolk-rasters-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    made.Rasters.Failure = "mkdtemp failed";
    return made.Rasters;
  }
  const std::string d = pattern;
  // Stored before any command runs, so a partly filled directory is removed too.
  made.Rasters.Directory = d;
  const std::string tool = std::string(TERVOLK_SOURCE_DIR) + "/contrib/npz-to-raster";
  const std::string quiet = "gdal_translate -q ";
  // Order matters: jacksboro.tif feeds most later commands, padded.tif the .hgt and holes.tif the
  // mask. The padded window spans 1.000833 degrees, which at Jacksboro's cell of 0.335833 / 403 =
  // 1/1200 degree makes 1201 cells a side.
  const std::vector<std::string> commands = {
      tool + " " + SampleData + "jacksboro_fault_dem.npz " + d + "/jacksboro.tif",
      tool + " " + SampleData + "topobathy.npz " + d + "/topobathy.tif",
      quiet + "-of AAIGrid " + d + "/jacksboro.tif " + d + "/jacksboro.asc",
      // A heightmap as image programs write it: no georeference anywhere.
      quiet + "--config GDAL_PAM_ENABLED NO -of PNG -ot UInt16 -co WORLDFILE=NO " + d + "/jacksboro.tif " + d +
          "/jacksboro.png",
      // The whole 1-degree tile around Jacksboro, voids elsewhere.
      quiet + "-projwin -85.000416666667 37.000416666667 -83.999583333333 35.999583333333 -a_nodata -32768 " + d +
          "/jacksboro.tif " + d + "/padded.tif",
      quiet + "--config GDAL_PAM_ENABLED NO -of SRTMHGT " + d + "/padded.tif " + d + "/N36W085.hgt",
      quiet + "-outsize 258 258 -r average " + d + "/jacksboro.tif " + d + "/gdal_average.tif",
      Python + " " + MakeRasters + " nodata " + d + "/jacksboro.tif " + d + "/holes.tif",
      Python + " " + MakeRasters + " mask " + d + "/holes.tif " + d + "/masked.tif",
      Python + " " + MakeRasters + " outline " + d + "/jacksboro.tif " + d + "/outline.tif",
      Python + " " + MakeRasters + " empty " + d + "/jacksboro.tif " + d + "/empty.tif",
      Python + " " + MakeRasters + " rotated " + d + "/jacksboro.tif " + d + "/rotated.tif",
      Python + " " + MakeRasters + " turned " + d + "/jacksboro.tif " + d + "/southfirst.tif " + d +
          "/eastsouthfirst.tif",
      Python + " " + MakeRasters + " units " + d + "/jacksboro.tif " + d + "/feet.tif " + d + "/tenths.tif",
      Python + " " + MakeRasters + " sentinels " + d + "/jacksboro.tif " + d + "/sentinel16.tif " + d +
          "/sentinel9999.tif " + d + "/sentinelfloat.tif",
      // A picture of the terrain rather than its heights, and a scrap of it.
      quiet + "-ot Byte -scale " + d + "/jacksboro.tif " + d + "/picture.tif",
      quiet + "-srcwin 100 100 12 12 " + d + "/jacksboro.tif " + d + "/scrap.tif",
      quiet + "-srcwin 40 30 201 172 -outsize 258 258 -r bilinear " + d + "/jacksboro.tif " + d + "/gdal_window.tif",
      "rm -f " + d + "/*.aux.xml",
  };
  // Stops at the first failure, whose text stays in Failure; if all succeed, the last empty result
  // leaves it empty.
  for (const std::string& command : commands) {
    made.Rasters.Failure = RunCommand(command);
    if (!made.Rasters.Failure.empty()) break;
  }
  return made.Rasters;
}

std::string RasterBytes(const std::string& name) { return FileBytes(MakeRealRasters().Directory + "/" + name); }

std::map<std::string, RunFile> RasterFiles(const std::string& name) {
  std::map<std::string, RunFile> files;
  files[name].Bytes = RasterBytes(name);
  // The side file shares the stem: jacksboro.asc looks for jacksboro.prj, which is added only when
  // it has bytes.
  const size_t dot = name.find_last_of('.');
  const std::string prj = name.substr(0, dot) + ".prj";
  const std::string side = RasterBytes(prj);
  if (!side.empty()) files[prj].Bytes = side;
  return files;
}
