// The break key while a file operation waits: an input named pipe that no
// one writes, an output named pipe that no one reads, a terminal device as
// the output that no one reads. The waiting operation ends at once: "^C" at
// the cursor, a line end, status 255, and what a cut write had passed stays.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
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
#include "tests/support/tervolk_run.h"

namespace {

// Bounds on the polls below; a binary that gets there at all gets there in
// milliseconds.
constexpr auto PollLimit = std::chrono::seconds(30);

// Polls until the process has been asleep for a tenth of a second on end:
// a run that is not stopped by a wait sleeps only for moments.
bool WaitsAsleep(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + PollLimit;
  int asleep = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    asleep = ProcessState(pid) == 'S' ? asleep + 1 : 0;
    if (asleep >= 5) return true;
  }
  return false;
}

// Starts the run, sends the break key once it sleeps in a file operation
// (or once it has been given up on, so that the run ends and its screen
// shows where it was) and collects it; waited says whether it slept.
RunResult BreakWhenAsleep(const RunSetup& setup, bool& waited) {
  StartedRun run = StartTervolk(setup);
  waited = run.Pid > 0 && WaitsAsleep(run.Pid);
  if (run.Pid > 0) {
    EXPECT_EQ(kill(run.Pid, SIGINT), 0);
  }
  return FinishBinary(run);
}

struct WaitCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::vector<std::string> Fifos;
  // The rows below the banner when the wait begins.
  std::vector<std::string> Rows;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.Name; }

std::vector<WaitCase> WaitCases() {
  return {
      // Opened for reading and writing, a named pipe opens at once; the
      // first read of the header waits for bytes that never come.
      {"InputPipeWithoutWriter", {"-iPIPE"}, {"PIPE.DEM"}, {"Reading DEM file : PIPE.DEM"}},
      // The output's open waits for a reader.
      {"OutputPipeWithoutReader",
       {"-iVALLEY", "-oSLOW"},
       {"SLOW.3DS"},
       {"Reading DEM file : VALLEY.DEM", "  Name    : VALLEY", "  Comment : SAMPLE-GRID", "  Line : 258", "",
        "Writing 3DS file : SLOW.3DS"}},
  };
}

class BreakKeyWhileWaiting : public testing::TestWithParam<std::tuple<WaitCase, bool>> {};

TEST_P(BreakKeyWhileWaiting, EndsTheWaitWithStatus255) {
  const auto& [wait, terminal] = GetParam();
  RunSetup setup;
  setup.Arguments = wait.Arguments;
  setup.Files = {{"VALLEY.DEM", RunFile{Sample()}}};
  setup.Fifos = wait.Fifos;
  setup.Terminal = terminal;
  bool waits = false;
  RunResult result = BreakWhenAsleep(setup, waits);
  ASSERT_EQ(result.SetupFailure, "");
  SCOPED_TRACE(Describe(setup, result));
  ASSERT_TRUE(waits) << "the binary never waited";
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 255));
  const std::vector<std::string> expected = Screen(Then(wait.Rows, {"^C"}));
  ExpectScreen(setup, result, expected);
  EXPECT_EQ(result.Files, (std::map<std::string, std::string>{{"VALLEY.DEM", Sample()}}));
}

INSTANTIATE_TEST_SUITE_P(BlockedFile, BreakKeyWhileWaiting,
                         testing::Combine(testing::ValuesIn(WaitCases()), testing::Bool()),
                         [](const testing::TestParamInfo<BreakKeyWhileWaiting::ParamType>& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "_Terminal" : "_Log");
                         });

// A terminal takes a long write in pieces and waits when its buffer is full,
// so the break key comes inside a scene row: the bytes that the write had
// passed stay, and the counter shows the rows written whole.
TEST(BlockedFile, BreakKeyInsideAWriteToATerminalKeepsWhatItPassed) {
  ASSERT_EQ(SampleScene().size(), SceneFileSize) << "the sample does not convert";
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Raw, so that the bytes arrive as written.
  termios mode{};
  ASSERT_EQ(tcgetattr(slave, &mode), 0);
  cfmakeraw(&mode);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
  const std::string device = ttyname(slave) != nullptr ? ttyname(slave) : "";
  ASSERT_FALSE(device.empty());

  RunSetup setup;
  setup.Arguments = {"-iVALLEY", "-oTTY"};
  setup.Files = {{"VALLEY.DEM", RunFile{Sample()}}};
  setup.Links = {{"TTY.3DS", device}};
  bool waits = false;
  RunResult result = BreakWhenAsleep(setup, waits);
  close(slave);
  ASSERT_EQ(result.SetupFailure, "");

  // What the terminal holds is what the writes passed.
  std::string passed;
  const auto deadline = std::chrono::steady_clock::now() + PollLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 2000) <= 0) break;
    char buffer[8192];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    passed.append(buffer, static_cast<size_t>(got));
  }
  close(master);

  SCOPED_TRACE(Describe(setup, result));
  ASSERT_TRUE(waits) << "the binary never waited";
  ASSERT_NO_FATAL_FAILURE(ExpectRunEnded(result, 255));
  ASSERT_GE(passed.size(), VertexRecords.Begin);
  ASSERT_LT(passed.size(), SceneFileSize);
  EXPECT_TRUE(passed == SampleScene().substr(0, passed.size())) << "the bytes passed before the stop differ";

  ExpectScreen(setup, result, RowsCutAt("TTY.3DS", passed.size()));
}

}  // namespace
