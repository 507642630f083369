// The break key, end to end. The output goes into a named pipe that the test
// reads: once the pipe is full the writer waits, and the interrupt comes
// while it does. The waiting write ends there: "^C" follows the last counter
// shown, what the write had passed stays in the pipe, and the run ends with
// status 255.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_format.h"
#include "tests/support/run_binary.h"
#include "tests/support/sample_run.h"
#include "tests/support/screen.h"
#include "tests/support/terminal.h"
#include "tests/support/tervolk_run.h"

namespace {

// Reads what is there within the deadline; false once the writer is gone.
bool ReadAvailable(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd poll{fd, POLLIN, 0};
    if (::poll(&poll, 1, 50) <= 0) continue;
    char buffer[8192];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<size_t>(got));
      return true;
    }
    if (got == 0) return false;
  }
  return false;
}

int BytesInPipe(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

TEST(BreakKey, StopsInsideTheWaitingWriteWithStatus255) {
  ASSERT_EQ(SampleScene().size(), SceneFileSize) << "the sample itself does not convert";
  RunSetup setup;
  setup.Arguments = {"-iVALLEY", "-oSLOW"};
  setup.Files = {{"VALLEY.DEM", RunFile{Sample()}}};
  setup.Fifos = {"SLOW.3DS"};
  setup.TimeoutSeconds = 60;
  StartedRun run = StartTervolk(setup);
  ASSERT_EQ(run.Result.SetupFailure, "");
  ASSERT_GT(run.Pid, 0);

  // Opened without waiting, so a binary that never opens its output cannot
  // hold the test; the first poll then waits for the writer's first bytes.
  const int fifo = open((run.Directory + "/SLOW.3DS").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string drained;
  while (drained.size() < 100 && ReadAvailable(fifo, drained, deadline)) {
  }
  ASSERT_GE(drained.size(), 100u) << "the binary wrote no scene into the pipe";

  // Wait for a full pipe and a sleeping writer.
  bool waiting = false;
  int last = -1;
  int steady = 0;
  while (!waiting && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int now = BytesInPipe(fifo);
    steady = now == last ? steady + 1 : 0;
    last = now;
    waiting = steady >= 5 && ProcessState(run.Pid) == 'S';
  }
  ASSERT_TRUE(waiting) << "the writer never waited on the full pipe";
  ASSERT_EQ(kill(run.Pid, SIGINT), 0);
  // Drained only after the end: a reader making room could let the waiting
  // write go through before the break is seen.
  RunResult result = FinishBinary(run);
  while (ReadAvailable(fifo, drained, deadline)) {
  }
  close(fifo);
  SCOPED_TRACE(Describe(setup, result));

  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.ExitStatus, 255);
  EXPECT_EQ(result.Errors, "");
  ASSERT_LE(drained.size(), SceneFileSize);
  EXPECT_TRUE(drained == SampleScene().substr(0, drained.size())) << "the scene's bytes up to the stop differ";

  // The write the writer waited in is cut short; the counter shows the rows
  // written whole before it, and an unshown counter leaves "^C" alone on its row.
  ASSERT_GE(drained.size(), VertexRecords.Begin) << "stopped before the vertex rows: " << drained.size() << " bytes";
  ExpectScreen(setup, result, RowsCutAt("SLOW.3DS", drained.size()));
  EXPECT_EQ(result.Files, (std::map<std::string, std::string>{{"VALLEY.DEM", Sample()}}));
}

}  // namespace
