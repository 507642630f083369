// The lookup of names reads a directory only when a name as written cannot
// settle a component, and a run reads each directory at most once: the
// cases where trying the exact name first, or reusing an earlier read, could
// give another entry than reading the directory would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_steps.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/names.h"
#include "tests/support/dem_builder.h"
#include "tests/support/fresh_directory.h"

namespace {

void MakeFile(const std::string& path, const DemBytes& bytes = {}) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << path;
  close(fd);
}

// Names beside case variants of themselves, an output stored in lower case,
// a directory stored in mixed case, a dangling link beside a file that
// differs from it in case, names whose one letter is an end of the alphabet,
// and a directory whose names have no letters.
class ReadsDirectory : public FreshDirectoryTest {
 protected:
  ReadsDirectory() : FreshDirectoryTest("name-reads") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FreshDirectoryTest::SetUp());
    for (const char* dir : {"Maps", "2026"}) ASSERT_EQ(mkdir(dir, 0755), 0) << dir;
    for (const char* file :
         {"VALLEY.DEM", "valley.dem", "valley.3ds", "Maps/ALPS.DEM", "Maps/alps.3ds", "2026/0101", "link", "a1", "z1"})
      ASSERT_NO_FATAL_FAILURE(MakeFile(file));
    ASSERT_EQ(symlink("nowhere", "LINK"), 0);
  }
};

struct Lookup {
  std::string Given;
  std::string Resolved;
};

struct ReadsCase {
  const char* Name;
  // In order, with one DirectoryReads, as the input's and the output's
  // lookups of a run.
  std::vector<Lookup> Lookups;
  int Reads;
};

void PrintTo(const ReadsCase& c, std::ostream* os) { *os << c.Name; }

class LookupReads : public ReadsDirectory, public testing::WithParamInterface<ReadsCase> {};

TEST_P(LookupReads, FindTheEntryAReadWouldAndReadNoMore) {
  const ReadsCase& c = GetParam();
  DirectoryReads reads;
  for (const Lookup& lookup : c.Lookups) {
    EXPECT_EQ(FileSystemName(lookup.Given, reads), lookup.Resolved) << "name: " << lookup.Given;
    // Reads of its own agree with shared ones.
    EXPECT_EQ(FileSystemName(lookup.Given), lookup.Resolved) << "name alone: " << lookup.Given;
  }
  EXPECT_EQ(reads.Reads, c.Reads);
  EXPECT_EQ(reads.Listings.size(), static_cast<size_t>(c.Reads));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupReads,
    testing::Values(
        ReadsCase{"ExactUpperCaseBesideAVariant", {{"VALLEY.DEM", "VALLEY.DEM"}}, 0},
        ReadsCase{"ExactLowerCaseBesideAVariant", {{"valley.dem", "valley.dem"}}, 0},
        // "V" comes before "v" in byte order.
        ReadsCase{"VariantOfBothFindsTheFirstInByteOrder", {{"Valley.Dem", "VALLEY.DEM"}}, 1},
        ReadsCase{"LowerCaseOutputThatExists", {{"VALLEY.3DS", "valley.3ds"}}, 1},
        ReadsCase{"NewOutputStaysAsWritten", {{"AREA.3DS", "AREA.3DS"}}, 1},
        ReadsCase{"InputExactOutputNew", {{"VALLEY.DEM", "VALLEY.DEM"}, {"AREA.3DS", "AREA.3DS"}}, 1},
        ReadsCase{"InputAndOutputShareTheRead", {{"Valley.Dem", "VALLEY.DEM"}, {"VALLEY.3DS", "valley.3ds"}}, 1},
        ReadsCase{"DirectoryInAnotherCase", {{"MAPS/ALPS.DEM", "Maps/ALPS.DEM"}}, 1},
        ReadsCase{"DirectoryInAnotherCaseThenItsOutput",
                  {{"MAPS/ALPS.DEM", "Maps/ALPS.DEM"}, {"MAPS\\ALPS.3DS", "Maps/alps.3ds"}},
                  2},
        ReadsCase{"ExactDirectoryThenAVariantInIt", {{"Maps/ALPS.3DS", "Maps/alps.3ds"}}, 1},
        // "Maps/.." is the working directory: it is read once.
        ReadsCase{
            "OneDirectoryByTwoPaths", {{"VALLEY.3DS", "valley.3ds"}, {"MAPS/../Valley.3ds", "Maps/../valley.3ds"}}, 1},
        // A name whose one letter is "A" or "Z" has variants.
        ReadsCase{"OnlyLetterIsA", {{"A1", "a1"}}, 1}, ReadsCase{"OnlyLetterIsZ", {{"Z1", "z1"}}, 1},
        ReadsCase{"NamesWithoutLettersAreNotRead", {{"2026/0101", "2026/0101"}, {"2026/0102", "2026/0102"}}, 0},
        ReadsCase{"DanglingLinkIsAnExactEntry", {{"LINK", "LINK"}}, 0},
        ReadsCase{"VariantOfADanglingLink", {{"Link", "LINK"}}, 1},
        ReadsCase{"BelowAFileNothingIsRead", {{"VALLEY.DEM/X", "VALLEY.DEM/X"}}, 0},
        ReadsCase{"BelowAMissOnlyItsDirectoryIsRead", {{"NOWHERE/VALLEY.DEM", "NOWHERE/VALLEY.DEM"}}, 1},
        ReadsCase{"DotComponentsAreNotLookedUp", {{"./MAPS/../2026/.", "./Maps/../2026/."}}, 1}),
    [](const testing::TestParamInfo<ReadsCase>& info) { return std::string(info.param.Name); });

