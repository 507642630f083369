// What tervolk-preview will and will not replace, run as a user runs it on
// Debian's RotatingCube: its own input under any name, outputs that are not
// regular files, a file's mode, a file size limit and a terminate signal in
// the middle of the write; and damaged scenes that once crashed it. Each
// case compares the directory's files byte for byte before and after.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"

namespace {

const std::string Cube = "/usr/share/assimp/models/3DS/RotatingCube.3DS";

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

// Every name in the directory with the bytes of what it leads to ("" for
// what is not a regular file), so that a stray temporary file shows too.
std::map<std::string, std::string> Contents(const std::string& directory) {
  std::map<std::string, std::string> contents;
  DIR* dir = opendir(directory.c_str());
  while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    const std::string path = directory + "/" + name;
    contents[name] = stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? FileText(path) : "";
  }
  if (dir != nullptr) closedir(dir);
  return contents;
}

mode_t TypeOf(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

const std::string NoCameraNote =
    "tervolk-preview: v.3ds: note: the scene has no camera; drawing it from the south-west, above\n";

class PreviewOutputs : public FreshDirectoryTest {
 protected:
  PreviewOutputs() : FreshDirectoryTest("preview-outputs") {}
  void SetUp() override {
    FreshDirectoryTest::SetUp();
    Put("v.3ds", FileText(Cube));
    ASSERT_GT(FileText("v.3ds").size(), 0u);
  }
  // The binary run in this directory; the arguments are names in it.
  RunResult Preview(const std::vector<std::string>& arguments, RunSetup setup = {}) {
    for (const std::string& argument : arguments) {
      setup.Arguments.push_back(argument[0] == '-' || argument[0] == '/' ? argument : root_ + "/" + argument);
    }
    return RunBinary(TERVOLK_PREVIEW_BINARY, setup);
  }
  std::string Name(const std::string& name) { return root_ + "/" + name; }
};

TEST_F(PreviewOutputs, RefusesToWriteOverItsOwnScene) {
  ASSERT_EQ(link("v.3ds", "hard.png"), 0);
  ASSERT_EQ(symlink("v.3ds", "soft.png"), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  const auto before = Contents(".");
  for (const std::string output : {"hard.png", "soft.png", "sub/../hard.png"}) {
    const RunResult run = Preview({"v.3ds", output});
    EXPECT_EQ(run.ExitStatus, 1) << output;
    EXPECT_EQ(run.Errors, "tervolk-preview: " + Name(output) + ": is the scene this run reads (the same file as " +
                              Name("v.3ds") + "); choose another output\n");
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(Contents("."), before) << output;
    EXPECT_EQ(TypeOf("soft.png"), S_IFLNK);
  }
}

TEST_F(PreviewOutputs, RefusesOutputsThatAreNotFiles) {
  ASSERT_EQ(symlink("nowhere.png", "dangling.png"), 0);
  ASSERT_EQ(mkdir("folder.png", 0755), 0);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Name("socket.png").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  const auto before = Contents(".");
  const std::map<std::string, std::string> refusals = {
      {"dangling.png", "Is a symbolic link to nothing"},
      {"folder.png", "Is a directory"},
      {"socket.png", "Is a socket"},
  };
  for (const auto& [output, reason] : refusals) {
    const RunResult run = Preview({"v.3ds", output});
    EXPECT_EQ(run.ExitStatus, 1) << output;
    EXPECT_EQ(run.Errors, "tervolk-preview: " + Name("v.3ds") +
                              ": note: the scene has no camera; drawing it from "
                              "the south-west, above\ntervolk-preview: " +
                              Name(output) + ": cannot write: " + reason + "\n");
    EXPECT_EQ(Contents("."), before) << output;
  }
  EXPECT_EQ(TypeOf("dangling.png"), S_IFLNK);
  EXPECT_EQ(TypeOf("socket.png"), S_IFSOCK);
  EXPECT_EQ(Contents("folder.png").size(), 0u);
}

// The picture is a PNG: a name that says another format, or none, is
// refused before anything is read; .png in any case is one. A FIFO or a
// character device takes the picture under any name (/dev/null below, a
// FIFO named "pipe" further down).
TEST_F(PreviewOutputs, RefusesANameThatIsNotAPng) {
  Put("x.jpg", "old");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  const auto before = Contents(".");
  for (const std::string output : {"x.jpg", "x", "x.png.txt", "xpng", "sub/.png"}) {
    const RunResult run = Preview({"v.3ds", output});
    EXPECT_EQ(run.ExitStatus, 1) << output;
    EXPECT_EQ(run.Errors,
              "tervolk-preview: " + Name(output) + ": the picture is a PNG; give it a name that ends in .png\n");
    EXPECT_EQ(Contents("."), before) << output;
    EXPECT_EQ(Contents("sub").size(), 0u) << output;
  }
  const RunResult upper = Preview({"v.3ds", "X.PNG"});
  EXPECT_EQ(upper.ExitStatus, 0) << upper.Errors;
  EXPECT_EQ(FileText("X.PNG").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// A link stays a link and its file keeps its mode; /dev/null stays a device.
TEST_F(PreviewOutputs, WritesThroughLinksAndDevices) {
  Put("private.png", "old", 0600);
  ASSERT_EQ(symlink("private.png", "view.png"), 0);
  const RunResult run = Preview({"v.3ds", "view.png"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_EQ(TypeOf("view.png"), S_IFLNK);
  const std::string picture = FileText("private.png");
  EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
  struct stat status {};
  ASSERT_EQ(stat("private.png", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(Contents(".").size(), 3u);

  const RunResult null = Preview({"v.3ds", "/dev/null"});
  EXPECT_EQ(null.ExitStatus, 0) << null.Errors;
  EXPECT_EQ(TypeOf("/dev/null"), S_IFCHR);
}

// Past a file size limit, with SIGXFSZ ignored as the tools' front end
// leaves it, the write fails with a message; the old picture stays and no
// temporary file is left.
TEST_F(PreviewOutputs, FailsCleanlyPastTheFileSizeLimit) {
  Put("v.png", "old picture");
  RunSetup setup;
  setup.FileSizeLimitBytes = 100000;
  setup.FileSizeSignalIgnored = true;
  const auto before = Contents(".");
  const RunResult run = Preview({"v.3ds", "v.png"}, setup);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Errors, "tervolk-preview: " + Name("v.3ds") +
                            ": note: the scene has no camera; drawing it from the south-west, above\n"
                            "tervolk-preview: " +
                            Name("v.png") + ": cannot write: File too large\n");
  EXPECT_EQ(Contents("."), before);
}

// A terminate signal while the picture goes into a FIFO nobody reads ends
// the program by that signal; the FIFO stays a FIFO.
TEST_F(PreviewOutputs, ATerminateSignalBreaksAWriteIntoAFifo) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  const int reader = open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunSetup setup;
  setup.Arguments = {Name("v.3ds"), Name("pipe")};
  StartedRun started = StartBinary(TERVOLK_PREVIEW_BINARY, setup);
  ASSERT_GT(started.Pid, 0) << started.Result.SetupFailure;
  // The 2.3 MB picture fills the FIFO's buffer; the program then waits.
  for (int tick = 0; tick < 3000 && ProcessState(started.Pid) != 'S'; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(started.Pid, SIGTERM);
  const RunResult run = FinishBinary(started);
  close(reader);
  EXPECT_FALSE(run.TimedOut) << "the write held the signal back";
  EXPECT_EQ(run.Signal, SIGTERM);
  EXPECT_EQ(TypeOf("pipe"), S_IFIFO);
  EXPECT_EQ(Contents(".").size(), 2u);
}

// A terminate signal while the temporary file is written removes it and
// ends the program by that signal; the old picture stays. The program is
// stopped as soon as its temporary file appears, so the signal is known to
// come before the rename.
TEST_F(PreviewOutputs, ATerminateSignalDuringTheWriteLeavesTheOldPicture) {
  Put("v.png", "old picture");
  const auto before = Contents(".");
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, root_.c_str(), IN_CREATE), 0);
  RunSetup setup;
  // A picture of 48 MB, so that its write takes a while.
  setup.Arguments = {"--size", "4096x4096", Name("v.3ds"), Name("v.png")};
  StartedRun started = StartBinary(TERVOLK_PREVIEW_BINARY, setup);
  ASSERT_GT(started.Pid, 0) << started.Result.SetupFailure;
  pollfd ready = {watch, POLLIN, 0};
  alignas(inotify_event) char event[sizeof(inotify_event) + 256] = {};
  const bool created = poll(&ready, 1, 60000) == 1 && read(watch, event, sizeof event) > 0;
  kill(started.Pid, SIGSTOP);
  close(watch);
  const std::string temporary = created ? reinterpret_cast<inotify_event*>(event)->name : "";
  const bool caught = created && TypeOf(temporary) == S_IFREG && FileText("v.png") == "old picture";
  kill(started.Pid, SIGTERM);
  kill(started.Pid, SIGCONT);
  const RunResult run = FinishBinary(started);
  ASSERT_TRUE(created) << run.Errors;
  EXPECT_EQ(temporary.rfind(".v.png.tervolk-partial-", 0), 0u) << temporary;
  if (!caught) GTEST_SKIP() << "the picture was written before the program could be stopped";
  EXPECT_EQ(run.Signal, SIGTERM);
  EXPECT_EQ(Contents("."), before);
}

// Debian's test models with the first keyframe node's node-id chunk given
// the id 0: lib3ds stops reading the node there and once recursed without
// end on what it had. Refused with the place, no picture written.
TEST_F(PreviewOutputs, RefusesScenesWhoseKeyframeNodeIsCutShort) {
  const std::map<std::string, std::string> cases = {
      {"RotatingCube",
       "chunk 0xB002 at byte 859: its parent node 0 does not come before it (lib3ds stops reading "
       "the node at the chunk of id 0 at byte 865)"},
      {"CameraRollAnimWithChildObject",
       "chunk 0xB002 at byte 1692: its parent node 0 does not come before it (lib3ds stops reading the node at the "
       "chunk of id 0 at byte 1698)"},
      {"TargetCameraAnim",
       "chunk 0xB002 at byte 926: its parent node 0 does not come before it (lib3ds stops "
       "reading the node at the chunk of id 0 at byte 932)"},
      {"cubes_with_alpha",
       "chunk 0xB002 at byte 5102: its parent node 0 does not come before it (lib3ds stops "
       "reading the node at the chunk of id 0 at byte 5108)"},
  };
  for (const auto& [model, problem] : cases) {
    const std::string scene =
        std::string(TERVOLK_SOURCE_DIR) + "/fuzz/scene_regressions/node-cut-short-" + model + ".3ds";
    const RunResult run = Preview({scene, "cut.png"});
    EXPECT_EQ(run.ExitStatus, 1) << model;
    EXPECT_EQ(run.Errors, "tervolk-preview: " + scene + ": " + problem + "\n");
    EXPECT_EQ(Contents(".").count("cut.png"), 0u) << model;
  }
}

// Debian's TargetCameraAnim with its first point's x at 1e38, drawn with
// the camera's own ranges: a face cut at the near plane keeps a corner far
// outside the guard band (rounding at that size), whose snapped position
// once passed 64 bits (undefined behaviour the sanitizer build stops at).
TEST_F(PreviewOutputs, DrawsAFaceWithACornerNearFloatsRange) {
  std::string scene = FileText("/usr/share/assimp/models/3DS/TargetCameraAnim.3ds");
  constexpr size_t FirstPointX = 68;
  ASSERT_GT(scene.size(), FirstPointX + 4);
  const float huge = 1e38f;
  std::memcpy(scene.data() + FirstPointX, &huge, sizeof huge);
  Put("far.3ds", scene);
  const RunResult run = Preview({"--honour-ranges", "far.3ds", "far.png"});
  EXPECT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.Output,
            "camera \"Camera01\": position (-65.8677, 16.1213, -2.42502), target (100.41, 28.2159, 0), field of view "
            "45 degrees, near 1, far 1000; the scene covers 30.5% of the picture\n");
  EXPECT_EQ(FileText("far.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// A focal length of 0, or too near it to divide by, gives no field of view:
// lib3ds puts 45 degrees in its place, and the note says so; a camera at
// 3e38 is too far from its target, not at it.
TEST_F(PreviewOutputs, SaysWhatIsWrongWithTheCamera) {
  const std::string scene = FileText("/usr/share/assimp/models/3DS/TargetCameraAnim.3ds");
  constexpr size_t Camera = 823 + 6;
  ASSERT_GT(scene.size(), Camera + 32);
  const struct {
    const char* Name;
    size_t At;
    float Value;
    std::string Note;
  } cases[] = {
      {"focal-0", 28, 0.0f, "camera \"Camera01\" has a focal length of 0 mm, which gives no field of view; using 45"},
      {"focal-tiny", 28, 1e-30f,
       "camera \"Camera01\" has a focal length of 1e-30 mm, which gives no field of view; using 45"},
      {"far", 0, 3e38f,
       "camera \"Camera01\" looks nowhere (its target is too far from its position for single precision); drawing "
       "from the south-west, above"},
      {"nan", 4, NAN,
       "camera \"Camera01\" looks nowhere (its position is not a finite point); drawing from the "
       "south-west, above"},
  };
  for (const auto& c : cases) {
    std::string changed = scene;
    std::memcpy(changed.data() + Camera + c.At, &c.Value, sizeof c.Value);
    const std::string name = std::string(c.Name) + ".3ds";
    Put(name, changed);
    const RunResult run = Preview({name, "camera.png"});
    EXPECT_EQ(run.ExitStatus, 0) << c.Name;
    EXPECT_EQ(run.Errors, "tervolk-preview: " + Name(name) + ": note: " + c.Note + "\n") << c.Name;
  }
}

}  // namespace
