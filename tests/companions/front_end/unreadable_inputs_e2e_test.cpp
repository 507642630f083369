// What tervolk-preview and tervolk-export say of an input they cannot read
// whole: a named pipe or a device as the scene, a tile's scene or
// description, a description or a palette is named for what it is, and a
// file past a reader's limit (sparse files, made once, reached through
// links) by the limit. Nothing is written in any case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/companions/scene_read/converted_mosaic.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"

namespace {

// Sparse files just past each limit, in a folder of their own kept for the
// whole program.
struct LargeFiles {
  std::string Folder;
  std::string Failure;
  LargeFiles() {
    Folder = MakeFreshDirectory("large-inputs");
    if (Folder.empty()) {
      Failure = "no fresh directory";
      return;
    }
    const std::map<std::string, off_t> sizes = {{"scene.3ds", (off_t{64} << 20) + 1},
                                                {"palette.txt", (off_t{4} << 20) + 1},
                                                {"terrain.json", off_t{598638} + 1},
                                                {"big.mosaic.json", off_t{207162428} + 1}};
    for (const auto& [name, size] : sizes) {
      const std::string path = Folder + "/" + name;
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ftruncate(fd, size) != 0) Failure = "cannot make " + path;
      if (fd >= 0) close(fd);
    }
  }
  ~LargeFiles() {
    if (!Folder.empty()) RemoveFreshDirectory(Folder);
  }
  LargeFiles(const LargeFiles&) = delete;
  LargeFiles& operator=(const LargeFiles&) = delete;
};

const LargeFiles& Large() {
  static const LargeFiles large;
  return large;
}

struct Case {
  const char* Label;
  const char* Binary;
  std::vector<std::string> Arguments;
  std::vector<std::string> Fifos;
  std::map<std::string, std::string> Links;  // name -> a large file's name, or an absolute path
  std::vector<std::string> Removed;          // the mosaic's files taken away for a pipe in their place
  int Status;
  std::string Errors;  // what standard error starts with
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.Label; }

const std::string Preview = "tervolk-preview: ";
const std::string Export = "tervolk-export: ";
const std::string Pipe = "a named pipe, not a regular file";

const Case Cases[] = {
    {"SceneIsAPipe",
     TERVOLK_PREVIEW_BINARY,
     {"s.3ds", "o.png"},
     {"s.3ds"},
     {},
     {},
     1,
     Preview + "s.3ds: cannot read: " + Pipe + "\n"},
    {"SceneIsADevice",
     TERVOLK_EXPORT_BINARY,
     {"/dev/zero", "o.glb"},
     {},
     {},
     {},
     1,
     Export + "/dev/zero: cannot read: a character device, not a regular file\n"},
    {"PaletteIsAPipe",
     TERVOLK_PREVIEW_BINARY,
     {"--colours", "p.txt", "JB_R1C1.3DS", "o.png"},
     {"p.txt"},
     {},
     {},
     1,
     Preview + "p.txt: cannot be read: " + Pipe + "\n"},
    {"NamedDescriptionIsAPipe",
     TERVOLK_EXPORT_BINARY,
     {"--terrain", "d.json", "JB_R1C1.3DS", "o.glb"},
     {"d.json"},
     {},
     {},
     1,
     Export + "d.json: cannot read: " + Pipe + "\n"},
    {"DescriptionBesideIsAPipe",
     TERVOLK_EXPORT_BINARY,
     {"S.3DS", "o.glb"},
     {"S.terrain.json"},
     {{"S.3DS", "JB_R1C1.3DS"}},
     {},
     0,
     Export + "S.terrain.json: warning: cannot be read: " + Pipe + "; not used\n"},
    {"MosaicDescriptionIsAPipe",
     TERVOLK_PREVIEW_BINARY,
     {"m.mosaic.json", "o.png"},
     {"m.mosaic.json"},
     {},
     {},
     1,
     Preview + "m.mosaic.json: cannot be read: " + Pipe + "\n"},
    {"TilesSceneIsAPipe",
     TERVOLK_PREVIEW_BINARY,
     {"jb.mosaic.json", "o.png"},
     {"JB_R1C2.3DS"},
     {},
     {"JB_R1C2.3DS"},
     1,
     Preview + "jb.mosaic.json: tile R1C2: JB_R1C2.3DS: cannot read: " + Pipe + "\n"},
    {"TilesDescriptionIsAPipe",
     TERVOLK_EXPORT_BINARY,
     {"jb.mosaic.json", "o.stl"},
     {"jb_R2C1.terrain.json"},
     {},
     {"jb_R2C1.terrain.json"},
     1,
     Export + "jb.mosaic.json: tile R2C1: jb_R2C1.terrain.json cannot be read: " + Pipe + "\n"},
    {"SceneTooLarge",
     TERVOLK_EXPORT_BINARY,
     {"big.3ds", "o.glb"},
     {},
     {{"big.3ds", "scene.3ds"}},
     {},
     1,
     Export + "big.3ds: cannot read: larger than the 64 MiB a scene can be\n"},
    {"PaletteTooLarge",
     TERVOLK_PREVIEW_BINARY,
     {"--colours", "p.txt", "JB_R1C1.3DS", "o.png"},
     {},
     {{"p.txt", "palette.txt"}},
     {},
     1,
     Preview + "p.txt: cannot be read: larger than the 4 MiB a palette can be\n"},
    {"NamedDescriptionTooLarge",
     TERVOLK_PREVIEW_BINARY,
     {"--terrain", "d.json", "JB_R1C1.3DS", "o.png"},
     {},
     {{"d.json", "terrain.json"}},
     {},
     1,
     Preview + "d.json: is larger than 598638 bytes, twice the largest terrain description tervolk-import writes\n"},
    {"MosaicDescriptionTooLarge",
     TERVOLK_EXPORT_BINARY,
     {"big.mosaic.json", "o.glb"},
     {},
     {{"big.mosaic.json", "big.mosaic.json"}},
     {},
     1,
     Export + "big.mosaic.json: is larger than 207162428 bytes, twice the largest mosaic description tervolk-import "
              "writes\n"},
};

class UnreadableInput : public testing::TestWithParam<Case> {};

TEST_P(UnreadableInput, IsNamedForWhatItIs) {
  const Case& c = GetParam();
  ASSERT_EQ(TwoByTwoMosaic().Failure, "");
  ASSERT_EQ(Large().Failure, "");
  RunSetup setup;
  setup.Files = FolderFiles(TwoByTwoMosaic().Folder);
  for (const std::string& name : c.Removed) setup.Files.erase(name);
  setup.Arguments = c.Arguments;
  setup.Fifos = c.Fifos;
  for (const auto& [name, target] : c.Links) {
    setup.Links[name] = target[0] == '/' || setup.Files.count(target) != 0 ? target : Large().Folder + "/" + target;
  }
  const RunResult run = RunBinary(c.Binary, setup);
  ASSERT_EQ(run.SetupFailure, "");
  EXPECT_EQ(run.ExitStatus, c.Status);
  EXPECT_EQ(run.Errors.substr(0, c.Errors.size()), c.Errors);
  // Nothing written but what a run that succeeds writes.
  EXPECT_EQ(run.Files.count(c.Arguments.back()), c.Status == 0 ? 1u : 0u);
  for (const auto& [name, bytes] : run.Files) {
    // A link is listed as the file it leads to: the large ones lie outside.
    const bool given = setup.Files.count(name) != 0 || name.rfind("../", 0) == 0;
    EXPECT_TRUE(given || (c.Status == 0 && name == c.Arguments.back())) << name << " is new";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableInput, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.Label); });

}  // namespace
