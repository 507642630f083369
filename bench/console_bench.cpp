// The console report of a run into a log: the 258 + 129 + 128 counter
// updates, each rewriting its row, as a run redirected to a file makes them.
#include <benchmark/benchmark.h>

#include "app/report.h"
#include "bench/sample.h"
#include "platform/console.h"

namespace {

void BM_ProgressCounters(benchmark::State& state) {
  if (!PrepareRun()) {
    state.SkipWithError("no memory for the height banks");
    return;
  }
  for (auto _ : state) {
    for (unsigned row = 1; row <= 258; ++row) ProgressCounter(LineLabel, row);
    ConsoleEndLine();
    for (unsigned row = 1; row <= 129; ++row) ProgressCounter(VerticesLabel, 129 * row);
    ConsoleEndLine();
    for (unsigned row = 1; row <= 128; ++row) ProgressCounter(FacesLabel, 256 * row);
    ConsoleEndLine();
  }
  state.SetItemsProcessed(state.iterations() * (258 + 129 + 128));
}
BENCHMARK(BM_ProgressCounters);

}  // namespace
