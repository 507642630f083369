/*
 * Checks how the program starts and ends as a process: splitting arguments into words, setting
 * signals and floating point, filling closed standard descriptors and passing on an exit status.
 * ProcessStart changes process-wide state, and ArgumentCount and ArgumentWord read the words it
 * stored, so a fixture restores signals and floating point around tests that call it directly.
 * Steps that end the process or close its descriptors run as death tests in a child, which reports
 * its finding through a distinct exit code.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfenv>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/break_key.h"
#include "platform/process.h"

namespace {

// Builds an argv with the closing null pointer that main receives. The pointers borrow the
// strings' storage, so the elements must outlive the result and stay unchanged. The count passed
// along with it leaves the null out.
std::vector<const char*> Vector(const std::vector<std::string>& elements) {
  std::vector<const char*> argv;
  for (const std::string& e : elements) argv.push_back(e.c_str());
  argv.push_back(nullptr);
  return argv;
}

// Makes every byte visible in failure messages: the word "-i", a blank and 0xE9 together show as
// [-i\x20\xE9]. The blank is escaped too, so it cannot be taken for the gap between two words.
std::string Shown(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    out += "[";
    // Unsigned, so that 0xE9 is 233 and prints as two digits; a negative char would be widened and
    // print as FFFFFFE9.
    for (unsigned char c : w) {
      if (c > 32 && c < 127) {
        out += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
      }
    }
    out += "] ";
  }
  return out;
}

struct SplitCase {
  const char* Name;
  std::vector<std::string> Elements;  // with the program's name first
  std::vector<std::string> Words;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.Name; }

class ArgumentWords : public testing::TestWithParam<SplitCase> {};

// The end of an element also ends a word, so "-I" followed by "TERRAIN" stays two words, while a
// single element can give several words or none.
TEST_P(ArgumentWords, AreRunsOfBytesAbove32) {
  const SplitCase& c = GetParam();
  std::vector<const char*> argv = Vector(c.Elements);
  std::vector<std::string> words = SplitArgumentWords(static_cast<int>(c.Elements.size()), argv.data());
  EXPECT_EQ(words, c.Words) << "elements: " << Shown(c.Elements) << "\nwords:    " << Shown(words)
                            << "\nexpected: " << Shown(c.Words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentWords,
    testing::Values(
        SplitCase{"NoArguments", {"tervolk"}, {}}, SplitCase{"ProgramNameIsNoWord", {"-iX"}, {}},
        SplitCase{"OneWordEach", {"tervolk", "-iA", "-oB"}, {"-iA", "-oB"}},
        SplitCase{"BlankInsideAnElement", {"tervolk", "-ia -ob"}, {"-ia", "-ob"}},
        SplitCase{"ControlCodesSeparate", {"tervolk", "\t-ia\x01-ob\x1f", "\r\n-oC "}, {"-ia", "-ob", "-oC"}},
        SplitCase{"OnlyBlanksAndEmpty", {"tervolk", "  \t ", ""}, {}},
        SplitCase{"Code33IsAWordCharacter", {"tervolk", "! !"}, {"!", "!"}},
        SplitCase{"CodesAbove126AreWordCharacters", {"tervolk", "-i\x7F\x80\xE9\xFF"}, {"-i\x7F\x80\xE9\xFF"}},
        SplitCase{"WordStartsWithCodeAbove127", {"tervolk", "\xC9T\xC9 \x80"}, {"\xC9T\xC9", "\x80"}},
        SplitCase{"QuotesAreOrdinary", {"tervolk", "\"-ia b\""}, {"\"-ia", "b\""}},
        SplitCase{"BlankAfterTheLetter", {"tervolk", "-I", "TERRAIN"}, {"-I", "TERRAIN"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.Name); });

// ProcessStart changes the whole test process: the dispositions of SIGINT and
// SIGPIPE and the floating-point environment are put back afterwards.
class StartedProcess : public testing::Test {
 protected:
  void SetUp() override {
    // A null new action makes sigaction report the current one without changing it. SIGXFSZ is
    // saved as well, since ProcessStart sets it to be ignored.
    sigaction(SIGINT, nullptr, &interrupt_);
    sigaction(SIGPIPE, nullptr, &pipe_);
    sigaction(SIGXFSZ, nullptr, &fileSize_);
    std::fegetenv(&environment_);
  }
  void TearDown() override {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGPIPE, &pipe_, nullptr);
    sigaction(SIGXFSZ, &fileSize_, nullptr);
    std::fesetenv(&environment_);
  }
  struct sigaction interrupt_ = {};
  struct sigaction pipe_ = {};
  struct sigaction fileSize_ = {};
  std::fenv_t environment_ = {};
};

// Two blanks in a row make no empty word, and the program's name is not numbered. A number outside
// 1 to the count gives an empty word.
TEST_F(StartedProcess, WordsAreNumberedFromOne) {
  std::vector<std::string> elements = {"tervolk", "-ia  -ob", "-oC"};
  std::vector<const char*> argv = Vector(elements);
  ProcessStart(3, argv.data());
  ASSERT_EQ(ArgumentCount(), 3u);
  EXPECT_EQ(ArgumentWord(1), "-ia");
  EXPECT_EQ(ArgumentWord(2), "-ob");
  EXPECT_EQ(ArgumentWord(3), "-oC");
  EXPECT_EQ(ArgumentWord(0), "");
  EXPECT_EQ(ArgumentWord(4), "");

  std::vector<std::string> none = {"tervolk"};
  argv = Vector(none);
  // A second start replaces the words of the first: the count drops from 3 to 0 and word 1 becomes
  // empty.
  ProcessStart(1, argv.data());
  EXPECT_EQ(ArgumentCount(), 0u);
  EXPECT_EQ(ArgumentWord(1), "");
}

TEST_F(StartedProcess, SignalsAndFloatingPointAreSet) {
  // Disturbs the state first. A process normally begins with rounding to nearest and no flags
  // raised, so otherwise the two checks after ProcessStart could pass without it doing anything.
  std::fesetround(FE_UPWARD);
  std::feraiseexcept(FE_INEXACT | FE_DIVBYZERO);
  const char* const argv[] = {"tervolk", nullptr};
  ArmBreakKey();
  ProcessStart(1, argv);

  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);

  struct sigaction action = {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_IGN);
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_IGN);
  ASSERT_EQ(sigaction(SIGINT, nullptr, &action), 0);
  EXPECT_NE(action.sa_handler, SIG_DFL);
  EXPECT_NE(action.sa_handler, SIG_IGN);
  // A call that waits when the break key comes is interrupted, not resumed.
  EXPECT_EQ(action.sa_flags & SA_RESTART, 0);
}

const char* const ProgramOnly[] = {"tervolk", nullptr};

// Code 1 means the flag was set before any signal, 2 is the expected result, and 3 means the
// signal left the flag unset. Under the default action the child would die of SIGINT, which
// ExitedWithCode also rejects. raise returns after the handler has run, so the flag can be read at
// once.
TEST(ProcessDeathTest, BreakKeyOnlySetsTheFlag) {
  EXPECT_EXIT(
      {
        ArmBreakKey();
        ProcessStart(1, ProgramOnly);
        if (BreakRequested()) _exit(1);
        raise(SIGINT);
        _exit(BreakRequested() ? 2 : 3);
      },
      testing::ExitedWithCode(2), "");
}

// Writing to a pipe whose read end is closed raises SIGPIPE, which by default kills the process.
// When the signal is ignored, write fails with EPIPE instead, and the child ends with 4.
TEST(ProcessDeathTest, ClosedPipeIsAnErrorNotASignal) {
  EXPECT_EXIT(
      {
        ArmBreakKey();
        ProcessStart(1, ProgramOnly);
        int ends[2];
        if (pipe(ends) != 0) _exit(1);
        close(ends[0]);
        _exit(write(ends[1], "x", 1) < 0 && errno == EPIPE ? 4 : 5);
      },
      testing::ExitedWithCode(4), "");
}

// Each closed standard descriptor is taken by /dev/null, so the next file
// opened gets a number above 2; open ones are left as they are.
TEST(ProcessDeathTest, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  // Only {0, 2} leaves descriptor 1 open, hence the test for two elements before it is compared
  // with its earlier state. open takes the lowest free number, so a result above 2 shows that 0, 1
  // and 2 are all in use.
  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{1}, {0, 2}, {0, 1, 2}}) {
    EXPECT_EXIT(
        {
          struct stat before = {};
          if (fstat(1, &before) != 0) _exit(1);
          for (int fd : closed) close(fd);
          OpenMissingStandardDescriptors();
          struct stat null = {};
          if (stat("/dev/null", &null) != 0) _exit(1);
          for (int fd : closed) {
            // st_rdev names the device that a device file stands for, so equal values mean that
            // the descriptor leads to the null device.
            struct stat status = {};
            if (fstat(fd, &status) != 0 || status.st_rdev != null.st_rdev) _exit(2);
          }
          // An open descriptor is left as it was.
          struct stat after = {};
          if (closed.size() == 2 && (fstat(1, &after) != 0 || after.st_ino != before.st_ino)) _exit(3);
          int next = open("/dev/null", O_RDONLY);
          _exit(next > 2 ? 4 : 5);
        },
        testing::ExitedWithCode(4), "");
  }
}

struct EndCase {
  int Status;
  int Exit;
};

// A parent sees the low eight bits of an exit status: 256 + 5 is 261, which leaves 5.
TEST(ProcessDeathTest, EndProcessKeepsEightBits) {
  for (EndCase c : {EndCase{0, 0}, EndCase{3, 3}, EndCase{207, 207}, EndCase{255, 255}, EndCase{256 + 5, 5}}) {
    EXPECT_EXIT(EndProcess(c.Status), testing::ExitedWithCode(c.Exit), "") << "status " << c.Status;
  }
}

}  // namespace
