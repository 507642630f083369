// tervolk-import's memory, whatever the source: GDAL's block cache is
// bounded, so a large sparse raster (a few hundred kB of file, 3.2 GB of
// values) imports in little memory, and a source whose single block would
// need more than the import reads, there or in an overview GDAL would read in
// its place, is refused before it is decoded. The peak resident memory of
// each run is measured by wait4 on the process itself.
#include <gdal.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fresh_directory.h"

namespace {

// The import's promise, in kB as ru_maxrss counts.
constexpr long LargestResidentKilobytes = 600L * 1024;

struct MeasuredRun {
  int ExitStatus = -1;
  long ResidentKilobytes = 0;
  std::string Errors;
};

// Runs the import in directory with standard error to a file there.
MeasuredRun RunMeasured(const std::string& directory, const std::vector<std::string>& arguments) {
  MeasuredRun run;
  const std::string errors = directory + "/errors.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0 || freopen(errors.c_str(), "w", stderr) == nullptr) _exit(127);
    std::vector<char*> argv;
    std::string binary = TERVOLK_IMPORT_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
  run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.ResidentKilobytes = usage.ru_maxrss;
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  run.Errors = text.str();
  unlink(errors.c_str());
  return run;
}

// A GeoTIFF of width x height with blocks of block x block, no tile written:
// every value reads as 0, and the file is a few hundred bytes.
bool MakeSparse(const std::string& path, int width, int height, GDALDataType type, int block) {
  const std::string side = std::to_string(block);
  const std::string blockX = "BLOCKXSIZE=" + side, blockY = "BLOCKYSIZE=" + side;
  const char* options[] = {"TILED=YES", blockX.c_str(), blockY.c_str(), "SPARSE_OK=TRUE", "COMPRESS=DEFLATE", nullptr};
  GDALDatasetH dataset =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), width, height, 1, type, const_cast<char**>(options));
  if (dataset == nullptr) return false;
  double transform[6] = {0, 30, 0, 0, 0, -30};
  GDALSetGeoTransform(dataset, transform);
  GDALClose(dataset);
  return true;
}

class SourceMemoryTest : public FreshDirectoryTest {
 protected:
  SourceMemoryTest() : FreshDirectoryTest("memory") {}
  static void SetUpTestSuite() { GDALAllRegister(); }
};

TEST_F(SourceMemoryTest, ALargeSparseRasterImportsInBoundedMemory) {
  // 40000 x 40000 16-bit values: 3.2 GB that GDAL's default cache (5% of
  // the memory) would keep a good part of.
  ASSERT_TRUE(MakeSparse(root_ + "/sparse.tif", 40000, 40000, GDT_Int16, 256));
  const MeasuredRun run = RunMeasured(root_, {"sparse.tif", "out.dem", "--spacing", "30"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_LE(run.ResidentKilobytes, LargestResidentKilobytes);
  EXPECT_EQ(access((root_ + "/out.dem").c_str(), R_OK), 0);
}

TEST_F(SourceMemoryTest, ABlockAtTheLimitImportsInBoundedMemory) {
  // One block of 8192 x 8192 32-bit values: 256 MB, the most the import
  // decodes.
  ASSERT_TRUE(MakeSparse(root_ + "/block.tif", 8192, 8192, GDT_Float32, 8192));
  const MeasuredRun run = RunMeasured(root_, {"block.tif", "out.dem", "--spacing", "30"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_LE(run.ResidentKilobytes, LargestResidentKilobytes);
}

TEST_F(SourceMemoryTest, ABlockPastTheLimitIsRefused) {
  const std::string refusal =
      "its blocks hold 32768 x 32768 Float32 values (4096 MB); the import reads blocks of at most 256 MB";
  const std::string old = "an older DEM, which must survive";
  std::ofstream(root_ + "/old.dem") << old;

  // One block of 32768 x 32768 32-bit values, 4 GB to decode.
  ASSERT_TRUE(MakeSparse(root_ + "/one-block.tif", 32768, 32768, GDT_Float32, 32768));
  // Small tiles, but an overview beside it of one such block, which GDAL
  // would read in its place to shrink it to 258 x 258.
  ASSERT_TRUE(MakeSparse(root_ + "/tiled.tif", 65536, 65536, GDT_Float32, 256));
  ASSERT_TRUE(MakeSparse(root_ + "/tiled.tif.ovr", 32768, 32768, GDT_Float32, 32768));
  // The same block as the source of a VRT.
  std::ofstream(root_ + "/mosaic.vrt")
      << "<VRTDataset rasterXSize=\"32768\" rasterYSize=\"32768\"><VRTRasterBand dataType=\"Float32\" "
         "band=\"1\"><SimpleSource><SourceFilename relativeToVRT=\"1\">one-block.tif</SourceFilename><SourceBand>1"
         "</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>\n";

  const struct {
    const char* Source;
    std::string Errors;
  } cases[] = {
      {"one-block.tif", "tervolk-import: one-block.tif: " + refusal + "\n"},
      {"tiled.tif", "tervolk-import: tiled.tif: " + refusal + "\n"},
      {"mosaic.vrt", "tervolk-import: mosaic.vrt: names 'one-block.tif': " + refusal + "\n"},
  };
  for (const auto& c : cases) {
    const MeasuredRun run = RunMeasured(root_, {c.Source, "old.dem"});
    EXPECT_EQ(run.ExitStatus, 1) << c.Source;
    EXPECT_EQ(run.Errors, c.Errors) << c.Source;
    EXPECT_LE(run.ResidentKilobytes, LargestResidentKilobytes) << c.Source;
    std::ifstream in(root_ + "/old.dem");
    std::stringstream left;
    left << in.rdbuf();
    EXPECT_EQ(left.str(), old) << c.Source << ": the old DEM changed";
  }
}

}  // namespace
