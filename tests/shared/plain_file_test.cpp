#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/plain_file.h"
#include "tests/support/fresh_directory.h"

namespace {

class PlainFileDirectory : public FreshDirectoryTest {
 protected:
  PlainFileDirectory() : FreshDirectoryTest("plain") {}

  static void Put(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  static std::string Get(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadWholeFile(path, bytes, 1 << 20), 0) << path;
    return std::string(bytes.begin(), bytes.end());
  }
  // The names in the directory, so a stray temporary file shows.
  static std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
  }
};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(PlainFileDirectory, AtomicWriteCreatesAndReplacesLeavingNoTemporary) {
  ASSERT_EQ(WriteFileAtomically("out.bin", Bytes("first")), 0);
  EXPECT_EQ(Get("out.bin"), "first");
  ASSERT_EQ(WriteFileAtomically("out.bin", Bytes("second, longer")), 0);
  EXPECT_EQ(Get("out.bin"), "second, longer");
  EXPECT_EQ(Entries("."), std::vector<std::string>{"out.bin"});
}

TEST_F(PlainFileDirectory, AtomicWriteGivesModeOfUmask) {
  mode_t previous = umask(027);
  int number = WriteFileAtomically("masked", Bytes("x"));
  umask(previous);
  ASSERT_EQ(number, 0);
  struct stat status {};
  ASSERT_EQ(stat("masked", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(PlainFileDirectory, AtomicWriteFailuresLeaveTheOldFileAndNoTemporary) {
  Put("keep", "old content");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  struct Case {
    const char* Path;
    int Expected;
  };
  const Case cases[] = {
      {"missing/out", ENOENT},
      {"sub", EISDIR},
      {"sub/", EISDIR},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteFileAtomically(c.Path, Bytes("new")), c.Expected) << c.Path;
  }
  if (geteuid() != 0) {
    ASSERT_EQ(chmod("sub", 0555), 0);
    EXPECT_EQ(WriteFileAtomically("sub/out", Bytes("new")), EACCES);
    chmod("sub", 0755);
  }
  EXPECT_EQ(Get("keep"), "old content");
  EXPECT_TRUE(Entries("sub").empty());
  EXPECT_EQ(Entries(".").size(), 2u);
}

TEST_F(PlainFileDirectory, ReadWholeFileRefusesWhatCannotBeReadSafely) {
  Put("small", "0123456789");
  ASSERT_EQ(mkdir("dir", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadWholeFile("small", bytes, 10), 0);
  EXPECT_EQ(bytes.size(), 10u);
  EXPECT_EQ(ReadWholeFile("small", bytes, 9), EFBIG);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(ReadWholeFile("dir", bytes, 100), EISDIR);
  EXPECT_EQ(ReadWholeFile("pipe", bytes, 100), EINVAL);
  EXPECT_EQ(ReadWholeFile("absent", bytes, 100), ENOENT);
}

TEST_F(PlainFileDirectory, OpenReadWriteClose) {
  Put("data", "abc");
  PlainFile file;
  ASSERT_EQ(OpenPlainFile("data", file), 0);
  uint8_t buffer[8] = {};
  size_t got = 0;
  ASSERT_EQ(ReadPlainFile(file, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 3u);
  ASSERT_EQ(ReadPlainFile(file, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(WritePlainFile(file, buffer, 1), EBADF);
  EXPECT_EQ(ClosePlainFile(file), 0);
  EXPECT_EQ(ClosePlainFile(file), 0);
  EXPECT_EQ(OpenPlainFile("absent", file), ENOENT);
}

// The operations the converter's single handle rests on: a file opened for
// update, a file created or emptied, a position set before a read. Names
// are taken exactly as given.
TEST_F(PlainFileDirectory, UpdateCreateAndPositionTakeTheExactName) {
  Put("terrain.dem", "0123456789");
  PlainFile update;
  EXPECT_EQ(OpenPlainFileForUpdate("TERRAIN.DEM", update), ENOENT);
  ASSERT_EQ(OpenPlainFileForUpdate("terrain.dem", update), 0);
  ASSERT_EQ(SetPlainFilePosition(update, 7), 0);
  uint8_t read[8] = {};
  size_t got = 0;
  ASSERT_EQ(ReadPlainFile(update, read, sizeof read, got), 0);
  EXPECT_EQ(std::string(read, read + got), "789");
  EXPECT_EQ(SetPlainFilePosition(update, UINT64_MAX), EINVAL);
  ASSERT_EQ(ClosePlainFile(update), 0);
  EXPECT_EQ(OpenPlainFileForUpdate(".", update), EISDIR);

  PlainFile created;
  ASSERT_EQ(CreatePlainFile("terrain.dem", created), 0);
  ASSERT_EQ(WritePlainFile(created, read, 2), 0);
  ASSERT_EQ(ClosePlainFile(created), 0);
  EXPECT_EQ(Get("terrain.dem"), "78");
  ASSERT_EQ(CreatePlainFile("SCENE.3DS", created), 0);
  ASSERT_EQ(ClosePlainFile(created), 0);
  EXPECT_EQ(Get("SCENE.3DS"), "");
  EXPECT_EQ(CreatePlainFile("missing/SCENE.3DS", created), ENOENT);
}

}  // namespace
