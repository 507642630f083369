// Outputs that cannot be written, inputs that are not files, outputs that
// replace existing files, and a device that fills up at every kind of write
// of the output stage, end to end with the bundled sample: the status, the
// exact screen and the files each failure leaves.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/file_format.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"
#include "tests/support/sample_run.h"
#include "tests/support/screen.h"
#include "tests/support/terminal.h"
#include "tests/support/tervolk_run.h"

namespace {

struct FaultCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::map<std::string, RunFile> Files;
  std::map<std::string, mode_t> Directories;
  int Status;
  std::vector<std::string> Rows;
  // The regular files afterwards; "SCENE" stands for the sample's scene.
  std::map<std::string, std::string> FilesAfter;
  bool Unprivileged = false;
  // Symbolic links made before the start: name, target.
  std::map<std::string, std::string> Links = {};
};

std::vector<FaultCase> FaultCases() {
  const std::map<std::string, RunFile> sample = {{"VALLEY.DEM", RunFile{Sample()}}};
  const std::map<std::string, std::string> sampleAfter = {{"VALLEY.DEM", Sample()}};
  auto withScene = [&](const std::string& name) {
    std::map<std::string, std::string> after = sampleAfter;
    after[name] = SceneMark;
    return after;
  };
  return {
      // The first write, ScenePrologue, fails: the error line stands on the
      // row after the Size Y line.
      // A link in the run's own directory, so that no run, however wrong its
      // name rules, can create a file among the devices.
      {"FullDevice",
       {"-iVALLEY", "-ofull"},
       sample,
       {},
       101,
       Then(RowsToSizes("VALLEY.DEM", "FULL.3DS"), {RunTimeErrorRow(101, SceneProloguePlace)}),
       sampleAfter,
       false,
       {{"FULL.3DS", "/dev/full"}}},
      {"MissingDirectory",
       {"-iVALLEY", "-oNODIR/OUT"},
       sample,
       {},
       2,
       Then(RowsToWriting("VALLEY.DEM", "NODIR/OUT.3DS"), {RunTimeErrorRow(2, OutputCreatePlace)}),
       sampleAfter},
      // As nobody when the tests run as root, so that the mode holds.
      {"DirectoryNotWritable",
       {"-iVALLEY", "-oLOCKED/OUT"},
       sample,
       {{"LOCKED", 0555}},
       13,
       Then(RowsToWriting("VALLEY.DEM", "LOCKED/OUT.3DS"), {RunTimeErrorRow(13, OutputCreatePlace)}),
       sampleAfter,
       true},
      {"OutputIsADirectory",
       {"-iVALLEY"},
       sample,
       {{"VALLEY.3DS", 0755}},
       21,
       Then(RowsToWriting("VALLEY.DEM", "VALLEY.3DS"), {RunTimeErrorRow(21, OutputCreatePlace)}),
       sampleAfter},
      {"InputIsADirectory",
       {"-iVALLEY"},
       {},
       {{"VALLEY.DEM", 0755}},
       3,
       {"", BannerTopRow, BannerMiddleRow, BannerBottomRow, "Could not open VALLEY.DEM"},
       {}},
      // An output that is the input, by any name that leads to it: the
      // create fails with EEXIST where it stands, the DEM keeps its bytes and
      // nothing is made.
      {"OutputIsTheInput",
       {"-iVALLEY", "-oValley.Dem"},
       sample,
       {},
       17,
       Then(RowsToWriting("VALLEY.DEM", "VALLEY.DEM"), {RunTimeErrorRow(17, OutputCreatePlace)}),
       sampleAfter},
      {"OutputIsTheInputInOtherCase",
       {"-ivalley", "-oVALLEY.DEM"},
       {{"valley.dem", RunFile{Sample()}}},
       {},
       17,
       Then(RowsToWriting("VALLEY.DEM", "VALLEY.DEM"), {RunTimeErrorRow(17, OutputCreatePlace)}),
       {{"valley.dem", Sample()}}},
      {"OutputNamesTheInputWithItsExtension",
       {"-iX", "-oX.DEM"},
       {{"X.DEM", RunFile{Sample()}}},
       {},
       17,
       Then(RowsToWriting("X.DEM", "X.DEM"), {RunTimeErrorRow(17, OutputCreatePlace)}),
       {{"X.DEM", Sample()}}},
      // The name derived from the input's is the input's own.
      {"DerivedOutputIsTheInput",
       {"-iterrain.3ds"},
       {{"TERRAIN.3DS", RunFile{Sample()}}},
       {},
       17,
       Then(RowsToWriting("TERRAIN.3DS", "TERRAIN.3DS"), {RunTimeErrorRow(17, OutputCreatePlace)}),
       {{"TERRAIN.3DS", Sample()}}},
      // The DEM the link leads to keeps its bytes (links are not counted
      // among the files left).
      {"OutputIsALinkToTheInput",
       {"-iVALLEY", "-olink"},
       sample,
       {},
       17,
       Then(RowsToWriting("VALLEY.DEM", "LINK.3DS"), {RunTimeErrorRow(17, OutputCreatePlace)}),
       sampleAfter,
       false,
       {{"LINK.3DS", "VALLEY.DEM"}}},
      {"OutputIsALinkInAnotherCaseToTheInputInAFolder",
       {"-imaps/valley", "-olink"},
       {{"maps/valley.dem", RunFile{Sample()}}},
       {},
       17,
       Then(RowsToWriting("MAPS/VALLEY.DEM", "LINK.3DS"), {RunTimeErrorRow(17, OutputCreatePlace)}),
       {{"maps/valley.dem", Sample()}},
       false,
       {{"link.3ds", "maps/valley.dem"}}},
      // A copy is another file, replaced like any.
      {"OutputIsACopyOfTheInput",
       {"-iVALLEY", "-oCOPY.DEM"},
       {{"VALLEY.DEM", RunFile{Sample()}}, {"COPY.DEM", RunFile{Sample()}}},
       {},
       0,
       CompleteRows("VALLEY.DEM", "COPY.DEM"),
       withScene("COPY.DEM")},
      {"LongerOutputReplaced",
       {"-iVALLEY"},
       {{"VALLEY.DEM", RunFile{Sample()}}, {"VALLEY.3DS", RunFile{std::string(SceneFileSize + 40000, '\xAA')}}},
       {},
       0,
       CompleteRows("VALLEY.DEM", "VALLEY.3DS"),
       withScene("VALLEY.3DS")},
  };
}

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.Name; }

