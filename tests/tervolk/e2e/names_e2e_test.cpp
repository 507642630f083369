// Names that stretch the command line, end to end: bytes 128 to 255 are
// ordinary word characters and are neither upper-cased nor matched ignoring
// case; names are texts of at most 255 characters; only the first 79
// characters reach the file system.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/sample_run.h"
#include "tests/support/screen.h"
#include "tests/support/terminal.h"
#include "tests/support/tervolk_run.h"

namespace {

struct NameCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::map<std::string, std::string> Files;
  int Status;
  // Below the banner.
  std::vector<std::string> Rows;
  // The regular files afterwards; SceneMark stands for the sample's scene.
  std::map<std::string, std::string> FilesAfter;
};

std::vector<std::string> BelowBanner(const std::vector<std::string>& rows) {
  return std::vector<std::string>(rows.begin() + 4, rows.end());
}

std::vector<NameCase> NameCases() {
  const std::string a79(79, 'A');
  const std::string c79(79, 'C');
  const std::string d79(79, 'D');
  // Code page 437: 0xE9 is Θ, 0xC9 is ╔, 0xFF is a no-break space, 0x85 is à.
  return {
      {"HighBytesKeptAsTheyAre",
       {"-i\xE9t\xC9"},
       {{"\xE9T\xC9.DEM", Sample()}},
       0,
       BelowBanner(CompleteRows("ΘT╔.DEM", "ΘT╔.3DS")),
       {{"\xE9T\xC9.DEM", Sample()}, {"\xE9T\xC9.3DS", SceneMark}}},
      // 0xE9 and 0xC9 are é and É in Latin-1; only a to z change case.
      {"HighBytesNotMatchedIgnoringCase",
       {"-i\xE9"},
       {{"\xC9.DEM", Sample()}},
       3,
       {"Could not open Θ.DEM"},
       {{"\xC9.DEM", Sample()}}},
      {"HighByteInsideAWord", {"-iA\xFF-oB"}, {}, 3, {"Could not open A\u00A0-OB.DEM"}, {}},
      {"HighByteBeginsAWord",
       {"\x85-iVALLEY"},
       {{"VALLEY.DEM", Sample()}},
       1,
       {"Error in command line.", SyntaxRow},
       {{"VALLEY.DEM", Sample()}}},
      // 254 characters and the "." of ".DEM": the output name derived from it
      // is the same 255 characters, so the scene replaces the input.
      {"Name254",
       {"-i" + std::string(254, 'A')},
       {{a79, Sample()}},
       0,
       BelowBanner(CompleteRows(std::string(236, 'A'), std::string(236, 'A'))),
       {{a79, SceneMark}}},
      // No room for ".DEM": no "." to derive from, so the output is 3DS.3DS.
      {"Name255",
       {"-i" + std::string(255, 'A')},
       {{a79, Sample()}},
       0,
       BelowBanner(CompleteRows(std::string(236, 'A'), "3DS.3DS")),
       {{a79, Sample()}, {"3DS.3DS", SceneMark}}},
      {"Name256",
       {"-i" + std::string(256, 'A')},
       {{a79, Sample()}},
       0,
       BelowBanner(CompleteRows(std::string(236, 'A'), "3DS.3DS")),
       {{a79, Sample()}, {"3DS.3DS", SceneMark}}},
      {"OutputName256",
       {"-iVALLEY", "-o" + std::string(256, 'B')},
       {{"VALLEY.DEM", Sample()}},
       0,
       BelowBanner(CompleteRows("VALLEY.DEM", std::string(236, 'B'))),
       {{"VALLEY.DEM", Sample()}, {std::string(79, 'B'), SceneMark}}},
      // The file named with all 84 characters is never opened; the derived
      // output shares the first 79 characters with the input and replaces it.
      {"InputDiffersAtThe80th",
       {"-i" + c79 + "X"},
       {{c79, Sample()}, {c79 + "X.DEM", "not a DEM file"}},
       0,
       BelowBanner(CompleteRows(c79 + "X.DEM", c79 + "X.3DS")),
       {{c79, SceneMark}, {c79 + "X.DEM", "not a DEM file"}}},
      {"OutputDiffersAtThe80th",
       {"-iVALLEY", "-o" + d79 + "Y"},
       {{"VALLEY.DEM", Sample()}, {d79 + "Y.3DS", "old"}},
       0,
       BelowBanner(CompleteRows("VALLEY.DEM", d79 + "Y.3DS")),
       {{"VALLEY.DEM", Sample()}, {d79 + "Y.3DS", "old"}, {d79, SceneMark}}},
  };
}

void PrintTo(const NameCase& nameCase, std::ostream* out) { *out << nameCase.Name; }

class NameTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameTest, BehavesAsTheCommandLineSays) {
  const NameCase& nameCase = GetParam();
  RunSetup setup;
  setup.Arguments = nameCase.Arguments;
  for (const auto& [name, bytes] : nameCase.Files) setup.Files[name] = RunFile{bytes};
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, nameCase.Status));
  ExpectScreen(setup, result, Screen(nameCase.Rows));
  ExpectFilesAfter(result, nameCase.FilesAfter);
}

INSTANTIATE_TEST_SUITE_P(Hostile, NameTest, testing::ValuesIn(NameCases()),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.Name; });

}  // namespace
