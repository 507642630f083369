// The run as a user starts it: the banner, the command-line and open errors
// with their messages and statuses, the file names as the file system sees
// them, in both renderings of the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/bytes_text.h"
#include "tests/support/dem_builder.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen.h"
#include "tests/support/terminal.h"
#include "tests/support/tervolk_run.h"

namespace {

std::string Quoted(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "\"" : " \"") + word + "\"";
  return text.empty() ? "(no argument)" : text;
}

struct ErrorCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::vector<std::string> Rows;  // below the banner
  int Status;
  std::map<std::string, RunFile> Files = {};
  bool Unprivileged = false;
};

std::string LongName(size_t length) { return std::string(length, 'N'); }

const std::vector<ErrorCase>& ErrorCases() {
  static const std::vector<ErrorCase> cases = {
      {"NoArgument", {}, {"No option found in command line.", SyntaxRow}, 4},
      {"BlanksAndTabsOnly", {" \t ", "\t"}, {"No option found in command line.", SyntaxRow}, 4},
      {"WordWithoutOption", {"TERRAIN.DEM"}, {"Error in command line.", SyntaxRow}, 1},
      {"OutputOnly", {"-oX"}, {"No Input file name specified.", SyntaxRow}, 2},
      {"NoSuchInput", {"-iNOFILE"}, {"Could not open NOFILE.DEM"}, 3},
      {"LowerCaseNameUpperCased", {"-inofile.dem"}, {"Could not open NOFILE.DEM"}, 3},
      {"OtherLetter", {"-KX"}, {"Error in command line.", SyntaxRow}, 1},
      {"DashAlone", {"-"}, {"Error in command line.", SyntaxRow}, 1},
      {"OtherSwitch", {"/ITERRAIN"}, {"Error in command line.", SyntaxRow}, 1},
      {"BlankAfterLetter", {"-I", "TERRAIN"}, {"Error in command line.", SyntaxRow}, 1},
      // TERRAIN.DEM exists: the error of the second word comes before any open.
      {"SoundWordThenBadOne",
       {"-ITERRAIN", "-KX"},
       {"Error in command line.", SyntaxRow},
       1,
       {{"TERRAIN.DEM", RunFile{AsText(BuildDemFile(DemFields{}, UniformGrid(0)).Bytes)}}}},
      {"OutputOptionOnly", {"-OSCENE"}, {"No Input file name specified.", SyntaxRow}, 2},
      {"InputLetterOnly", {"-I"}, {"No Input file name specified.", SyntaxRow}, 2},
      // Taken whole, the element would be the name "A -OB.DEM".
      {"BlankInsideElementSplits", {"-ia -ob"}, {"Could not open A.DEM"}, 3},
      {"TabInsideElementSplits", {"-ia\t-kx"}, {"Error in command line.", SyntaxRow}, 1},
      {"ReadOnlyInput",
       {"-iterrain"},
       {"Could not open TERRAIN.DEM"},
       3,
       {{"TERRAIN.DEM", RunFile{AsText(BuildDemFile(DemFields{}, UniformGrid(0)).Bytes), 0444}}},
       true},
      // The message shows the whole name; a row longer than the screen
      // continues on the next one.
      {"LongNameShownWhole", {"-i" + LongName(100)}, {"Could not open " + LongName(100) + ".DEM"}, 3},
      // The message is one text of at most 255 characters.
      {"MessageCutAt255", {"-i" + LongName(250)}, {"Could not open " + LongName(240)}, 3},
  };
  return cases;
}

void PrintTo(const ErrorCase& errorCase, std::ostream* out) {
  *out << errorCase.Name << ": " << Quoted(errorCase.Arguments);
  for (const auto& [name, file] : errorCase.Files)
    *out << "; " << name << " mode " << std::oct << file.Mode << std::dec;
}

class ErrorScreenTest : public testing::TestWithParam<std::tuple<ErrorCase, Rendering>> {};

TEST_P(ErrorScreenTest, ShowsTheMessageAndEndsWithItsStatus) {
  const auto& [errorCase, rendering] = GetParam();
  if (errorCase.Unprivileged && !UnprivilegedRunUnavailable().empty()) GTEST_SKIP() << UnprivilegedRunUnavailable();
  RunSetup setup;
  setup.Arguments = errorCase.Arguments;
  setup.Files = errorCase.Files;
  setup.Terminal = rendering == Rendering::Terminal;
  setup.Unprivileged = errorCase.Unprivileged;
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, errorCase.Status));
  ExpectScreen(setup, result, Screen(errorCase.Rows));
  EXPECT_EQ(result.Files, FileBytes(errorCase.Files)) << "a file was made or changed";
  if (errorCase.Unprivileged) {
    EXPECT_EQ(result.RanUnprivileged, RunningAsRoot());
  }
}

