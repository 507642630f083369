// The three companion tools under a falling limit on their address space
// (RLIMIT_AS, set in the child alone), as `ulimit -v` sets it: the import on
// a DEFLATE GeoTIFF of real heights, the preview and the export on the
// converted sample and on a converted mosaic. From the lowest limit at which
// the tool loads at all up to 4 GB, no run ends on a signal; a run that
// succeeds writes what it writes without a limit, byte for byte; every other
// run exits 1 saying "not enough memory" and leaves no file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/companions/import/real_rasters.h"
#include "tests/companions/scene_read/converted_mosaic.h"
#include "tests/support/converted_sample.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_binary.h"

namespace {

constexpr unsigned long Megabyte = 1UL << 20;
constexpr unsigned long HighestLimit = 4096 * Megabyte;
// Limits tried: the lowest at which the tool loads, plus 256 KiB, then in
// equal ratios of what lies above the lowest, up to 4 GB. Most of the tool's
// own allocations fail in the first few megabytes above the lowest.
constexpr int Steps = 32;
constexpr double SmallestExcess = 256.0 * 1024;

// Real heights as a large compressed source: Jacksboro enlarged to 3000 x
// 3000 Int16 pixels of 2 m in UTM zone 16, DEFLATE in strips, as survey
// rasters come.
std::string LargeSourceFailure(const std::string& directory) {
  if (!MakeRealRasters().Failure.empty()) return MakeRealRasters().Failure;
  return RunCommand(
      "gdal_translate -q -outsize 3000 3000 -r bilinear -ot Int16 -a_srs EPSG:32616 -a_ullr 740000 "
      "4040000 746000 4034000 -co COMPRESS=DEFLATE " +
      MakeRealRasters().Directory + "/jacksboro.tif " + directory + "/large.tif");
}

struct Inputs {
  std::map<std::string, RunFile> Sample, Mosaic, Source;
  std::string Failure;
};

const Inputs& MadeInputs() {
  static const Inputs inputs = [] {
    Inputs made;
    if (!ConvertedSample().Failure.empty()) {
      made.Failure = ConvertedSample().Failure;
      return made;
    }
    made.Sample = {{"VALLEY.3DS", {ConvertedSample().Bytes}}};
    made.Failure = ConvertedMosaicFiles("2x2", "enlarged.tif", made.Mosaic);
    if (!made.Failure.empty()) return made;
    const std::string directory = MakeFreshDirectory("memory-source");
    made.Failure = LargeSourceFailure(directory);
    if (made.Failure.empty()) made.Source = {{"large.tif", {FileBytes(directory + "/large.tif")}}};
    RemoveFreshDirectory(directory);
    return made;
  }();
  return inputs;
}

struct Case {
  const char* Name;
  const char* Program;  // its name, as its messages begin
  const char* Binary;
  std::map<std::string, RunFile> Inputs::*Files;
  std::vector<std::string> Arguments;
  // What a run that succeeds writes, compared with what it writes without
  // a limit.
  std::vector<std::string> Written;
  // Mebibytes above the lowest limit from which every run succeeds; 0 for
  // no such promise. The import's GDAL cache is a quarter of the room left:
  // with its full 64 MB it would need some 80 MiB here, and a third of that
  // as it is.
  unsigned long EnoughAbove = 0;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

RunResult RunUnder(const Case& c, const std::vector<std::string>& arguments, unsigned long limit) {
  RunSetup setup;
  setup.Arguments = arguments;
  if (arguments.size() > 1) setup.Files = MadeInputs().*c.Files;
  setup.AddressSpaceLimitBytes = limit;
  setup.TimeoutSeconds = 120;
  return RunBinary(c.Binary, setup);
}

// The lowest limit, to a megabyte, at which `TOOL --version` runs: below it
// the dynamic loader cannot map the tool's libraries and the tool's own code
// never starts.
unsigned long LowestLoadingLimit(const Case& c) {
  unsigned long fails = Megabyte, loads = HighestLimit;
  while (loads - fails > Megabyte) {
    const unsigned long middle = fails + (loads - fails) / 2;
    (RunUnder(c, {"--version"}, middle).ExitStatus == 0 ? loads : fails) = middle;
  }
  return loads;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class MemoryLimit : public testing::TestWithParam<Case> {};

TEST_P(MemoryLimit, EveryShortageIsNotEnoughMemoryAndNeverASignal) {
#if defined(TERVOLK_SANITIZED)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit of this sweep";
#else
  const Case& c = GetParam();
  ASSERT_EQ(MadeInputs().Failure, "");
  const std::map<std::string, RunFile>& inputs = MadeInputs().*c.Files;
  const RunResult free = RunUnder(c, c.Arguments, 0);
  ASSERT_EQ(free.ExitStatus, 0) << free.Errors;
  const unsigned long lowest = LowestLoadingLimit(c);
  std::cout << c.Program << " --version loads from a limit of " << lowest / Megabyte << " MiB\n";
  const double excess = static_cast<double>(HighestLimit - lowest);
  const double ratio = std::pow(excess / SmallestExcess, 1.0 / (Steps - 1));
  int succeeded = 0, short_of_memory = 0;
  for (int step = 0; step < Steps; ++step) {
    const auto limit = lowest + static_cast<unsigned long>(std::fmin(excess, SmallestExcess * std::pow(ratio, step)));
    const RunResult run = RunUnder(c, c.Arguments, limit);
    SCOPED_TRACE("limit " + std::to_string(limit / 1024) + " KiB: " + run.Errors);
    ASSERT_TRUE(run.SetupFailure.empty()) << run.SetupFailure;
    ASSERT_FALSE(run.TimedOut);
    ASSERT_EQ(run.Signal, 0);
    if (run.ExitStatus == 0) {
      ++succeeded;
      EXPECT_EQ(run.Errors, free.Errors);
      EXPECT_EQ(run.Output, free.Output);
      for (const std::string& name : c.Written) {
        ASSERT_EQ(run.Files.count(name), 1U) << name;
        EXPECT_TRUE(run.Files.at(name) == free.Files.at(name)) << name << " differs from the one made without a limit";
      }
      continue;
    }
    ++short_of_memory;
    EXPECT_TRUE(c.EnoughAbove == 0 || limit < lowest + c.EnoughAbove * Megabyte)
        << "short of memory with " << (limit - lowest) / Megabyte << " MiB above the lowest limit";
    ASSERT_EQ(run.ExitStatus, 1);
    // Warnings the run gives anyway may come first; the failure is the
    // shortage, in the tool's own words.
    const std::vector<std::string> lines = Lines(run.Errors);
    ASSERT_FALSE(lines.empty());
    const std::string& last = lines.back();
    EXPECT_EQ(last.rfind(std::string(c.Program) + ": ", 0), 0U) << last;
    EXPECT_NE(last.find("not enough memory"), std::string::npos) << last;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_NE(free.Errors.find(lines[i]), std::string::npos) << "a message the run without a limit does not give";
    }
    // Nothing new is left behind: no output, no temporary file.
    EXPECT_EQ(run.Files.size(), inputs.size());
    for (const auto& [name, file] : inputs) {
      EXPECT_TRUE(run.Files.count(name) == 1 && run.Files.at(name) == file.Bytes) << name;
    }
  }
  std::cout << c.Program << ": " << succeeded << " runs succeeded, " << short_of_memory << " ran short of memory\n";
  // The sweep reaches both sides: the tool runs short near the lowest
  // limit and succeeds at 4 GB.
  EXPECT_GT(short_of_memory, 0);
  EXPECT_GT(succeeded, 0);
#endif
}

const Case Cases[] = {
    {"ImportOfALargeGeoTiff",
     "tervolk-import",
     TERVOLK_IMPORT_BINARY,
     &Inputs::Source,
     {"large.tif", "LARGE.DEM"},
     {"LARGE.DEM", "LARGE.terrain.json"},
     48},
    {"ImportOfALargeGeoTiffAsTiles",
     "tervolk-import",
     TERVOLK_IMPORT_BINARY,
     &Inputs::Source,
     {"--tiles", "2x2", "large.tif", "lg"},
     {"lg.mosaic.json", "lg_R1C1.DEM", "lg_R2C2.terrain.json"},
     48},
    {"PreviewOfTheSample",
     "tervolk-preview",
     TERVOLK_PREVIEW_BINARY,
     &Inputs::Sample,
     {"VALLEY.3DS", "valley.png"},
     {"valley.png"}},
    {"ExportOfTheSample",
     "tervolk-export",
     TERVOLK_EXPORT_BINARY,
     &Inputs::Sample,
     {"VALLEY.3DS", "valley.glb"},
     {"valley.glb"}},
    {"PreviewOfAMosaic",
     "tervolk-preview",
     TERVOLK_PREVIEW_BINARY,
     &Inputs::Mosaic,
     {"jb.mosaic.json", "jb.png"},
     {"jb.png"}},
    {"PageOfTheSample",
     "tervolk-export",
     TERVOLK_EXPORT_BINARY,
     &Inputs::Sample,
     {"VALLEY.3DS", "valley.html"},
     {"valley.html"}},
    {"ExportOfAMosaic",
     "tervolk-export",
     TERVOLK_EXPORT_BINARY,
     &Inputs::Mosaic,
     {"jb.mosaic.json", "jb.stl"},
     {"jb.stl"}},
};

INSTANTIATE_TEST_SUITE_P(Tools, MemoryLimit, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

}  // namespace
