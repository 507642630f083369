// Closed standard descriptors at the start: the files of the run must never
// take their numbers, or the report is written into the DEM or the 3DS file.
// With any of them closed, the input stays as it was, the scene is the one a
// normal run writes, and the status is that of a normal run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/sample_run.h"
#include "tests/support/screen.h"
#include "tests/support/tervolk_run.h"

namespace {

struct ClosedCase {
  const char* Name;
  std::vector<int> Closed;
  std::vector<std::string> Arguments;
  int Status;
  // The screen, when standard output is open.
  std::vector<std::string> Rows;
  // Every regular file afterwards; SceneMark stands for the normal scene.
  std::map<std::string, std::string> FilesAfter;
};

void PrintTo(const ClosedCase& c, std::ostream* out) { *out << c.Name; }

std::vector<ClosedCase> ClosedCases() {
  const std::map<std::string, std::string> converted = {{"VALLEY.DEM", Sample()}, {"VALLEY.3DS", SceneMark}};
  const std::map<std::string, std::string> untouched = {{"VALLEY.DEM", Sample()}};
  return {
      // The input would be opened as descriptor 1 and the report written
      // into it.
      {"OutputClosed", {1}, {"-iVALLEY"}, 0, {}, converted},
      {"AllThreeClosed", {0, 1, 2}, {"-iVALLEY"}, 0, {}, converted},
      {"InputAndOutputClosed", {0, 1}, {"-iVALLEY"}, 0, {}, converted},
      {"InputClosed", {0}, {"-iVALLEY"}, 0, CompleteRows("VALLEY.DEM", "VALLEY.3DS"), converted},
      {"ErrorsClosed", {2}, {"-iVALLEY"}, 0, CompleteRows("VALLEY.DEM", "VALLEY.3DS"), converted},
      // The input is never its output, whichever descriptor it had.
      {"OutputClosedOutputIsTheInput", {1}, {"-iVALLEY", "-oVALLEY.DEM"}, 17, {}, untouched},
      {"OutputClosedInputMissing", {1}, {"-iNOFILE"}, 3, {}, untouched},
      // ENOENT for the missing folder; the screen that says so is dropped.
      {"OutputClosedFolderMissing", {1, 2}, {"-iVALLEY", "-oNOWHERE/SCENE"}, 2, {}, untouched},
  };
}

class ClosedStandardDescriptor : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStandardDescriptor, TakesNoFileOfTheRun) {
  const ClosedCase& c = GetParam();
  ASSERT_FALSE(SampleScene().empty()) << "the sample does not convert with every descriptor open";
  RunSetup setup;
  setup.Arguments = c.Arguments;
  setup.Files = {{"VALLEY.DEM", RunFile{Sample()}}};
  setup.ClosedDescriptors = c.Closed;
  RunResult result = RunTervolk(setup);
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, c.Status));
  ExpectScreen(setup, result, c.Rows);
  ExpectFilesAfter(result, c.FilesAfter);
}

INSTANTIATE_TEST_SUITE_P(StandardStreams, ClosedStandardDescriptor, testing::ValuesIn(ClosedCases()),
                         [](const testing::TestParamInfo<ClosedCase>& info) { return std::string(info.param.Name); });

}  // namespace
