/*
 * Loads the sample DEM and puts the converter's global state where a benchmark can time one
 * procedure. The bytes, the temporary copy and the console and bank set-up are function-local
 * statics, made on the first call and kept. DecodeSample builds on them, but decodes into the
 * global header and grid again at each call.
 */
#include "bench/sample.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/command_line.h"
#include "app/run_steps.h"
#include "dem/dem_header.h"
#include "dem/height_grid.h"
#include "platform/console.h"
#include "platform/file.h"

const std::vector<uint8_t>& SampleBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(TERVOLK_SAMPLE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

namespace {

struct TemporaryFile {
  std::string Path;
  // The lambda's result is built directly in the static object, so this runs once, at exit, and
  // not on a temporary that would remove the file too early.
  ~TemporaryFile() {
    if (!Path.empty()) unlink(Path.c_str());
  }
};

}  // namespace

const std::string& SampleFilePath() {
  static const TemporaryFile file = [] {
    const std::vector<uint8_t>& bytes = SampleBytes();
    char path[] = "/tmp/tervolk-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return TemporaryFile{};
    bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    // A short write counts as a failure too, so no caller gets a truncated sample.
    if (!written || bytes.empty()) {
      unlink(path);
      return TemporaryFile{};
    }
    return TemporaryFile{path};
  }();
  return file.Path;
}

bool PrepareRun() {
  // A failed allocation is remembered as well: later calls return false without another try.
  static const bool ready = [] {
    // The report is part of the work, as in a run with its output redirected.
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ConsoleStart(null, ConsoleRendering::Log);
    InputName = "VALLEY.DEM";
    OutputName = "VALLEY.3DS";
    return AllocateHeightBanks();
  }();
  return ready;
}

bool DecodeSample(const char*& why) {
  const std::vector<uint8_t>& bytes = SampleBytes();
  if (bytes.empty()) {
    why = "samples/VALLEY.DEM cannot be read";
    return false;
  }
  if (!PrepareRun()) {
    why = "no memory for the height banks";
    return false;
  }
  OpenMemoryInput(bytes.data(), bytes.size());
  // The header goes first, and its failure keeps the rows from being read.
  if (Failed(ReadOpenedDemHeader()) || Failed(ReadHeightGrid())) {
    why = "samples/VALLEY.DEM does not decode";
    return false;
  }
  return true;
}