INSTANTIATE_TEST_SUITE_P(Spine, ErrorScreenTest,
                         testing::Combine(testing::ValuesIn(ErrorCases()),
                                          testing::Values(Rendering::Log, Rendering::Terminal)),
                         [](const testing::TestParamInfo<ErrorScreenTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).Name) + RenderingSuffix(std::get<1>(info.param));
                         });

const std::regex ShortReadErrorRow("Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.");

// The upper-cased name finds the file whatever the case of its components.
// The file is too short for a header, so the run stops reading it, which
// shows that it was opened.
struct NameCase {
  const char* Name;
  std::string FileName;
  std::string Argument = "-isamples/valley";
  // The name as the "Reading" line shows it.
  std::string Shown = "SAMPLES/VALLEY.DEM";
};

void PrintTo(const NameCase& nameCase, std::ostream* out) { *out << nameCase.FileName; }

class NameResolutionTest : public testing::TestWithParam<std::tuple<NameCase, Rendering>> {};

TEST_P(NameResolutionTest, OpensTheFileWhateverItsCase) {
  const auto& [nameCase, rendering] = GetParam();
  RunSetup setup;
  setup.Arguments = {nameCase.Argument};
  setup.Files = {{nameCase.FileName, RunFile{std::string(10, '\x01')}}};
  setup.Terminal = rendering == Rendering::Terminal;
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 100));
  std::vector<std::string> rows = setup.Terminal ? TerminalRows(result.Output) : ScreenRows(result.Output);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 5), Screen({"Reading DEM file : " + nameCase.Shown}));
  EXPECT_TRUE(std::regex_match(rows[5], ShortReadErrorRow)) << rows[5];
  if (setup.Terminal) {
    EXPECT_EQ(TerminalCursorAfter(result.Output).Row, 7);
    EXPECT_EQ(TerminalCursorAfter(result.Output).Column, 1);
  } else {
    EXPECT_EQ(result.Output.back(), '\n');
    EXPECT_EQ(result.Output.find('\r'), std::string::npos);
  }
  EXPECT_EQ(result.Files, FileBytes(setup.Files)) << "the input was changed or an output made";
}

INSTANTIATE_TEST_SUITE_P(Spine, NameResolutionTest,
                         testing::Combine(testing::Values(NameCase{"LowerCase", "samples/valley.dem"},
                                                          NameCase{"UpperCase", "SAMPLES/VALLEY.DEM"},
                                                          NameCase{"MixedCase", "Samples/Valley.Dem"},
                                                          // The first and last letters, stored in lower case.
                                                          NameCase{"EndLetters", "az/zaza.dem", "-iAZ/zAzA",
                                                                   "AZ/ZAZA.DEM"}),
                                          testing::Values(Rendering::Log, Rendering::Terminal)),
                         [](const testing::TestParamInfo<NameResolutionTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).Name) + RenderingSuffix(std::get<1>(info.param));
                         });

// Nobody reads the report: the run ends as it would otherwise, not by SIGPIPE.
TEST(ClosedReport, KeepsTheExitStatus) {
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
  };
  for (const Case& closedCase : {Case{{}, 4}, Case{{"-iNOFILE"}, 3}, Case{{"-KX"}, 1}}) {
    RunSetup setup;
    setup.Arguments = closedCase.Arguments;
    setup.ClosedPipe = true;
    RunResult result = RunTervolk(setup);
    SCOPED_TRACE(Describe(setup, result));
    ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, closedCase.Status));
    EXPECT_TRUE(result.Files.empty());
  }
}

// Memory for the three banks is taken before the command line is looked at.
// Under a falling limit on the data segment the run either still opens its
// input (status 3), stops at the banks with run-time error 203, or never gets
// as far as its own code; somewhere in between lies a limit that gives 203.
TEST(NoMemory, StopsAtTheBanksWithRunTimeError203) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more memory than any limit that shows this";
#else
  const std::vector<std::string> stopped = Screen({"Runtime error 203 at 0001:0001."});
  const std::vector<std::string> opened = Screen({"Could not open NOFILE.DEM"});
  bool seen = false;
  for (unsigned long limit = 4UL << 20; limit >= 64UL << 10 && !seen; limit -= 16UL << 10) {
    RunSetup setup;
    setup.Arguments = {"-iNOFILE"};
    setup.DataLimitBytes = limit;
    RunResult run = RunTervolk(setup);
    ASSERT_TRUE(run.SetupFailure.empty()) << run.SetupFailure;
    if (run.ExitStatus == 3) {
      EXPECT_EQ(ScreenRows(run.Output), opened) << "limit " << limit;
      continue;
    }
    if (run.ExitStatus != 203) break;  // the limit is below what the process needs to start
    EXPECT_EQ(ScreenRows(run.Output), stopped) << "limit " << limit;
    seen = true;
  }
  EXPECT_TRUE(seen) << "no limit on the data segment made the banks fail";
#endif
}

}  // namespace
