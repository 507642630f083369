// Decoding the 258 rows of the bundled sample from memory.
#include <benchmark/benchmark.h>

#include "app/run_steps.h"
#include "bench/sample.h"
#include "dem/dem_header.h"
#include "dem/height_grid.h"
#include "platform/file.h"

namespace {

// The sample decodes once outside the timing, or the benchmark is skipped.
bool SampleDecodes(benchmark::State& state) {
  const char* why = nullptr;
  if (DecodeSample(why)) return true;
  state.SkipWithError(why);
  return false;
}

// Header and grid from the opened input, as a run reads them.
bool ReadOpenedSample(benchmark::State& state) {
  StageOutcome header = ReadOpenedDemHeader();
  StageOutcome grid = ReadHeightGrid();
  benchmark::DoNotOptimize(HeightBank[2][0]);
  if (!Failed(header) && !Failed(grid)) return true;
  state.SkipWithError("the sample does not decode");
  return false;
}

// Header and rows as a run reads them, with the console lines and the row
// counter after every row.
void BM_ReadSample(benchmark::State& state) {
  if (!SampleDecodes(state)) return;
  const std::vector<uint8_t>& bytes = SampleBytes();
  for (auto _ : state) {
    OpenMemoryInput(bytes.data(), bytes.size());
    if (!ReadOpenedSample(state)) return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(state.iterations() * GridRows);
}
BENCHMARK(BM_ReadSample);

// The same from the file itself, through the buffered reads a run uses.
void BM_ReadSampleFile(benchmark::State& state) {
  if (!SampleDecodes(state)) return;
  const std::string& path = SampleFilePath();
  if (path.empty()) {
    state.SkipWithError("no temporary copy of the sample");
    return;
  }
  for (auto _ : state) {
    if (OpenInputFile(path) != 0) {
      state.SkipWithError("the copy of the sample cannot be opened");
      return;
    }
    if (!ReadOpenedSample(state)) return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SampleBytes().size()));
  state.SetItemsProcessed(state.iterations() * GridRows);
}
BENCHMARK(BM_ReadSampleFile);

// The same 258 rows through DecodeRow alone: the difference to the above is
// what the header and the row counter cost.
void BM_DecodeRows(benchmark::State& state) {
  if (!SampleDecodes(state)) return;
  const std::vector<uint8_t>& bytes = SampleBytes();
  uint32_t offset = static_cast<uint32_t>(SwapLong(DemHeader + DemDataOffsetOffset));
  if (offset == 0) offset = DefaultDataOffset;
  for (auto _ : state) {
    OpenMemoryInput(bytes.data(), bytes.size());
    SetFilePosition(offset);
    for (uint16_t row = 0; row < GridRows; ++row) {
      if (Failed(DecodeRow(row))) {
        state.SkipWithError("a row of the sample does not decode");
        return;
      }
    }
    benchmark::DoNotOptimize(HeightBank[2][0]);
  }
  state.SetItemsProcessed(state.iterations() * GridRows);
}
BENCHMARK(BM_DecodeRows);

}  // namespace
