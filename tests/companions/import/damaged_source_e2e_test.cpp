// tervolk-import on damaged sources: Jacksboro's GeoTIFF cut short and with
// bytes of its header and first directory overwritten, and a VRT of it cut
// at every tenth character. Each run imports or is refused with a message
// naming the source, exits 0 or 1, never dies or hangs, and writes no DEM
// when it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/companions/import/real_rasters.h"
#include "tests/support/run_binary.h"

namespace {

struct Damaged {
  std::string Name;   // for the failure message
  std::string File;   // the source's name in the run
  std::string Bytes;  // its bytes
};

uint32_t LittleWord(const std::string& bytes, size_t at) {
  uint32_t word = 0;
  for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
    word |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return word;
}

std::vector<Damaged> DamagedSources() {
  std::vector<Damaged> damaged;
  const std::string tif = RasterBytes("jacksboro.tif");
  for (size_t length : {size_t{0}, size_t{1}, size_t{4}, size_t{8}, size_t{16}, size_t{100}, size_t{1000},
                        tif.size() / 2, tif.size() - 1}) {
    damaged.push_back({"GeoTIFF cut at " + std::to_string(length), "cut.tif", tif.substr(0, length)});
  }
  // The header and the first directory (its entries of 12 bytes: tag,
  // type, count, value or offset), one byte at a time, every fifth byte.
  const size_t directory = LittleWord(tif, 4);
  std::vector<size_t> offsets;
  for (size_t at = 0; at < 8; ++at) offsets.push_back(at);
  for (size_t at = directory; at < std::min(tif.size(), directory + 2 + size_t{12} * 16); at += 5)
    offsets.push_back(at);
  for (size_t at : offsets) {
    for (const unsigned char value : {static_cast<unsigned char>(0x00), static_cast<unsigned char>(0xFF)}) {
      std::string bytes = tif;
      bytes[at] = static_cast<char>(value);
      damaged.push_back(
          {"GeoTIFF with byte " + std::to_string(at) + " set to " + std::to_string(value), "damaged.tif", bytes});
    }
  }
  const std::string vrt =
      "<VRTDataset rasterXSize=\"403\" rasterYSize=\"344\">\n  <VRTRasterBand dataType=\"Int16\" band=\"1\">\n"
      "    <SimpleSource><SourceFilename relativeToVRT=\"1\">jacksboro.tif</SourceFilename><SourceBand>1</SourceBand>"
      "</SimpleSource>\n  </VRTRasterBand>\n</VRTDataset>\n";
  for (size_t length = 0; length < vrt.size(); length += 10) {
    damaged.push_back({"VRT cut at " + std::to_string(length), "cut.vrt", vrt.substr(0, length)});
  }
  return damaged;
}

TEST(DamagedSource, ImportsOrSaysWhy) {
  ASSERT_EQ(MakeRealRasters().Failure, "");
  int imported = 0, refused = 0;
  for (const Damaged& d : DamagedSources()) {
    RunSetup setup;
    setup.Files = RasterFiles("jacksboro.tif");
    setup.Files[d.File].Bytes = d.Bytes;
    setup.Arguments = {d.File, "out.dem", "--spacing", "90"};
    setup.TimeoutSeconds = 30;
    const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
    ASSERT_EQ(run.Signal, 0) << d.Name << ": died";
    ASSERT_FALSE(run.TimedOut) << d.Name;
    if (run.ExitStatus == 0) {
      ++imported;
      EXPECT_EQ(run.Files.count("out.dem"), 1u) << d.Name;
      continue;
    }
    ++refused;
    EXPECT_EQ(run.ExitStatus, 1) << d.Name;
    EXPECT_EQ(run.Errors.rfind("tervolk-import: ", 0), 0u) << d.Name << ": " << run.Errors;
    EXPECT_NE(run.Errors.find(d.File), std::string::npos) << d.Name << ": the message names no source: " << run.Errors;
    EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << d.Name << ": " << run.Errors;
    EXPECT_EQ(run.Files.count("out.dem"), 0u) << d.Name;
  }
  EXPECT_GT(refused, 10);
  EXPECT_GT(imported, 0);
}

}  // namespace
