// Feeds arbitrary bytes, as a whole DEM file, through the header checks and
// the 258 rows of decoding, in-process. The stages hand back their outcome
// instead of ending the process, so every input ends here, and anything but
// one of the outcomes below is a finding.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/command_line.h"
#include "app/errors.h"
#include "dem/dem_header.h"
#include "dem/height_grid.h"
#include "platform/console.h"
#include "platform/file.h"

namespace {

int ConsoleSink = -1;

// From memory the only failures are those of the bytes themselves: a grid
// that is not 258 x 258, a damaged row, a file that ends early, a NaN spacing.
bool IsExpected(const StageOutcome& outcome) {
  if (outcome.Code != 0)
    return outcome.RunTimeError == 0 && (outcome.Code == GridSizeError || outcome.Code == DamagedDemError);
  return outcome.RunTimeError == 0 || outcome.RunTimeError == ShortReadError ||
         outcome.RunTimeError == InvalidOperationError;
}

// A run of the DEM stage as run control makes it: a fresh process has a
// zero RowBuffer, a row index of 0 and an empty screen. The header is
// cleared too, so that no input sees what an earlier one left.
StageOutcome DecodeInput(const uint8_t* data, size_t size) {
  std::memset(RowBuffer, 0, sizeof RowBuffer);
  std::memset(DemHeader, 0, sizeof DemHeader);
  RowIndex = 0;
  ConsoleStart(ConsoleSink, ConsoleRendering::Log);
  OpenMemoryInput(data, size);
  if (StageOutcome outcome = ReadOpenedDemHeader(); Failed(outcome)) return outcome;
  return ReadHeightGrid();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ConsoleSink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (ConsoleSink < 0 || !AllocateHeightBanks()) std::abort();
  InputName = "FUZZ.DEM";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const StageOutcome outcome = DecodeInput(data, size);
  if (!IsExpected(outcome)) std::abort();
  // A damaged row is one the counter has not passed; a complete pass has
  // counted every row and let go of the input.
  if (outcome.Code == DamagedDemError && RowIndex >= GridRows) std::abort();
  if (!Failed(outcome) && (RowIndex != GridRows || FileIsOpen())) std::abort();
  // The handle must not keep pointing at bytes the fuzzer is about to free.
  if (FileIsOpen()) CloseFile();
  return 0;
}