// A file made after a directory was read is still found as written: only
// case variants come from the earlier read.
TEST_F(ReadsDirectory, AnExactNameIsLookedUpAfterTheRead) {
  DirectoryReads reads;
  EXPECT_EQ(FileSystemName("Valley.Dem", reads), "VALLEY.DEM");
  ASSERT_NO_FATAL_FAILURE(MakeFile("Area.3ds"));
  EXPECT_EQ(FileSystemName("Area.3ds", reads), "Area.3ds");
  EXPECT_EQ(reads.Reads, 1);
}

// The input's lookup of a run starts its reads afresh, and the output's
// takes what that read.
class RunReads : public FreshDirectoryTest {
 protected:
  RunReads() : FreshDirectoryTest("run-reads") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FreshDirectoryTest::SetUp());
    console_ = open("/dev/null", O_WRONLY);
    ASSERT_GE(console_, 0);
    ConsoleStart(console_, ConsoleRendering::Log);
    ASSERT_NO_FATAL_FAILURE(MakeFile("valley.dem", BuildDemFile(DemFields{}, UniformGrid(1)).Bytes));
    ASSERT_NO_FATAL_FAILURE(MakeFile("valley.3ds"));
    InputName = "VALLEY.DEM";
  }
  void TearDown() override {
    if (FileIsOpen()) CloseFile();
    ConsoleFinish();
    close(console_);
    FreshDirectoryTest::TearDown();
  }
  int console_ = -1;
};

TEST_F(RunReads, TheOutputTakesTheInputsRead) {
  ASSERT_FALSE(Failed(ReadDemHeader()));
  EXPECT_EQ(RunDirectoryReads.Reads, 1);
  EXPECT_EQ(FileSystemName("VALLEY.3DS", RunDirectoryReads), "valley.3ds");
  EXPECT_EQ(RunDirectoryReads.Reads, 1);
}

TEST_F(RunReads, EachRunReadsAfresh) {
  ASSERT_FALSE(Failed(ReadDemHeader()));
  ASSERT_EQ(CloseFile(), 0);
  // What the first run read no longer holds.
  ASSERT_EQ(std::rename("valley.dem", "vALLEY.DEM"), 0);
  EXPECT_FALSE(Failed(ReadDemHeader()));
  EXPECT_EQ(RunDirectoryReads.Reads, 1);
}

}  // namespace
