// tervolk-import --tiles on a file system with too little room: the room is
// counted in whole blocks, so a mosaic whose bytes fit but whose blocks do
// not is refused before a file is written (on a small tmpfs, as root), one
// that just fits is written whole; and a write that fails half-way leaves
// nothing new (a file-size limit stops the second tile).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "tests/companions/import/real_rasters.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"

namespace {

const std::vector<std::string> Mosaic = {"--tiles", "4x4"};
const std::string Kept = "a file that was there before, which must survive\n";

// Every regular file of a folder, by name.
std::map<std::string, std::string> Listing(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    files[entry.path().filename().string()] = FileBytes(entry.path().string());
  }
  return files;
}

// The mosaic as the import writes it where room is no concern: file name
// (below out/) -> bytes.
std::map<std::string, std::string> FullMosaic() {
  RunSetup setup;
  setup.Files = RasterFiles("jacksboro.tif");
  setup.Files["out/.keep"].Bytes = "";
  setup.Arguments = {"jacksboro.tif", "out/jb"};
  setup.Arguments.insert(setup.Arguments.end(), Mosaic.begin(), Mosaic.end());
  const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  std::map<std::string, std::string> files;
  if (run.ExitStatus != 0) return files;
  for (const auto& [name, bytes] : run.Files) {
    if (name.rfind("out/jb", 0) == 0) files[name.substr(4)] = bytes;
  }
  return files;
}

struct MountedTmpfs {
  std::string Directory;
  bool Mounted = false;
  ~MountedTmpfs() {
    if (Mounted) umount2(Directory.c_str(), MNT_DETACH);
    if (!Directory.empty()) RemoveFreshDirectory(Directory);
  }
};

class MosaicRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MakeRealRasters().Failure, "");
    full_ = FullMosaic();
    ASSERT_EQ(full_.size(), 33U) << "16 tiles, their descriptions and the mosaic's";
  }
  std::map<std::string, std::string> full_;
};

// A tmpfs of pages pages holding the file Kept, or the reason there is none.
std::string MountRoom(MountedTmpfs& room, uint64_t pages) {
  room.Directory = MakeFreshDirectory("room");
  if (room.Directory.empty()) return "no fresh directory";
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const std::string size = "size=" + std::to_string(pages * page);
  room.Mounted = mount("tmpfs", room.Directory.c_str(), "tmpfs", 0, size.c_str()) == 0;
  if (!room.Mounted) return std::string("no tmpfs can be mounted here: ") + std::strerror(errno);
  const std::string kept = room.Directory + "/kept.txt";
  FILE* file = std::fopen(kept.c_str(), "wb");
  if (file == nullptr) return "cannot write " + kept;
  const bool written = std::fwrite(Kept.data(), 1, Kept.size(), file) == Kept.size();
  if (std::fclose(file) != 0 || !written) return "cannot write " + kept;
  return {};
}

RunResult ImportInto(const std::string& folder) {
  RunSetup setup;
  setup.Files = RasterFiles("jacksboro.tif");
  setup.Arguments = {"jacksboro.tif", folder + "/jb"};
  setup.Arguments.insert(setup.Arguments.end(), Mosaic.begin(), Mosaic.end());
  return RunBinary(TERVOLK_IMPORT_BINARY, setup);
}

TEST_F(MosaicRoomTest, BlocksNotBytesDecideTheRoom) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  uint64_t bytes = 0, blocks = 0;
  for (const auto& [name, content] : full_) {
    bytes += content.size();
    blocks += (content.size() + page - 1) / page;
  }
  // One page more for kept.txt; the bytes fit in the pages a page short of
  // the blocks.
  const uint64_t tightPages = blocks, enoughPages = blocks + 1;
  ASSERT_LE(bytes + page, tightPages * page) << "the files' last blocks leave less than a page spare";

  MountedTmpfs tight;
  if (const std::string why = MountRoom(tight, tightPages); !why.empty()) GTEST_SKIP() << why;
  struct statvfs room {};
  ASSERT_EQ(statvfs(tight.Directory.c_str(), &room), 0);
  ASSERT_EQ(room.f_frsize, page);
  const uint64_t free = static_cast<uint64_t>(room.f_bavail) * room.f_frsize;
  ASSERT_GE(free, bytes) << "the bytes alone must fit, as the old count had it";
  const std::map<std::string, std::string> before = Listing(tight.Directory);
  const RunResult refused = ImportInto(tight.Directory);
  EXPECT_EQ(refused.ExitStatus, 1);
  EXPECT_EQ(refused.Errors, "tervolk-import: " + tight.Directory + "/: cannot write: the mosaic takes " +
                                std::to_string(blocks * page) + " bytes in whole blocks of " + std::to_string(page) +
                                " and its file system has " + std::to_string(free) + " free; nothing is written\n");
  EXPECT_TRUE(Listing(tight.Directory) == before) << "the folder changed";

  MountedTmpfs roomy;
  if (const std::string why = MountRoom(roomy, enoughPages); !why.empty()) GTEST_SKIP() << why;
  const RunResult written = ImportInto(roomy.Directory);
  ASSERT_EQ(written.ExitStatus, 0) << written.Errors;
  std::map<std::string, std::string> expected = full_;
  expected["kept.txt"] = Kept;
  EXPECT_TRUE(Listing(roomy.Directory) == expected) << "not the mosaic written where room is no concern";
}

TEST_F(MosaicRoomTest, AWriteThatFailsHalfWayLeavesNothingNew) {
  // Row 1 is written west to east: the first DEM larger than every file
  // before it fails under a limit of the largest of those.
  std::vector<std::string> order;
  for (int column = 1; column <= 4; ++column) {
    const std::string tile = "jb_R1C" + std::to_string(column);
    order.push_back(tile + ".DEM");
    order.push_back(tile + ".terrain.json");
  }
  size_t largest = 0, failing = 0;
  for (size_t i = 0; i < order.size() && failing == 0; ++i) {
    const size_t size = full_.at(order[i]).size();
    if (i > 1 && size > largest) failing = i;
    largest = std::max(largest, size);
  }
  if (failing == 0) GTEST_SKIP() << "no DEM of row 1 is larger than every file before it";
  largest = 0;
  for (size_t i = 0; i < failing; ++i) largest = std::max(largest, full_.at(order[i]).size());

  RunSetup setup;
  setup.Files = RasterFiles("jacksboro.tif");
  setup.Files["out/kept.txt"].Bytes = Kept;
  setup.Arguments = {"jacksboro.tif", "out/jb"};
  setup.Arguments.insert(setup.Arguments.end(), Mosaic.begin(), Mosaic.end());
  setup.FileSizeLimitBytes = largest;
  const auto before = setup.Files;
  const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Errors, "tervolk-import: out/" + order[failing] + ": cannot write: File too large\n");
  EXPECT_EQ(run.Files.size(), before.size()) << "the tiles written before the failure were left";
  for (const auto& [name, file] : before) {
    EXPECT_TRUE(run.Files.count(name) == 1 && run.Files.at(name) == file.Bytes) << name << " changed";
  }
}

}  // namespace
