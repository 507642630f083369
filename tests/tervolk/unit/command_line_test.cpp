/*
 * Runs ParseWords over a table of command-line words and checks the error code and, on success,
 * the input and output names it settles on. The rows cover upper-casing, added extensions, an
 * output name derived from the input, repeated options and the 255-character limit. UpperCase is
 * then checked on its own for each byte value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

struct ParseCase {
  const char* Name;
  std::vector<std::string> Words;
  ErrorCode Code;
  std::string Input;
  std::string Output;
};

// The brackets make empty words and blanks inside a word visible in a failure message.
std::string Printable(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += "[" + word + "]";
  return text;
}

class ParseWordsTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseWordsTable, SettlesNamesOrGivesTheCode) {
  const ParseCase& c = GetParam();
  // Starting text that must be replaced on success, so leftovers from an earlier parse cannot leak
  // into a name. After an error the names are not checked.
  std::string input = "stale", output = "stale";
  ErrorCode code = ParseWords(c.Words, input, output);
  ASSERT_EQ(code, c.Code) << "words " << Printable(c.Words);
  if (code != 0) return;
  EXPECT_EQ(input, c.Input) << "words " << Printable(c.Words);
  EXPECT_EQ(output, c.Output) << "words " << Printable(c.Words);
}

const std::string Long255(255, 'N');
const std::string Long252(252, 'N');

// Code 4 means no words, 1 a word that is not understood and 2 no input name; 1 wins over 2. A
// derived output is cut at the first dot, even one in a directory: C:\MAPS.OLD\ALPS gives
// C:\MAPS.3DS. Names stop at 255 characters, so 252 plus .DEM keeps just .DE.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseWordsTable,
    testing::Values(
        ParseCase{"NoWord", {}, 4, "", ""}, ParseCase{"LowerCaseName", {"-iterrain"}, 0, "TERRAIN.DEM", "TERRAIN.3DS"},
        ParseCase{"InputWithDotKept", {"-IAlps.ter", "-oScene"}, 0, "ALPS.TER", "SCENE.3DS"},
        ParseCase{"OutputWithDotKept", {"-iX", "-OScene."}, 0, "X.DEM", "SCENE."},
        ParseCase{"RepeatedInputAddsUp", {"-IA", "-IB"}, 0, "AB.DEM", "AB.3DS"},
        ParseCase{"EmptyOutputIsDerived", {"-IX", "-O"}, 0, "X.DEM", "X.3DS"},
        ParseCase{"InterleavedOptions", {"-oA", "-iB", "-Oc", "-iD"}, 0, "BD.DEM", "AC.3DS"},
        ParseCase{"DotInDirectory", {"-IC:\\MAPS.OLD\\ALPS"}, 0, "C:\\MAPS.OLD\\ALPS", "C:\\MAPS.3DS"},
        ParseCase{"RelativeDirectoryFirst", {"-I..\\ALPS.DEM"}, 0, "..\\ALPS.DEM", ".3DS"},
        ParseCase{"UnixDirectory", {"-imaps.old/alps"}, 0, "MAPS.OLD/ALPS", "MAPS.3DS"},
        // Only a to z change: "`" and "{" next to them stay.
        ParseCase{"EndsOfTheAlphabet", {"-i`az{"}, 0, "`AZ{.DEM", "`AZ{.3DS"},
        ParseCase{"HighCodesUnchanged", {"-i\xE9t\xE9\x84z"}, 0, "\xE9T\xE9\x84Z.DEM", "\xE9T\xE9\x84Z.3DS"},
        ParseCase{"BlankAfterLetter", {"-I", "TERRAIN"}, 1, "", ""}, ParseCase{"NoSwitch", {"TERRAIN.DEM"}, 1, "", ""},
        ParseCase{"OtherSwitchCharacter", {"/ITERRAIN"}, 1, "", ""}, ParseCase{"DashAlone", {"-"}, 1, "", ""},
        ParseCase{"OtherLetter", {"-KX"}, 1, "", ""},
        ParseCase{"BadWordAfterSoundOne", {"-ITERRAIN", "-KX"}, 1, "", ""},
        ParseCase{"BadWordBeforeMissingInput", {"-KX", "-O"}, 1, "", ""},
        ParseCase{"OnlyOutput", {"-OSCENE"}, 2, "", ""}, ParseCase{"OnlyEmptyInput", {"-I"}, 2, "", ""},
        ParseCase{"OnlyEmptyInputs", {"-i", "-I", "-o"}, 2, "", ""},
        ParseCase{"FullNameGetsNoExtension", {"-I" + Long255}, 0, Long255, "3DS.3DS"},
        ParseCase{"NearlyFullNameGetsPartOfExtension", {"-I" + Long252}, 0, Long252 + ".DE", Long252 + ".3D"},
        ParseCase{"RepeatsStopAt255",
                  {"-I" + std::string(200, 'A'), "-I" + std::string(200, 'B')},
                  0,
                  std::string(200, 'A') + std::string(55, 'B'),
                  "3DS.3DS"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.Name); });

TEST(UpperCase, ChangesOnlyTheLettersAToZ) {
  std::string all;
  // Includes the zero byte, which must not end the text early.
  for (int code = 0; code < 256; ++code) all += static_cast<char>(code);
  std::string upper = UpperCase(all);
  ASSERT_EQ(upper.size(), 256u);
  for (int code = 0; code < 256; ++code) {
    int expected = code >= 'a' && code <= 'z' ? code - 32 : code;
    // Goes through unsigned char because plain char may be signed, which would make codes from 128
    // up negative.
    EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<size_t>(code)]), expected) << "code " << code;
  }
}

}  // namespace
