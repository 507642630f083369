// Filling the 129 vertex rows and the 128 face rows of the mesh, without the
// writes.
#include <benchmark/benchmark.h>

#include "bench/sample.h"
#include "dem/dem_header.h"
#include "scene/mesh.h"

namespace {

// DecodeSample runs before the timed loop because it fills DemHeader, from which both steps are
// read. When it fails, the benchmark is skipped with its reason.
void BM_FillVertexRows(benchmark::State& state) {
  const char* why = nullptr;
  if (!DecodeSample(why)) {
    state.SkipWithError(why);
    return;
  }
  // The accumulators step as WriteVertexRows steps them.
  float xStep = 2.0f * SwapSingle(DemHeader + DemSpacingXOffset);
  float yStep = 2.0f * SwapSingle(DemHeader + DemSpacingYOffset);
  for (auto _ : state) {
    // Back to zero for each iteration, so that every pass fills the same rows.
    float y = 0.0f;
    for (int row = 0; row < MeshSize; ++row) {
      FillVertexRow(row, y, xStep);
      // Makes the compiler assume the row is read here; otherwise it could drop stores that a
      // later row overwrites.
      benchmark::ClobberMemory();
      y += yStep;
    }
  }
  state.SetItemsProcessed(state.iterations() * MeshSize * MeshSize);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MeshSize * VertexRowBytes));
}
BENCHMARK(BM_FillVertexRows);

void BM_FillFaceRows(benchmark::State& state) {
  for (auto _ : state) {
    for (int row = 0; row < CellRows; ++row) {
      FillFaceRow(row);
      benchmark::ClobberMemory();
    }
  }
  // Two items for each cell: 2 * 128 * 128 = 32768 an iteration.
  state.SetItemsProcessed(state.iterations() * 2 * CellRows * CellRows);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CellRows * FaceRowBytes));
}
BENCHMARK(BM_FillFaceRows);

}  // namespace
