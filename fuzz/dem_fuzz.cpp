// Feeds arbitrary bytes, as a whole DEM file, through the header checks and
// the 258 rows of decoding, in-process. The stages hand back their outcome
// instead of ending the process, so every input ends here, and anything but
// one of the outcomes below is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dem/dem_header.h"
#include "dem/height_grid.h"
#include "platform/file.h"
#include "platform/outcome.h"

namespace {

// The rows decoded by the last input.
uint16_t RowsDone = 0;

// From memory the only failures are those of the bytes themselves: a grid
// that is not 258 x 258, a damaged row, a file that ends early, a NaN spacing.
bool IsExpected(const StageOutcome& outcome) {
  if (outcome.Code != 0)
    return outcome.RunTimeError == 0 && (outcome.Code == GridSizeError || outcome.Code == DamagedDemError);
  return outcome.RunTimeError == 0 || outcome.RunTimeError == ShortReadError ||
         outcome.RunTimeError == InvalidOperationError;
}

// The DEM stage's steps in the order run control calls them: a fresh
// process has a zero RowBuffer. The header is cleared too, so that no input
// sees what an earlier one left.
StageOutcome DecodeInput(const uint8_t* data, size_t size) {
  std::memset(RowBuffer, 0, sizeof RowBuffer);
  std::memset(DemHeader, 0, sizeof DemHeader);
  RowsDone = 0;
  OpenMemoryInput(data, size);
  if (StageOutcome outcome = ReadHeaderBlock(); Failed(outcome)) return outcome;
  if (StageOutcome outcome = SettleSpacings(); Failed(outcome)) return outcome;
  for (uint16_t row = 0; row < GridRows; ++row) {
    if (StageOutcome outcome = DecodeRow(row); Failed(outcome)) return outcome;
    RowsDone = static_cast<uint16_t>(row + 1);
  }
  return IoOutcome(CloseFile(), PlaceInputClose);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!AllocateHeightBanks()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const StageOutcome outcome = DecodeInput(data, size);
  if (!IsExpected(outcome)) std::abort();
  // A damaged row is the one after those done; a complete pass has decoded
  // every row and let go of the input.
  if (outcome.Code == DamagedDemError && (outcome.Row != RowsDone || outcome.Row >= GridRows)) std::abort();
  if (!Failed(outcome) && (RowsDone != GridRows || FileIsOpen())) std::abort();
  // The handle must not keep pointing at bytes the fuzzer is about to free.
  if (FileIsOpen()) CloseFile();
  return 0;
}
