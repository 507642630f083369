#include "bench/sample.h"

#include <fcntl.h>

#include <fstream>
#include <iterator>

#include "app/command_line.h"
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

bool PrepareRun() {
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
  if (Failed(ReadOpenedDemHeader()) || Failed(ReadHeightGrid())) {
    why = "samples/VALLEY.DEM does not decode";
    return false;
  }
  return true;
}
