#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/plain_file.h"
#include "platform/run_inputs.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"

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

// A socket bound to path, for an output name that is one.
void MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  close(fd);
}

// A block device of this machine, or "" when /dev holds none.
std::string SomeBlockDevice() {
  DIR* dir = opendir("/dev");
  std::string found;
  while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
    struct stat status {};
    const std::string path = std::string("/dev/") + entry->d_name;
    if (stat(path.c_str(), &status) == 0 && S_ISBLK(status.st_mode)) {
      found = path;
      break;
    }
  }
  if (dir != nullptr) closedir(dir);
  return found;
}

mode_t TypeOf(const std::string& path, bool followLinks) {
  struct stat status {};
  if ((followLinks ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) return 0;
  return status.st_mode & S_IFMT;
}

// What the name leads to decides the write: a regular file is replaced
// beside itself, a FIFO or a character device written through, and the rest
// refused, each left as it was and no temporary file beside it.
TEST_F(PlainFileDirectory, AtomicWriteDecidesByWhatTheNameLeadsTo) {
  Put("target", "old");
  ASSERT_EQ(symlink("target", "link"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(mkdir("dir", 0755), 0);
  MakeSocket("socket");

  ASSERT_EQ(WriteFileAtomically("link", Bytes("through the link")), 0);
  EXPECT_EQ(TypeOf("link", false), S_IFLNK);
  EXPECT_EQ(Get("target"), "through the link");

  struct Refusal {
    const char* Path;
    int Number;
    const char* Text;
    mode_t Type;
  };
  const Refusal refusals[] = {
      {"dangling", OutputIsDanglingLink, "Is a symbolic link to nothing", S_IFLNK},
      {"dir", EISDIR, "Is a directory", S_IFDIR},
      {"socket", OutputIsSocket, "Is a socket", S_IFSOCK},
  };
  for (const Refusal& r : refusals) {
    const int number = WriteFileAtomically(r.Path, Bytes("new"));
    EXPECT_EQ(number, r.Number) << r.Path;
    EXPECT_EQ(PlainFileProblem(number), r.Text) << r.Path;
    EXPECT_EQ(TypeOf(r.Path, false), r.Type) << r.Path;
  }
  EXPECT_EQ(TypeOf("nowhere", false), 0u);
  EXPECT_EQ(Entries("dir").size(), 0u);
  EXPECT_EQ(Entries(".").size(), 5u);

  const std::string block = SomeBlockDevice();
  if (!block.empty()) {
    EXPECT_EQ(WriteFileAtomically(block, Bytes("new")), OutputIsBlockDevice) << block;
    EXPECT_EQ(TypeOf(block, true), S_IFBLK);
  }

  ASSERT_EQ(WriteFileAtomically("/dev/null", Bytes("into nothing")), 0);
  EXPECT_EQ(TypeOf("/dev/null", false), S_IFCHR);
}

TEST_F(PlainFileDirectory, AtomicWriteGoesThroughAFifo) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  const std::string sent(200000, 'p');
  std::string received;
  std::thread reader([&received] {
    const int fd = open("pipe", O_RDONLY);
    char buffer[65536];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
    if (fd >= 0) close(fd);
  });
  const int number = WriteFileAtomically("pipe", Bytes(sent));
  reader.join();
  EXPECT_EQ(number, 0);
  EXPECT_EQ(received, sent);
  EXPECT_EQ(TypeOf("pipe", false), S_IFIFO);
  EXPECT_EQ(Entries(".").size(), 1u);
}

// A replaced file keeps its mode; another hard link of it keeps the old
// content, since the name now leads to a new file.
TEST_F(PlainFileDirectory, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
  Put("private", "old");
  ASSERT_EQ(chmod("private", 0600), 0);
  ASSERT_EQ(link("private", "other"), 0);
  Put("shared", "old");
  ASSERT_EQ(chmod("shared", 0664), 0);
  ASSERT_EQ(WriteFileAtomically("private", Bytes("new")), 0);
  ASSERT_EQ(WriteFileAtomically("shared", Bytes("new")), 0);
  struct stat status {};
  ASSERT_EQ(stat("private", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  ASSERT_EQ(stat("shared", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
  EXPECT_EQ(Get("private"), "new");
  EXPECT_EQ(Get("other"), "old");
}

TEST_F(PlainFileDirectory, SameFileByDeviceAndInode) {
  Put("a", "x");
  Put("b", "x");
  ASSERT_EQ(link("a", "hard"), 0);
  ASSERT_EQ(symlink("a", "soft"), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  struct Case {
    const char* First;
    const char* Second;
    bool Same;
  };
  const Case cases[] = {
      {"a", "a", true},    {"a", "./a", true}, {"a", "sub/../a", true}, {"a", "hard", true},
      {"soft", "a", true}, {"a", "b", false},  {"a", "absent", false},  {"absent", "absent", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameFile(c.First, c.Second), c.Same) << c.First << " " << c.Second;
}

// A child process that runs body and exits with its result, for writes
// under limits and signals that must not touch the test process.
pid_t InChild(int (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// The status of the child, or -1 when it did not end within the seconds.
int WaitFor(pid_t pid, int seconds) {
  for (int tick = 0; tick < seconds * 100; ++tick) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Under a file size limit, with SIGXFSZ ignored, the write fails with
// EFBIG and takes its temporary file with it.
TEST_F(PlainFileDirectory, AtomicWritePastTheFileSizeLimitFailsCleanly) {
  Put("out", "old");
  const pid_t pid = InChild([] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    return WriteFileAtomically("out", std::vector<uint8_t>(100000, 'x'));
  });
  ASSERT_GT(pid, 0);
  const int status = WaitFor(pid, 30);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), EFBIG);
  EXPECT_EQ(Get("out"), "old");
  EXPECT_EQ(Entries("."), std::vector<std::string>{"out"});
}

// A terminate signal while the write waits on a FIFO nobody reads ends the
// process by that signal, and the FIFO stays one.
TEST_F(PlainFileDirectory, AtomicWriteIntoAFifoCanBeBroken) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  // Held open for reading and never read, so the writer fills it and waits.
  const int reader = open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const pid_t pid = InChild([] { return WriteFileAtomically("pipe", std::vector<uint8_t>(1 << 20, 'x')); });
  ASSERT_GT(pid, 0);
  // Asleep in the write once the FIFO's buffer is full.
  for (int tick = 0; tick < 500 && ProcessState(pid) != 'S'; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const int status = WaitFor(pid, 10);
  close(reader);
  ASSERT_NE(status, -1) << "the write held the signal back";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(TypeOf("pipe", false), S_IFIFO);
  EXPECT_EQ(Entries("."), std::vector<std::string>{"pipe"});
}

// A terminate signal while the temporary file is being written removes it
// and ends the process by that signal; the old file stays. The child is
// stopped as soon as its temporary file appears, so the signal is known to
// come before the rename.
TEST_F(PlainFileDirectory, AtomicWriteBrokenByASignalLeavesTheOldFile) {
  Put("out", "old");
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, ".", IN_CREATE), 0);
  const pid_t pid = InChild([] { return WriteFileAtomically("out", std::vector<uint8_t>(256 << 20, 'x')); });
  ASSERT_GT(pid, 0);
  alignas(inotify_event) char event[sizeof(inotify_event) + 256];
  const ssize_t got = read(watch, event, sizeof event);
  kill(pid, SIGSTOP);
  close(watch);
  ASSERT_GT(got, 0);
  const std::string temporary = reinterpret_cast<inotify_event*>(event)->name;
  EXPECT_EQ(temporary.rfind(".out.tervolk-partial-", 0), 0u) << temporary;
  const bool caught = TypeOf(temporary, false) == S_IFREG;
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);
  const int status = WaitFor(pid, 30);
  if (!caught) GTEST_SKIP() << "the write was done before the child could be stopped";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(Get("out"), "old");
  EXPECT_EQ(Entries("."), std::vector<std::string>{"out"});
}

// Two files begun at once, as a DEM and its description are: a terminate
// signal removes every temporary file still pending, also after the first
// was renamed into place, and the files not yet replaced stay as they were.
TEST_F(PlainFileDirectory, ABreakRemovesEveryPendingTemporaryFile) {
  struct Case {
    const char* Name;
    int (*Body)();
    std::string A;
  };
  const Case cases[] = {
      {"BothPending",
       [] {
         AtomicFile a, b;
         if (BeginAtomicFile("a", a) != 0 || BeginAtomicFile("b", b) != 0) return 100;
         (void)raise(SIGTERM);
         return 101;
       },
       "old a"},
      {"FirstRenamed",
       [] {
         AtomicFile a, b;
         if (BeginAtomicFile("a", a) != 0 || BeginAtomicFile("b", b) != 0) return 100;
         const std::vector<uint8_t> text = {'n', 'e', 'w'};
         if (WriteAtomicFile(a, text.data(), text.size()) != 0 || FinishAtomicFile(a) != 0) return 102;
         (void)raise(SIGTERM);
         return 101;
       },
       "new"},
  };
  for (const Case& c : cases) {
    Put("a", "old a");
    Put("b", "old b");
    const pid_t pid = InChild(c.Body);
    ASSERT_GT(pid, 0);
    const int status = WaitFor(pid, 30);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.Name << ": " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM) << c.Name;
    EXPECT_EQ(Get("a"), c.A) << c.Name;
    EXPECT_EQ(Get("b"), "old b") << c.Name;
    std::vector<std::string> left = Entries(".");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a", "b"})) << c.Name;
  }
}

// Written part by part: nothing shows at the name until the end, a finished
// file replaces the old one whole, an abandoned one leaves it as it was, and
// neither leaves a temporary file.
TEST_F(PlainFileDirectory, AtomicFileInPartsReplacesOnlyWhenFinished) {
  Put("out.png", "old content");
  AtomicFile file;
  ASSERT_EQ(BeginAtomicFile("out.png", file), 0);
  const std::vector<uint8_t> first = Bytes("new ");
  const std::vector<uint8_t> second = Bytes("content, longer");
  ASSERT_EQ(WriteAtomicFile(file, first.data(), first.size()), 0);
  ASSERT_EQ(WriteAtomicFile(file, second.data(), second.size()), 0);
  EXPECT_EQ(Get("out.png"), "old content");
  EXPECT_EQ(Entries(".").size(), 2u);
  ASSERT_EQ(FinishAtomicFile(file), 0);
  EXPECT_EQ(Get("out.png"), "new content, longer");
  EXPECT_EQ(Entries("."), std::vector<std::string>{"out.png"});

  ASSERT_EQ(BeginAtomicFile("out.png", file), 0);
  ASSERT_EQ(WriteAtomicFile(file, first.data(), first.size()), 0);
  AbandonAtomicFile(file);
  AbandonAtomicFile(file);
  EXPECT_EQ(Get("out.png"), "new content, longer");
  EXPECT_EQ(Entries("."), std::vector<std::string>{"out.png"});

  EXPECT_EQ(BeginAtomicFile("missing/out.png", file), ENOENT);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  EXPECT_EQ(BeginAtomicFile("sub", file), EISDIR);
  EXPECT_EQ(BeginAtomicFile("sub/", file), EISDIR);
  EXPECT_TRUE(Entries("sub").empty());
}

// A device cannot be replaced: it is written straight through, and its
// failure is the write's.
TEST_F(PlainFileDirectory, AtomicFileWritesADeviceThrough) {
  const std::vector<uint8_t> bytes = Bytes("picture");
  AtomicFile file;
  ASSERT_EQ(BeginAtomicFile("/dev/null", file), 0);
  EXPECT_EQ(WriteAtomicFile(file, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(FinishAtomicFile(file), 0);
  struct stat status {};
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  ASSERT_EQ(BeginAtomicFile("/dev/full", file), 0);
  EXPECT_EQ(WriteAtomicFile(file, bytes.data(), bytes.size()), ENOSPC);
  AbandonAtomicFile(file);
  EXPECT_TRUE(Entries(".").empty());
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

// What a reader says of each refusal: the kind of file that is not a
// regular one, the limit in the largest unit it is whole in, the system's
// reason for the rest.
TEST_F(PlainFileDirectory, ReadWholeFileProblemSaysWhatTheFileIsAndTheLimit) {
  Put("small", "0123456789");
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  struct Case {
    std::string Path;
    int Number;
    size_t Limit;
    std::string Reason;
  };
  const Case cases[] = {
      {"pipe", EINVAL, 100, "a named pipe, not a regular file"},
      {"/dev/null", EINVAL, 100, "a character device, not a regular file"},
      {"small", EINVAL, 100, "Invalid argument"},  // regular by the time it is named
      {"small", EFBIG, size_t{64} << 20, "larger than the 64 MiB a palette can be"},
      {"small", EFBIG, 3072, "larger than the 3 KiB a palette can be"},
      {"small", EFBIG, 9, "larger than the 9 bytes a palette can be"},
      {"absent", ENOENT, 100, "No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadWholeFileProblem(c.Path, c.Number, c.Limit, "a palette"), c.Reason) << c.Path << " " << c.Number;
  }
}

// An output is refused when it leads to a file the run read, by device and
// inode: the first such input names it, and its own name is given when the
// output was spelt otherwise. A name that leads nowhere is never an input.
TEST_F(PlainFileDirectory, AnOutputThatLeadsToAnInputIsRefused) {
  Put("scene", "s");
  Put("palette", "p");
  ASSERT_EQ(link("palette", "hard"), 0);
  ASSERT_EQ(symlink("scene", "soft"), 0);
  RunInputs read;
  NoteInput(read, "scene", "the scene");
  NoteInput(read, "absent", "the terrain description");
  NoteInput(read, "palette", "the palette");
  NoteInput(read, "hard", "a second name");
  ASSERT_EQ(read.size(), 3u);
  const std::pair<std::string, std::string> cases[] = {
      {"scene", "is the scene this run reads; choose another output"},
      {"soft", "is the scene this run reads (the same file as scene); choose another output"},
      {"./palette", "is the palette this run reads (the same file as palette); choose another output"},
      {"hard", "is the palette this run reads (the same file as palette); choose another output"},
      {"other", ""},
      {"absent", ""},
  };
  Put("other", "o");
  for (const auto& [output, reason] : cases) {
    const Problem problem = OutputAmongInputs(output, read);
    EXPECT_EQ(problem.Reason, reason) << output;
    if (!reason.empty()) {
      EXPECT_EQ(problem.Subject, output);
    }
  }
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
