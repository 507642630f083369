/*
 * Checks FileSystemName against real directory entries: the fixture fills a fresh directory, and
 * the tests ask for its names in other cases, with backslashes or with parts that match nothing.
 * The parameterized cases compare the whole resolved text with an expected string. Two further
 * tests cover absolute names and confirm that the upper-cased form of each created file resolves
 * to something that exists. The directory has to be on a case-sensitive file system, since "dup"
 * holds three names that differ only in case.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/names.h"
#include "tests/support/fresh_directory.h"

namespace {

// A fresh directory of real files, made the working directory while a test
// runs, so that relative names resolve in it.
class NameDirectory : public FreshDirectoryTest {
 protected:
  NameDirectory() : FreshDirectoryTest("names") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FreshDirectoryTest::SetUp());
    // mkdir makes one level at a time, so "deep" has to come before "deep/Inner".
    for (const char* dir : {"samples", "Mixed", "dup", "deep", "deep/Inner"}) ASSERT_EQ(mkdir(dir, 0755), 0) << dir;
    // Several names sit just beside a wrong match. "samples/" and 71 letters make 79 characters,
    // the whole length at which a shortened lookup would find this file. "`" and "{" lie 32 above
    // "@" and "[", so a fold reaching one byte too far would match them.
    for (const std::string& file :
         {std::string("samples/valley.dem"), std::string("Mixed/File.TXT"), std::string("dup/abc"),
          std::string("dup/Abc"), std::string("dup/ABC"), std::string("deep/Inner/alps.dem"), std::string("caf\xE9"),
          std::string("samples/") + std::string(71, 'a'), "deep/Inner/" + std::string(100, 'b') + ".dem",
          std::string("alpha"), std::string("zebra"), std::string("`at"), std::string("at{")})
      MakeFile(file);
  }
  void MakeFile(const std::string& path) {
    created_.push_back(path);
    // O_EXCL makes a name that already exists fail here, so "dup/Abc" cannot quietly reopen
    // "dup/abc".
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
  }
  // Paths as stored on disk, relative to the fresh directory; ResolvedNamesOpen derives its
  // upper-case names from them.
  std::vector<std::string> created_;
};

// Lengthens a name without leaving the directory: a count of 30 adds 60 characters.
std::string DotSlashes(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "./";
  return text;
}

struct NameCase {
  // Becomes the test's name suffix, so it must be unique and hold only characters that GoogleTest
  // accepts there.
  const char* Name;
  std::string Given;
  // The full expected text, with "/" for each backslash; a component without an entry keeps its
  // written case.
  std::string Resolved;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.Name; }

class ResolvedNames : public NameDirectory, public testing::WithParamInterface<NameCase> {};

TEST_P(ResolvedNames, MatchTheEntriesIgnoringCase) {
  const NameCase& c = GetParam();
  EXPECT_EQ(FileSystemName(c.Given), c.Resolved) << "name: " << c.Given;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvedNames,
    testing::Values(
        NameCase{"UpperCaseFindsLowerCase", "SAMPLES/VALLEY.DEM", "samples/valley.dem"},
        NameCase{"BackslashSeparates", "SAMPLES\\VALLEY.DEM", "samples/valley.dem"},
        NameCase{"ExactNameStays", "samples/valley.dem", "samples/valley.dem"},
        NameCase{"MixedCaseOnDisk", "MIXED\\FILE.TXT", "Mixed/File.TXT"},
        NameCase{"ExactMatchBeforeOthers", "DUP/Abc", "dup/Abc"}, NameCase{"ExactLowerCaseMatch", "DUP/abc", "dup/abc"},
        NameCase{"FirstInByteOrderOtherwise", "DUP/aBc", "dup/ABC"},
        NameCase{"ThreeLevels", "DEEP\\INNER\\ALPS.DEM", "deep/Inner/alps.dem"},
        NameCase{"NothingMatchesDriveAndDirectory", "C:\\MAPS.OLD\\ALPS", "C:/MAPS.OLD/ALPS"},
        NameCase{"MissingFileInAFoundDirectory", "SAMPLES/NOFILE.DEM", "samples/NOFILE.DEM"},
        NameCase{"RestStaysAsWrittenAfterAMiss", "NOWHERE\\SAMPLES\\VALLEY.DEM", "NOWHERE/SAMPLES/VALLEY.DEM"},
        NameCase{"BelowAFileNothingMatches", "SAMPLES/VALLEY.DEM/X", "samples/valley.dem/X"},
        NameCase{"OnlyAsciiLettersFold", "CAF\xC9", "CAF\xC9"},
        // The ends of the alphabet fold; the bytes next to them ("@" and "["
        // below, "`" and "{" above) do not.
        NameCase{"FirstLetterFolds", "ALPHA", "alpha"}, NameCase{"LastLetterFolds", "ZEBRA", "zebra"},
        NameCase{"ByteBeforeAStays", "@AT", "@AT"}, NameCase{"ByteAfterZStays", "AT[", "AT["},
        NameCase{"ByteBeforeLowerAMatchesItself", "`AT", "`at"}, NameCase{"ByteAfterLowerZMatchesItself", "AT{", "at{"},
        NameCase{"BytesAboveAsciiMatchExactly", "CAF\xE9", "caf\xE9"},
        NameCase{"EmptyComponentsStay", "SAMPLES//VALLEY.DEM", "samples//valley.dem"},
        NameCase{"TrailingSeparatorStays", "SAMPLES\\", "samples/"},
        NameCase{"DotComponentsStay", ".\\SAMPLES\\..\\DEEP\\.\\INNER", "./samples/../deep/./Inner"},
        NameCase{"EmptyName", "", ""},
        // The whole name is looked up, however long: a file named by its
        // first 79 characters is another file.
        NameCase{"LongNameFoundWhole", "DEEP/INNER/" + std::string(100, 'B') + ".DEM",
                 "deep/Inner/" + std::string(100, 'b') + ".dem"},
        NameCase{"FirstCharactersOfALongNameAreNotIt", "SAMPLES/" + std::string(71, 'A') + "BBB",
                 "samples/" + std::string(71, 'A') + "BBB"},
        // 60 + 9 + 13 characters: the 79th falls on the file's "M".
        NameCase{"LastComponentPastThe79thKeptWhole", DotSlashes(30) + "SAMPLES//VALLEY.DEMXYZ",
                 DotSlashes(30) + "samples//VALLEY.DEMXYZ"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.Name); });

TEST_F(NameDirectory, AbsoluteNameResolvesFromTheRoot) {
  std::string upper = root_ + "/SAMPLES\\VALLEY.DEM";
  EXPECT_EQ(FileSystemName(upper), root_ + "/samples/valley.dem");
  // Relies on the host's own /tmp, and on no entry "/TMP" that would match exactly.
  EXPECT_EQ(FileSystemName("\\TMP"), "/tmp");
  EXPECT_EQ(FileSystemName("//TMP"), "//tmp");
}

TEST_F(NameDirectory, ResolvedNamesOpen) {
  for (const std::string& file : created_) {
    std::string upper;
    // Only "a" to "z" change, as 97 to 65; the byte E9 stays, since its upper-case form would not
    // match.
    for (char c : file) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    std::string resolved = FileSystemName(upper);
    // Only existence is checked, because the three files in "dup" all become "DUP/ABC" and so
    // share one result.
    EXPECT_EQ(access(resolved.c_str(), F_OK), 0) << upper << " gave " << resolved;
  }
}

}  // namespace