class FaultTest : public testing::TestWithParam<std::tuple<FaultCase, bool>> {};

TEST_P(FaultTest, EndsWithTheStatusTheScreenAndTheFilesOfTheFailure) {
  const auto& [fault, terminal] = GetParam();
  if (fault.Links.count("FULL.3DS") != 0 && access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  if (fault.Unprivileged && !UnprivilegedRunUnavailable().empty()) GTEST_SKIP() << UnprivilegedRunUnavailable();
  RunSetup setup;
  setup.Arguments = fault.Arguments;
  setup.Files = fault.Files;
  setup.Directories = fault.Directories;
  setup.Links = fault.Links;
  setup.Unprivileged = fault.Unprivileged;
  setup.Terminal = terminal;
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, fault.Status));
  ExpectScreen(setup, result, fault.Rows);
  ExpectFilesAfter(result, fault.FilesAfter);
}

INSTANTIATE_TEST_SUITE_P(Hostile, FaultTest, testing::Combine(testing::ValuesIn(FaultCases()), testing::Bool()),
                         [](const testing::TestParamInfo<FaultTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "_Terminal" : "_Log");
                         });

// A regular file on a file system that fills up: the write that finds no
// room fails with ENOSPC, which the run reports as a short write, 101, like
// a full device. A small tmpfs is the full file system; mounting it needs
// root, so elsewhere the test is skipped.
struct MountedTmpfs {
  std::string Directory;
  bool Mounted = false;
  ~MountedTmpfs() {
    if (Mounted) umount2(Directory.c_str(), MNT_DETACH);
    if (!Directory.empty()) RemoveFreshDirectory(Directory);
  }
};

std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

TEST(FullFileSystem, ARegularFileEndsWithAShortWrite) {
  ASSERT_EQ(SampleScene().size(), SceneFileSize) << "the sample itself does not convert";
  MountedTmpfs full;
  full.Directory = MakeFreshDirectory("full");
  ASSERT_NE(full.Directory, "");
  // 256 KiB: room for the vertex list and 30 face rows.
  full.Mounted = mount("tmpfs", full.Directory.c_str(), "tmpfs", 0, "size=256k") == 0;
  if (!full.Mounted) GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);

  RunSetup setup;
  setup.Arguments = {"-iVALLEY", "-o" + full.Directory + "/out"};
  setup.Files = {{"VALLEY.DEM", RunFile{Sample()}}};
  RunResult result = RunTervolk(setup);
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 101));
  const std::string written = FileBytes(full.Directory + "/OUT.3DS");
  ASSERT_TRUE(written.size() > FaceRecords.Begin && written.size() < FaceRecords.End)
      << "the file system filled up at " << written.size() << " bytes, not inside the face rows";
  EXPECT_TRUE(written == SampleScene().substr(0, written.size())) << "the bytes written before the failure differ";
  const size_t faceRows = (written.size() - FaceRecords.Begin) / FaceRowSize;
  const std::vector<std::string> expected = Then(
      RowsToSizes("VALLEY.DEM", AsciiUpper(full.Directory) + "/OUT.3DS"),
      {"  Vertices : 16641", "  Faces    : " + std::to_string(256 * faceRows) + RunTimeErrorRow(101, FaceRowPlace)});
  ExpectScreen(setup, result, expected);
  ExpectFilesAfter(result, {{"VALLEY.DEM", Sample()}});
}

}  // namespace
