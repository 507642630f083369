// How the front end tells a run and an exception: which stream each line
// goes to, in what order, and the exit status.
#include "companions/front_end/front_end.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// What a call writes to standard output and standard error, each caught in
// a pipe of its own while it runs.
class CapturedStreams {
 public:
  CapturedStreams() {
    for (int stream : {1, 2}) {
      int ends[2] = {-1, -1};
      EXPECT_EQ(pipe(ends), 0);
      saved_[stream] = dup(stream);
      dup2(ends[1], stream);
      close(ends[1]);
      read_[stream] = ends[0];
    }
  }
  // Restores the streams and returns what went to stream 1 or 2.
  void Finish() {
    for (int stream : {1, 2}) {
      dup2(saved_[stream], stream);
      close(saved_[stream]);
      char block[4096];
      ssize_t got = 0;
      while ((got = read(read_[stream], block, sizeof block)) > 0)
        text_[stream].append(block, static_cast<size_t>(got));
      close(read_[stream]);
    }
  }
  const std::string& Output() const { return text_[1]; }
  const std::string& Errors() const { return text_[2]; }

 private:
  int saved_[3] = {-1, -1, -1};
  int read_[3] = {-1, -1, -1};
  std::string text_[3];
};

const CompanionProgram Program{"tervolk-test", "1.0", false};

TEST(TellRun, MessagesFirstThenTheFailureAndNoReport) {
  CompanionRun run;
  run.Messages = {{MessageKind::Note, "A.3DS", "first"}, {MessageKind::Warning, "A.3DS", "second"}};
  run.Failure = Problem{"B.png", "cannot write: No space left on device"};
  run.Report = "never shown\n";
  CapturedStreams streams;
  const int status = TellRun(Program, run);
  streams.Finish();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(streams.Errors(),
            "tervolk-test: A.3DS: note: first\n"
            "tervolk-test: A.3DS: warning: second\n"
            "tervolk-test: B.png: cannot write: No space left on device\n");
  EXPECT_EQ(streams.Output(), "");
}

TEST(TellRun, TheReportOfASuccessGoesToItsStream) {
  for (const ReportStream stream : {ReportStream::Output, ReportStream::Errors}) {
    CompanionRun run;
    run.Messages = {{MessageKind::Note, "A.3DS", "first"}};
    run.Report = "the report\n";
    run.Stream = stream;
    CapturedStreams streams;
    const int status = TellRun(Program, run);
    streams.Finish();
    EXPECT_EQ(status, 0);
    const bool output = stream == ReportStream::Output;
    EXPECT_EQ(streams.Output(), output ? "the report\n" : "");
    EXPECT_EQ(streams.Errors(), std::string("tervolk-test: A.3DS: note: first\n") + (output ? "" : "the report\n"));
  }
}

TEST(TellException, TellsTheExceptionInFlightAndExitsOne) {
  struct Case {
    const char* Name;
    void (*Throw)();
    std::string Errors;
  };
  const Case cases[] = {
      {"OutOfMemory", [] { throw std::bad_alloc(); }, "tervolk-test: not enough memory\n"},
      {"StandardException", [] { throw std::runtime_error("the reason"); }, "tervolk-test: the reason\n"},
      {"AnythingElse", [] { throw 7; }, "tervolk-test: an unexpected failure\n"},
  };
  for (const Case& c : cases) {
    CapturedStreams streams;
    int status = 0;
    try {
      c.Throw();
    } catch (...) {
      status = TellException(Program);
    }
    streams.Finish();
    EXPECT_EQ(status, 1) << c.Name;
    EXPECT_EQ(streams.Errors(), c.Errors) << c.Name;
    EXPECT_EQ(streams.Output(), "") << c.Name;
  }
}

// A std::bad_alloc that leaves a noexcept function never reaches a catch:
// once StartCompanion has run, std::terminate tells it as a failed
// allocation and exits with 1; any other exception still aborts.
void CallWithoutExceptions(void (*call)()) noexcept { call(); }

TEST(StartCompanion, TellsAFailedAllocationThatEndsInTerminateAndExitsOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        (void)StartCompanion("tervolk-test", "1");
        CallWithoutExceptions([] { throw std::bad_alloc(); });
      },
      testing::ExitedWithCode(1), "^tervolk-test: not enough memory\n$");
  EXPECT_EXIT(
      {
        (void)StartCompanion("tervolk-test", "1");
        CallWithoutExceptions([] { throw std::runtime_error("not memory"); });
      },
      testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
