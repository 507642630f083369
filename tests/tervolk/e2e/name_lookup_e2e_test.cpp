// Which files a conversion reads and replaces when names on disk differ from
// the upper-case names of the command line only in case: an exact entry
// beside a case variant of it, outputs stored in lower case, directories
// given in another case. An output that names the input is refused
// (device_fault_e2e_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/sample_run.h"
#include "tests/support/screen.h"
#include "tests/support/tervolk_run.h"

namespace {

struct LookupCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::map<std::string, std::string> Files;
  // The names the "Reading" and "Writing" lines show.
  std::string InputShown;
  std::string OutputShown;
  // The regular files afterwards; SceneMark stands for the sample's scene.
  std::map<std::string, std::string> FilesAfter;
  // Directories and their modes, made after the files.
  std::map<std::string, mode_t> Directories = {};
  bool Unprivileged = false;
};

std::vector<LookupCase> LookupCases() {
  const std::string other = "not a DEM file";
  return {
      {"ExactInputBesideAVariant",
       {"-ivalley"},
       {{"VALLEY.DEM", Sample()}, {"valley.dem", other}},
       "VALLEY.DEM",
       "VALLEY.3DS",
       {{"VALLEY.DEM", Sample()}, {"valley.dem", other}, {"VALLEY.3DS", SceneMark}}},
      {"LowerCaseOutputIsReplaced",
       {"-iVALLEY"},
       {{"VALLEY.DEM", Sample()}, {"valley.3ds", "old"}},
       "VALLEY.DEM",
       "VALLEY.3DS",
       {{"VALLEY.DEM", Sample()}, {"valley.3ds", SceneMark}}},
      {"LowerCaseInputAndOutput",
       {"-iVALLEY"},
       {{"valley.dem", Sample()}, {"valley.3ds", "old"}},
       "VALLEY.DEM",
       "VALLEY.3DS",
       {{"valley.dem", Sample()}, {"valley.3ds", SceneMark}}},
      {"ExactOutputBesideAVariant",
       {"-iVALLEY"},
       {{"VALLEY.DEM", Sample()}, {"VALLEY.3DS", "old"}, {"valley.3ds", "other"}},
       "VALLEY.DEM",
       "VALLEY.3DS",
       {{"VALLEY.DEM", Sample()}, {"VALLEY.3DS", SceneMark}, {"valley.3ds", "other"}}},
      // "Valley.3ds" comes before "valley.3ds" in byte order.
      {"FirstOfTwoOutputVariants",
       {"-iVALLEY"},
       {{"VALLEY.DEM", Sample()}, {"valley.3ds", "lower"}, {"Valley.3ds", "mixed"}},
       "VALLEY.DEM",
       "VALLEY.3DS",
       {{"VALLEY.DEM", Sample()}, {"valley.3ds", "lower"}, {"Valley.3ds", SceneMark}}},
      {"DirectoryInAnotherCase",
       {"-imaps/valley"},
       {{"Maps/valley.dem", Sample()}},
       "MAPS/VALLEY.DEM",
       "MAPS/VALLEY.3DS",
       {{"Maps/valley.dem", Sample()}, {"Maps/VALLEY.3DS", SceneMark}}},
      {"ExactDirectoryBesideAVariant",
       {"-iVALLEY", "-omaps/scene"},
       {{"VALLEY.DEM", Sample()}, {"MAPS/keep", "a"}, {"maps/keep", "b"}},
       "VALLEY.DEM",
       "MAPS/SCENE.3DS",
       {{"VALLEY.DEM", Sample()}, {"MAPS/keep", "a"}, {"maps/keep", "b"}, {"MAPS/SCENE.3DS", SceneMark}}},
      // A directory that can be searched but not listed: its entries that
      // exist as written are found, and the directory below it is listed.
      {"ExactEntryOfADirectoryThatCannotBeListed",
       {"-ilocked/sub/valley"},
       {{"LOCKED/SUB/valley.dem", Sample()}},
       "LOCKED/SUB/VALLEY.DEM",
       "LOCKED/SUB/VALLEY.3DS",
       {{"LOCKED/SUB/valley.dem", Sample()}, {"LOCKED/SUB/VALLEY.3DS", SceneMark}},
       {{"LOCKED", 0311}},
       true},
  };
}

void PrintTo(const LookupCase& lookupCase, std::ostream* out) { *out << lookupCase.Name; }

class LookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, ReadsAndReplacesTheFilesTheRulesName) {
  const LookupCase& lookupCase = GetParam();
  if (lookupCase.Unprivileged && !UnprivilegedRunUnavailable().empty()) GTEST_SKIP() << UnprivilegedRunUnavailable();
  RunSetup setup;
  setup.Arguments = lookupCase.Arguments;
  for (const auto& [name, bytes] : lookupCase.Files) setup.Files[name] = RunFile{bytes};
  setup.Directories = lookupCase.Directories;
  setup.Unprivileged = lookupCase.Unprivileged;
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 0));
  ExpectScreen(setup, result, CompleteRows(lookupCase.InputShown, lookupCase.OutputShown));
  ExpectFilesAfter(result, lookupCase.FilesAfter);
}

INSTANTIATE_TEST_SUITE_P(Lookup, LookupTest, testing::ValuesIn(LookupCases()),
                         [](const testing::TestParamInfo<LookupCase>& info) { return info.param.Name; });

}  // namespace
