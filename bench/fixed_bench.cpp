// The fixed-point text of the console's real values: the two sizes, then the
// camera and light values of the sample's report.
#include <benchmark/benchmark.h>

#include <string>

#include "app/fixed.h"

namespace {

struct FixedCase {
  long double Value;
  int Width;
  int Decimals;
};

constexpr FixedCase ReportValues[] = {
    {7740.0L, 6, 0},         {7740.0L, 6, 0},        {3870.0L, 6, 3},  {3870.0L, 6, 3}, {-2000.0L, 6, 3},
    {3870.0L, 6, 3},         {3000.0L, 6, 3},        {0.0L, 6, 3},     {0.0L, 6, 3},    {67.6259307861328125L, 6, 3},
    {-61237.2421875L, 6, 3}, {61237.2421875L, 6, 3}, {50000.0L, 6, 3},
};

void BM_FormatFixedReport(benchmark::State& state) {
  for (auto _ : state) {
    for (const FixedCase& c : ReportValues) {
      std::string text = FormatFixed(c.Value, c.Width, c.Decimals);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(ReportValues)));
}
BENCHMARK(BM_FormatFixedReport);

// The longest texts the report can show: a camera coordinate of the lowest
// 32-bit integer, and the light's y for an elevation of 90 degrees.
void BM_FormatFixedLongest(benchmark::State& state) {
  const long double values[] = {-2147483648.0L, 0.0018335598L, -0.0L};
  for (auto _ : state) {
    for (long double v : values) {
      std::string text = FormatFixed(v, 6, 3);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_FormatFixedLongest);

}  // namespace
