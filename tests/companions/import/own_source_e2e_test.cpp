// tervolk-import given its own source as the output, by any name that leads
// to it: refused before the source is opened, the GeoTIFF unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/companions/import/real_rasters.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"

namespace {

// Reads in binary and returns every byte; a file that cannot be opened gives an empty string,
// which cannot equal the non-empty source.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ImportOwnSource : public FreshDirectoryTest {
 protected:
  ImportOwnSource() : FreshDirectoryTest("import-own-source") {}
};

TEST_F(ImportOwnSource, RefusesToWriteOverItsOwnSource) {
  const std::string source = RasterBytes("jacksboro.tif");
  // An empty source would make the comparisons below meaningless, so a failed raster build stops
  // the test here with its reason.
  ASSERT_FALSE(source.empty()) << MakeRealRasters().Failure;
  std::ofstream("x.tif", std::ios::binary) << source;
  ASSERT_EQ(link("x.tif", "hard.tif"), 0);
  ASSERT_EQ(symlink("x.tif", "soft.tif"), 0);
  // The folder has to exist for sub/../x.tif to resolve to x.tif.
  ASSERT_EQ(mkdir("sub", 0755), 0);
  const std::string input = root_ + "/x.tif";
  for (const std::string output : {"x.tif", "hard.tif", "soft.tif", "sub/../x.tif"}) {
    const std::string path = root_ + "/" + output;
    RunSetup setup;
    setup.Arguments = {input, path};
    const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
    EXPECT_EQ(run.ExitStatus, 1) << output;
    // The first output is spelled exactly like the input, so its message has no parenthesis; the
    // other three must also name the input they lead to.
    const std::string same = output == "x.tif" ? "" : " (the same file as " + input + ")";
    EXPECT_EQ(run.Errors,
              "tervolk-import: " + path + ": is the source this run reads" + same + "; choose another output\n");
    EXPECT_EQ(FileText("x.tif"), source) << output;
  }
  // lstat looks at the link itself, so a soft.tif replaced by a regular file would be noticed.
  struct stat status {};
  ASSERT_EQ(lstat("soft.tif", &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

}  // namespace
