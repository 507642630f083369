// Names that stretch the command line, end to end: bytes 128 to 255 are
// ordinary word characters and are neither upper-cased nor matched ignoring
// case; names are texts of at most 255 characters, and the whole name
// reaches the file system, however long; a name that leads to the input is
// never its output.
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
  // Directories made after the files, with their modes.
  std::map<std::string, mode_t> Directories = {};
};

std::vector<std::string> BelowBanner(const std::vector<std::string>& rows) {
  return std::vector<std::string>(rows.begin() + 4, rows.end());
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::vector<NameCase> NameCases() {
  const std::string a79(79, 'A');
  const std::string a236(236, 'A');
  const std::string a254 = std::string(254, 'A') + ".";
  const std::string a255(255, 'A');
  const std::string c79(79, 'C');
  const std::string d79(79, 'D');
  const std::string other = "not a DEM file";
  // 89 characters: its first 79 end inside the folder's name.
  const std::string survey =
      "exports/alps-north-face-high-resolution-survey-of-the-upper-valley-taken-in-december-2026";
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
      // is the same 255 characters, the input itself, which is kept. The file
      // of its first 79 characters is another file.
      {"Name254",
       {"-i" + std::string(254, 'A')},
       {{a254, Sample()}, {a79, Sample()}},
       17,
       Then(BelowBanner(RowsToWriting(a236, a236)), {RunTimeErrorRow(17, OutputCreatePlace)}),
       {{a254, Sample()}, {a79, Sample()}}},
      // Only ".DE" fits, and the derived output ends in ".3D": cut to 79
      // characters, both names would be the file of the first 79, and its
      // scene would replace the DEM it was read from.
      {"Name252",
       {"-i" + std::string(252, 'A')},
       {{std::string(252, 'A') + ".DE", Sample()}, {a79, Sample()}},
       0,
       BelowBanner(CompleteRows(a236, a236)),
       {{std::string(252, 'A') + ".DE", Sample()}, {std::string(252, 'A') + ".3D", SceneMark}, {a79, Sample()}}},
      // No room for ".DEM": no "." to derive from, so the output is 3DS.3DS.
      {"Name255",
       {"-i" + std::string(255, 'A')},
       {{a255, Sample()}, {a79, other}},
       0,
       BelowBanner(CompleteRows(a236, "3DS.3DS")),
       {{a255, Sample()}, {a79, other}, {"3DS.3DS", SceneMark}}},
      {"Name256",
       {"-i" + std::string(256, 'A')},
       {{a255, Sample()}, {a79, other}},
       0,
       BelowBanner(CompleteRows(a236, "3DS.3DS")),
       {{a255, Sample()}, {a79, other}, {"3DS.3DS", SceneMark}}},
      {"OutputName256",
       {"-iVALLEY", "-o" + std::string(256, 'B')},
       {{"VALLEY.DEM", Sample()}, {std::string(79, 'B'), other}},
       0,
       BelowBanner(CompleteRows("VALLEY.DEM", std::string(236, 'B'))),
       {{"VALLEY.DEM", Sample()}, {std::string(79, 'B'), other}, {std::string(255, 'B'), SceneMark}}},
      {"InputDiffersAtThe80th",
       {"-i" + c79 + "X"},
       {{c79, Sample()}, {c79 + "X.DEM", Sample()}},
       0,
       BelowBanner(CompleteRows(c79 + "X.DEM", c79 + "X.3DS")),
       {{c79, Sample()}, {c79 + "X.DEM", Sample()}, {c79 + "X.3DS", SceneMark}}},
      {"OutputDiffersAtThe80th",
       {"-iVALLEY", "-o" + d79 + "Y"},
       {{"VALLEY.DEM", Sample()}, {d79 + "Y.3DS", "old"}, {d79, other}},
       0,
       BelowBanner(CompleteRows("VALLEY.DEM", d79 + "Y.3DS")),
       {{"VALLEY.DEM", Sample()}, {d79 + "Y.3DS", SceneMark}, {d79, other}}},
      // The scene goes into the long folder (found ignoring case), and the
      // file named by the first 79 characters of the path keeps its bytes.
      {"LongOutputPathBesideAFileOfItsFirst79Characters",
       {"-iVALLEY", "-o" + survey + "/scene"},
       {{"VALLEY.DEM", Sample()}, {survey.substr(0, 79), other}},
       0,
       BelowBanner(CompleteRows("VALLEY.DEM", Upper(survey) + "/SCENE.3DS")),
       {{"VALLEY.DEM", Sample()}, {survey.substr(0, 79), other}, {survey + "/SCENE.3DS", SceneMark}},
       {{survey, 0755}}},
      {"LongPathToAnExistingInputOpens",
       {"-i" + survey + "/valley"},
       {{survey + "/valley.dem", Sample()}},
       0,
       BelowBanner(CompleteRows(Upper(survey) + "/VALLEY.DEM", Upper(survey) + "/VALLEY.3DS")),
       {{survey + "/valley.dem", Sample()}, {survey + "/VALLEY.3DS", SceneMark}}},
  };
}

void PrintTo(const NameCase& nameCase, std::ostream* out) { *out << nameCase.Name; }

class NameTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameTest, BehavesAsTheCommandLineSays) {
  const NameCase& nameCase = GetParam();
  RunSetup setup;
  setup.Arguments = nameCase.Arguments;
  for (const auto& [name, bytes] : nameCase.Files) setup.Files[name] = RunFile{bytes};
  setup.Directories = nameCase.Directories;
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, nameCase.Status));
  ExpectScreen(setup, result, Screen(nameCase.Rows));
  ExpectFilesAfter(result, nameCase.FilesAfter);
}

INSTANTIATE_TEST_SUITE_P(Hostile, NameTest, testing::ValuesIn(NameCases()),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.Name; });

}  // namespace
