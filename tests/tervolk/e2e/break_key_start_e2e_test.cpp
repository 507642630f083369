// The break key in the first moment of a run: a SIGINT that is already
// waiting when the binary starts is acted on like any other, after the text
// of the first console write, never by dying of the signal.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/screen.h"
#include "tests/support/terminal.h"
#include "tests/support/tervolk_run.h"

namespace {

class BreakKeyAtStart : public testing::TestWithParam<bool> {};

TEST_P(BreakKeyAtStart, StopsAfterTheFirstBannerLineWithStatus255) {
  const bool terminal = GetParam();
  const std::string sample = SampleDemBytes();
  RunSetup setup;
  setup.Arguments = {"-iVALLEY"};
  setup.Files = {{"VALLEY.DEM", RunFile{sample}}};
  setup.Terminal = terminal;
  setup.BreakKeyAtStart = true;
  RunResult result = RunTervolk(setup);
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 255));
  // The empty first row is a line end, not a write of text.
  const std::vector<std::string> expected = {"", BannerTopRow + "^C"};
  const std::vector<std::string> rows = terminal ? TerminalRows(result.Output) : ScreenRows(result.Output);
  EXPECT_EQ(rows, expected) << "screen:\n" << ShowRows(rows);
  EXPECT_EQ(result.Files, (std::map<std::string, std::string>{{"VALLEY.DEM", sample}}));
}

INSTANTIATE_TEST_SUITE_P(BreakKey, BreakKeyAtStart, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Terminal" : "Log"; });

}  // namespace
