// A close of the output file that fails, end to end. No local file system
// makes close fail, so these runs use tervolk_faults: the converter built
// over a platform whose output close can be told to report an error number.
// Without that switch it must behave exactly as tervolk does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/file_format.h"
#include "tests/support/run_binary.h"
#include "tests/support/sample_run.h"
#include "tests/support/screen.h"
#include "tests/support/terminal.h"

namespace {

RunSetup SampleSetup(std::vector<std::string> environment) {
  RunSetup setup;
  setup.Arguments = {"-iVALLEY"};
  setup.Files["VALLEY.DEM"] = RunFile{SampleDemBytes()};
  setup.Environment = std::move(environment);
  return setup;
}

TEST(OutputCloseFault, WithoutTheSwitchTheTestBuildIsTheConverter) {
  ASSERT_NE(SampleDemBytes(), "");
  const RunResult& converter = SampleRun();
  const RunResult faults = RunBinary(TERVOLK_FAULTS_BINARY, SampleSetup({}));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(converter, 0));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(faults, 0));
  EXPECT_EQ(faults.Output, converter.Output);
  EXPECT_EQ(faults.Files, converter.Files);
  ASSERT_EQ(converter.Files.count("VALLEY.3DS"), 1u);
  EXPECT_EQ(converter.Files.at("VALLEY.3DS").size(), SceneFileSize);
}

struct CloseCase {
  const char* Name;
  const char* Injected;  // the errno the close reports
  int Status;
  const char* ErrorRow;
};

// The failure comes after the light line, on the row below it; every byte
// was written before the close, so the scene is complete.
TEST(OutputCloseFault, IsARunTimeErrorAfterTheLightLine) {
  const RunResult& complete = SampleRun();
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(complete, 0));
  const std::vector<std::string> completeRows = ScreenRows(complete.Output);
  ASSERT_FALSE(completeRows.empty());
  ASSERT_EQ(completeRows.back(), ValleyCameraRows.back());

  const CloseCase cases[] = {
      {"InputOutputError", "5", 5, "Runtime error 005 at 0004:000C."},
      {"FullDeviceIsAShortWrite", "28", 101, "Runtime error 101 at 0004:000C."},
      {"QuotaExceeded", "122", 122, "Runtime error 122 at 0004:000C."},
  };
  for (const CloseCase& c : cases) {
    const RunResult result =
        RunBinary(TERVOLK_FAULTS_BINARY, SampleSetup({std::string("TERVOLK_FAIL_OUTPUT_CLOSE=") + c.Injected}));
    ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, c.Status)) << c.Name;
    EXPECT_EQ(ScreenRows(result.Output), Then(completeRows, {c.ErrorRow})) << c.Name << "\n"
                                                                           << ShowRows(ScreenRows(result.Output));
    EXPECT_EQ(result.Files, complete.Files) << c.Name;
  }
}

}  // namespace
