/*
 * Tests the process's single file handle: opening an input from disk or memory, creating an
 * output, reading, writing, seeking and closing. The calls take no handle argument, and those that
 * can fail return 0 or an error number, so the tests compare numbers and then look at the real
 * files through plain system calls. Because the handle is shared by the whole process, a test must
 * not leave it open: the directory fixture closes it in TearDown, and the tests without that
 * fixture call CloseFile themselves. Names with backslashes go through FileSystemName before they
 * reach an open or a create.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/break_key.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/names.h"
#include "platform/process.h"
#include "tests/support/fresh_directory.h"

namespace {

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The i / 251 term keeps the pattern from repeating every 256 bytes, so a read from the wrong
  // offset shows up. Byte 0 is 0, byte 256 is 1792 + 1, which is 1 after the cast, and byte 65536
  // is 5.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// A fresh working directory of real files; the handle is closed after each
// test so that no test sees another's file.
class FileDirectory : public FreshDirectoryTest {
 protected:
  FileDirectory() : FreshDirectoryTest("file") {}
  void TearDown() override {
    // The check comes first because CloseFile returns EBADF when nothing is open. A test that
    // stops at a failed ASSERT still has its handle closed here.
    if (FileIsOpen()) CloseFile();
    FreshDirectoryTest::TearDown();
  }
  static void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed ASSERT leaves only Put, not the test that called it; the failure is recorded and
    // the test goes on.
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << path;
    close(fd);
  }
  static std::vector<uint8_t> Get(const std::string& path) {
    std::vector<uint8_t> bytes;
    int fd = open(path.c_str(), O_RDONLY);
    // A file that cannot be opened gives the same empty vector as an empty file, so use Exists to
    // tell the two apart.
    if (fd < 0) return bytes;
    uint8_t chunk[65536];
    // The loop goes on until read returns 0 or an error, since one call may return less than a
    // full chunk.
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    close(fd);
    return bytes;
  }
  // access follows symbolic links, so a link whose target is gone counts as not existing.
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
};

// ---- Reads: the same rules from memory and from a file.

struct ReadCase {
  const char* Name;
  uint64_t Position;
  size_t Count;
  // Either 0 or the error number that ReadBlock must return for this position and count.
  int Result;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }

constexpr size_t SmallSize = 10;

class ReadsAt : public FileDirectory, public testing::WithParamInterface<ReadCase> {
 protected:
  void Check(const std::vector<uint8_t>& data) {
    const ReadCase& c = GetParam();
    // Seeking past the end must succeed; the error is due only at the read that follows.
    ASSERT_EQ(SetFilePosition(c.Position), 0);
    // The spare byte gives data() real storage even when Count is 0. The filler 0xEE is not among
    // the ten pattern values 0, 7, ... 63, so a byte that the read left alone cannot pass for
    // data.
    std::vector<uint8_t> got(c.Count + 1, 0xEE);
    EXPECT_EQ(ReadBlock(got.data(), c.Count), c.Result) << "position " << c.Position << ", count " << c.Count;
    // What a failed read leaves in the buffer is not part of the rules tested here.
    if (c.Result != 0) return;
    for (size_t i = 0; i < c.Count; ++i) EXPECT_EQ(got[i], data[c.Position + i]) << "byte " << c.Position + i;
  }
};

TEST_P(ReadsAt, Memory) {
  std::vector<uint8_t> data = Pattern(SmallSize);
  OpenMemoryInput(data.data(), data.size());
  Check(data);
}

TEST_P(ReadsAt, File) {
  std::vector<uint8_t> data = Pattern(SmallSize);
  Put("small.bin", data);
  ASSERT_EQ(OpenInputFile("small.bin"), 0);
  Check(data);
}

// The limit is position plus count against 10 bytes: 6 + 4 just fits, 6 + 5 does not, and a count
// of 0 is fine at the end itself. The position 1 << 40 would become 0 if it were cut to 32 bits,
// and the read would then wrongly succeed.
INSTANTIATE_TEST_SUITE_P(Cases, ReadsAt,
                         testing::Values(ReadCase{"WholeFile", 0, 10, 0}, ReadCase{"UpToTheEnd", 6, 4, 0},
                                         ReadCase{"OneByteTooMany", 6, 5, ShortReadError},
                                         ReadCase{"AtTheEnd", 10, 1, ShortReadError},
                                         ReadCase{"NothingAtTheEnd", 10, 0, 0},
                                         ReadCase{"PastTheEnd", 1000, 1, ShortReadError},
                                         ReadCase{"FarPastTheEnd", uint64_t{1} << 40, 1, ShortReadError}),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.Name); });

TEST(MemoryInput, ReadsInSequenceAndSeeks) {
  const std::vector<uint8_t> data = Pattern(SmallSize);
  OpenMemoryInput(data.data(), data.size());
  EXPECT_TRUE(FileIsOpen());
  uint8_t block[4] = {};
  ASSERT_EQ(ReadBlock(block, 4), 0);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 4), std::vector<uint8_t>(data.begin(), data.begin() + 4));
  uint8_t byte = 0;
  ASSERT_EQ(ReadByte(byte), 0);
  EXPECT_EQ(byte, data[4]);
  // At this position, adding a count of 1 wraps round to 0, so a bounds check made on the plain
  // sum would let the read through.
  ASSERT_EQ(SetFilePosition(UINT64_MAX), 0);
  EXPECT_EQ(ReadByte(byte), ShortReadError);
  // A failed read must not spoil the handle: after a seek back into the data, reading works again.
  ASSERT_EQ(SetFilePosition(9), 0);
  ASSERT_EQ(ReadByte(byte), 0);
  EXPECT_EQ(byte, data[9]);
  EXPECT_EQ(ReadByte(byte), ShortReadError);
  EXPECT_EQ(CloseFile(), 0);
  EXPECT_FALSE(FileIsOpen());
}

TEST_F(FileDirectory, LargeFileReadsAcrossTheBuffer) {
  const size_t size = 200'000;
  const std::vector<uint8_t> data = Pattern(size);
  Put("big.dem", data);
  ASSERT_EQ(OpenInputFile("big.dem"), 0);

  std::vector<uint8_t> header(1024);
  ASSERT_EQ(ReadBlock(header.data(), header.size()), 0);
  EXPECT_EQ(header, std::vector<uint8_t>(data.begin(), data.begin() + 1024));

  // Byte by byte past the first 64 KiB, then one block longer than it.
  ASSERT_EQ(SetFilePosition(1000), 0);
  size_t position = 1000;
  // The loop crosses offset 65536 one byte at a time and stops at 70,000. The block read below has
  // no seek before it, so it also proves that the position moved on by one per byte.
  for (; position < 70'000; ++position) {
    uint8_t byte = 0;
    ASSERT_EQ(ReadByte(byte), 0) << "at " << position;
    ASSERT_EQ(byte, data[position]) << "at " << position;
  }
  std::vector<uint8_t> block(100'000);
  ASSERT_EQ(ReadBlock(block.data(), block.size()), 0);
  EXPECT_EQ(block, std::vector<uint8_t>(data.begin() + 70'000, data.begin() + 170'000));

  // Back to a place already read, then to the very end.
  ASSERT_EQ(SetFilePosition(3), 0);
  uint8_t few[5] = {};
  ASSERT_EQ(ReadBlock(few, 5), 0);
  EXPECT_EQ(std::vector<uint8_t>(few, few + 5), std::vector<uint8_t>(data.begin() + 3, data.begin() + 8));
  // 200,000 - 30,000 is 170,000, exactly where the long block ended, but the handle has been moved
  // back to 8 since, so this seek has to go forward again.
  ASSERT_EQ(SetFilePosition(size - 30'000), 0);
  std::vector<uint8_t> tail(30'000);
  ASSERT_EQ(ReadBlock(tail.data(), tail.size()), 0);
  EXPECT_EQ(tail, std::vector<uint8_t>(data.end() - 30'000, data.end()));
  uint8_t byte = 0;
  EXPECT_EQ(ReadByte(byte), ShortReadError);

  EXPECT_EQ(CloseFile(), 0);
  EXPECT_FALSE(FileIsOpen());
}

// ---- Opening the input, by the names run control resolves.

struct OpenCase {
  const char* Name;
  const char* Given;
  int Result;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.Name; }

class InputOpens : public FileDirectory, public testing::WithParamInterface<OpenCase> {};

TEST_P(InputOpens, ReturnTheSystemsNumber) {
  const OpenCase& c = GetParam();
  ASSERT_EQ(mkdir("maps", 0755), 0);
  Put("maps/valley.dem", Pattern(SmallSize));
  // A failed open must also let go of what the handle held before.
  const uint8_t before[1] = {1};
  OpenMemoryInput(before, sizeof before);
  EXPECT_EQ(OpenInputFile(FileSystemName(c.Given)), c.Result) << "name: " << c.Given;
  // The handle is open after a success and closed after a failure, even though memory input was
  // open just before the call.
  EXPECT_EQ(FileIsOpen(), c.Result == 0) << "name: " << c.Given;
  if (c.Result == 0) {
    uint8_t byte = 0;
    EXPECT_EQ(ReadByte(byte), 0);
    // The file starts with 0 and the memory input with 1, so this byte tells whether the handle
    // really switched to the file.
    EXPECT_EQ(byte, Pattern(1)[0]);
  }
}

// The names are upper case while the disk holds maps/valley.dem, so the successful case needs a
// lookup that ignores case and takes a backslash as a separator. The failing cases expect plain
// errno values: ENOTDIR, for example, because a path goes on below a regular file.
INSTANTIATE_TEST_SUITE_P(Cases, InputOpens,
                         testing::Values(OpenCase{"UpperCaseName", "MAPS\\VALLEY.DEM", 0},
                                         OpenCase{"MissingFile", "MAPS\\NOFILE.DEM", ENOENT},
                                         OpenCase{"MissingDirectory", "ATLAS\\VALLEY.DEM", ENOENT},
                                         OpenCase{"Directory", "MAPS", EISDIR},
                                         OpenCase{"BelowAFile", "MAPS/VALLEY.DEM/X", ENOTDIR},
                                         OpenCase{"EmptyName", "", ENOENT}),
                         [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.Name); });

TEST_F(FileDirectory, ReadOnlyInputDoesNotOpen) {
  // Root opens it anyway; the end-to-end tests run this as another user.
  if (geteuid() == 0) GTEST_SKIP() << "running as root";
  Put("locked.dem", Pattern(SmallSize));
  ASSERT_EQ(chmod("locked.dem", 0444), 0);
  // The owner may read a file of mode 0444, so EACCES here means that opening an input asks for
  // write permission as well.
  EXPECT_EQ(OpenInputFile("locked.dem"), EACCES);
  EXPECT_FALSE(FileIsOpen());
}

// ---- The output.

TEST_F(FileDirectory, OutputIsCreatedUnderTheGivenName) {
  // The umask is fixed so that the mode checked below does not depend on the environment. It
  // belongs to the whole process, hence the restore right after the create.
  mode_t previous = umask(022);
  ASSERT_EQ(CreateOutputFile("SCENE.3DS", FileIdentity{}), 0);
  umask(previous);
  const std::vector<uint8_t> data = Pattern(462'033);
  // Two writes of unequal size must join without a gap or overlap, which the comparison of the
  // whole file below proves.
  ASSERT_EQ(WriteBlock(data.data(), 1000), 0);
  ASSERT_EQ(WriteBlock(data.data() + 1000, data.size() - 1000), 0);
  ASSERT_EQ(CloseFile(), 0);
  EXPECT_FALSE(FileIsOpen());
  EXPECT_EQ(Get("SCENE.3DS"), data);
  struct stat status = {};
  ASSERT_EQ(stat("SCENE.3DS", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(FileDirectory, OutputReplacesAFileThatMatchesIgnoringCase) {
  ASSERT_EQ(mkdir("out", 0755), 0);
  Put("out/scene.3ds", Pattern(5000));
  ASSERT_EQ(CreateOutputFile(FileSystemName("OUT\\SCENE.3DS"), FileIdentity{}), 0);
  const uint8_t bytes[3] = {0x4D, 0x4D, 0x00};
  ASSERT_EQ(WriteBlock(bytes, sizeof bytes), 0);
  ASSERT_EQ(CloseFile(), 0);
  // The old file had 5000 bytes and the new one has 3, so an output that was not truncated would
  // show its old tail here.
  EXPECT_EQ(Get("out/scene.3ds"), std::vector<uint8_t>(bytes, bytes + 3));
  EXPECT_FALSE(Exists("out/SCENE.3DS"));
  EXPECT_FALSE(Exists("OUT"));
}

// The input, as the handle opened it; the handle is closed again.
FileIdentity OpenedAndClosed(const std::string& path) {
  if (OpenInputFile(path) != 0) return FileIdentity{};
  // The identity has to be read before CloseFile, since it is no longer Known once the handle is
  // closed. Callers check Known to catch an open that failed.
  const FileIdentity input = OpenInputIdentity();
  CloseFile();
  return input;
}

TEST_F(FileDirectory, InputIdentityIsTheOpenFiles) {
  Put("valley.dem", Pattern(SmallSize));
  ASSERT_EQ(OpenInputFile("valley.dem"), 0);
  const FileIdentity input = OpenInputIdentity();
  struct stat status = {};
  ASSERT_EQ(stat("valley.dem", &status), 0);
  EXPECT_TRUE(input.Known);
  // Device and inode together name a file, whatever path led to it; the refusal of an output that
  // is the input rests on this pair.
  EXPECT_EQ(input.Device, status.st_dev);
  EXPECT_EQ(input.Inode, status.st_ino);
  ASSERT_EQ(CloseFile(), 0);
  EXPECT_FALSE(OpenInputIdentity().Known);
  const uint8_t bytes[1] = {1};
  OpenMemoryInput(bytes, sizeof bytes);
  // Memory input has no file behind it, so there is no identity to report.
  EXPECT_FALSE(OpenInputIdentity().Known);
}

// Every name that leads to the input is refused with EEXIST: the input keeps
// its bytes and nothing is created, the link included.
TEST_F(FileDirectory, OutputThatIsTheInputIsRefused) {
  ASSERT_EQ(mkdir("maps", 0755), 0);
  const std::vector<uint8_t> dem = Pattern(SmallSize);
  Put("maps/valley.dem", dem);
  ASSERT_EQ(symlink("maps/valley.dem", "link.3ds"), 0);
  ASSERT_EQ(symlink("link.3ds", "chain.3ds"), 0);
  // A hard link has a path of its own and no link to follow; only the device and inode show that
  // it is the input.
  ASSERT_EQ(link("maps/valley.dem", "hard.3ds"), 0);
  const FileIdentity input = OpenedAndClosed(FileSystemName("MAPS/VALLEY.DEM"));
  ASSERT_TRUE(input.Known);
  for (const char* name :
       {"MAPS/VALLEY.DEM", "MAPS\\VALLEY.DEM", "LINK.3DS", "CHAIN.3DS", "HARD.3DS", "./MAPS/../MAPS/VALLEY.DEM"}) {
    EXPECT_EQ(CreateOutputFile(FileSystemName(name), input), EEXIST) << name;
    EXPECT_FALSE(FileIsOpen()) << name;
    // Comparing the bytes after each attempt shows that the refusal came before any truncation.
    EXPECT_EQ(Get("maps/valley.dem"), dem) << name;
  }
  EXPECT_FALSE(Exists("MAPS"));
  EXPECT_FALSE(Exists("maps/VALLEY.DEM"));
}

// A copy of the input is another file: it is replaced like any other.
TEST_F(FileDirectory, OutputOverACopyOfTheInputIsReplaced) {
  const std::vector<uint8_t> dem = Pattern(SmallSize);
  Put("valley.dem", dem);
  Put("copy.dem", dem);
  const FileIdentity input = OpenedAndClosed("valley.dem");
  ASSERT_TRUE(input.Known);
  // Both files hold the same bytes but have different inodes, so the create must go by identity
  // and not by content.
  ASSERT_EQ(CreateOutputFile(FileSystemName("COPY.DEM"), input), 0);
  const uint8_t bytes[2] = {7, 8};
  ASSERT_EQ(WriteBlock(bytes, sizeof bytes), 0);
  ASSERT_EQ(CloseFile(), 0);
  EXPECT_EQ(Get("copy.dem"), std::vector<uint8_t>(bytes, bytes + 2));
  EXPECT_EQ(Get("valley.dem"), dem);
}

TEST_F(FileDirectory, OutputInAMissingDirectoryIsNotCreated) {
  // The create must not make missing directories on the way to the file.
  EXPECT_EQ(CreateOutputFile("NOWHERE/SCENE.3DS", FileIdentity{}), ENOENT);
  EXPECT_FALSE(FileIsOpen());
  EXPECT_FALSE(Exists("NOWHERE"));
}

TEST_F(FileDirectory, OutputOverADirectoryFails) {
  ASSERT_EQ(mkdir("scene.3ds", 0755), 0);
  EXPECT_EQ(CreateOutputFile(FileSystemName("SCENE.3DS"), FileIdentity{}), EISDIR);
  EXPECT_FALSE(FileIsOpen());
}

// A write into a named pipe that takes more than the pipe holds passes what
// fits, then waits; the break key ends it there. The test keeps the pipe open
// for reading, so what the write passed is still in it after the end.
using FileDirectoryDeathTest = FileDirectory;

// Polls, bounded, until the thread sleeps, then sends the break key to the
// process. A break that came early would fail the test, never hide a fault.
void BreakWhenAsleep(pid_t thread) {
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
  // 3000 polls of 10 ms make a limit of about 30 seconds; after that the signal is sent even if
  // the thread was never seen asleep.
  for (int poll = 0; poll < 3000; ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::FILE* stat = std::fopen(path.c_str(), "r");
    if (stat == nullptr) continue;
    char text[512] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    // The command name stands in parentheses and may itself hold spaces or a ')', so the search
    // starts from the right. In "12 (a b) S 1" the last ')' is followed by a space and the state
    // letter S, for sleeping.
    const char* close = std::strrchr(text, ')');
    if (got > 0 && close != nullptr && close[1] == ' ' && close[2] == 'S') break;
  }
  kill(getpid(), SIGINT);
  // The break ends the process; a write that goes on waiting fails the test
  // with another status instead of holding it.
  std::this_thread::sleep_for(std::chrono::seconds(30));
  _exit(3);
}

// The run's side: a counter on the console, then the write that waits.
[[noreturn]] void WriteUntilTheBreak(int log, const std::vector<uint8_t>& bytes) {
  const char* const argv[] = {"tervolk", nullptr};
  // The break key is armed before the watcher thread exists, so the signal cannot arrive ahead of
  // its handler.
  ArmBreakKey();
  ProcessStart(1, argv);
  ConsoleStart(log, ConsoleRendering::Log);
  ConsoleWrite("  Vertices : 129");
  if (CreateOutputFile("SLOW.3DS", FileIdentity{}) != 0) _exit(1);
  // gettid() is evaluated here, in the writing thread, so the watcher polls this thread and not
  // itself. It must start before WriteBlock, which is not expected to return.
  std::thread(BreakWhenAsleep, static_cast<pid_t>(gettid())).detach();
  WriteBlock(bytes.data(), bytes.size());
  // The exit status tells the failures apart: 1 for a failed create, 2 for a write that returned,
  // 3 for one that was still waiting after the break.
  _exit(2);
}

TEST_F(FileDirectoryDeathTest, BreakKeyEndsAWriteThatWaitsAndKeepsWhatItPassed) {
  ASSERT_EQ(mkfifo("SLOW.3DS", 0644), 0);
  // O_NONBLOCK lets this open return without a writer, and with a reader in place the child's open
  // for writing does not wait either.
  const int reader = open("SLOW.3DS", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int pipeSize = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(pipeSize, 0);
  // Twice the capacity guarantees the wait: with a pipe of 65,536 bytes, the first half of 131,072
  // fits and the rest cannot.
  const std::vector<uint8_t> bytes = Pattern(static_cast<size_t>(pipeSize) * 2);
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  // EXPECT_EXIT runs the write in a child process, so the break ends the child while this process
  // keeps the reader and the log.
  EXPECT_EXIT(WriteUntilTheBreak(fileno(log), bytes), testing::ExitedWithCode(255), "");
  std::vector<uint8_t> passed(bytes.size());
  const ssize_t got = read(reader, passed.data(), passed.size());
  close(reader);
  ASSERT_EQ(got, pipeSize);
  passed.resize(static_cast<size_t>(got));
  EXPECT_TRUE(passed == std::vector<uint8_t>(bytes.begin(), bytes.begin() + got));
  char text[64] = {};
  // The child shares this descriptor's file offset and has moved it by writing, so the log is read
  // with pread from offset 0.
  const ssize_t shown = pread(fileno(log), text, sizeof text - 1, 0);
  std::fclose(log);
  EXPECT_EQ(std::string(text, shown > 0 ? static_cast<size_t>(shown) : 0), "  Vertices : 129^C\n");
}

TEST(OutputFile, FullDeviceIsAShortWrite) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(CreateOutputFile("/dev/full", FileIdentity{}), 0);
  const std::vector<uint8_t> data = Pattern(4096);
  // Writes to /dev/full fail for lack of space, and that must come back as ShortWriteError. The
  // handle stays open, and the close afterwards still succeeds.
  EXPECT_EQ(WriteBlock(data.data(), data.size()), ShortWriteError);
  EXPECT_EQ(CloseFile(), 0);
}

TEST(Handle, NothingOpenIsABadHandle) {
  // An earlier test in the same process may have left the handle open, which would spoil the
  // checks for a closed one.
  if (FileIsOpen()) CloseFile();
  uint8_t byte = 0;
  EXPECT_EQ(ReadByte(byte), EBADF);
  EXPECT_EQ(WriteBlock(&byte, 1), EBADF);
  EXPECT_EQ(SetFilePosition(0), EBADF);
  EXPECT_EQ(CloseFile(), EBADF);
  // Memory input is for reading only.
  OpenMemoryInput(&byte, 1);
  EXPECT_EQ(WriteBlock(&byte, 1), EBADF);
  EXPECT_EQ(CloseFile(), 0);
}

}  // namespace
