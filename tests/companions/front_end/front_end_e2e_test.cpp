// The three companion tools run as a user runs them, where their shared
// front end decides: --help and --version, parse errors, file names that are
// empty or hold control codes, and standard streams that are closed, full or
// a pipe without a reader. Whatever happens, the status is 0 or 1 and never
// a signal's.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/version.h"
#include "tests/support/converted_sample.h"
#include "tests/support/run_binary.h"

namespace {

struct Program {
  const char* Name;
  const char* Binary;
  const char* Source;  // the positional options' names
  const char* Target;
  // A run that succeeds: its arguments and files, what it writes, and the
  // descriptor its report goes to.
  std::vector<std::string> Arguments;
  std::string Written;
  int ReportDescriptor;
};

// A 4 x 4 ESRI ASCII grid: no coordinate system, so its spacing is given.
const std::string Grid =
    "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
    "10 20 30 40\n20 30 40 50\n30 40 50 60\n40 50 60 70\n";

void PrintTo(const Program& program, std::ostream* out) { *out << program.Name; }

std::map<std::string, RunFile> Inputs() { return {{"grid.asc", {Grid}}, {"VALLEY.3DS", {ConvertedSample().Bytes}}}; }

const Program Programs[] = {
    {"tervolk-import",
     TERVOLK_IMPORT_BINARY,
     "SOURCE",
     "DEM",
     {"--spacing", "30", "grid.asc", "out.dem"},
     "out.dem",
     2},
    {"tervolk-preview",
     TERVOLK_PREVIEW_BINARY,
     "SCENE",
     "PICTURE",
     {"--size", "64x48", "VALLEY.3DS", "out.png"},
     "out.png",
     1},
    {"tervolk-export", TERVOLK_EXPORT_BINARY, "SCENE", "OUTPUT", {"VALLEY.3DS", "out.stl"}, "out.stl", 1},
};

class FrontEnd : public testing::TestWithParam<Program> {
 protected:
  RunResult Run(RunSetup setup) const { return RunBinary(GetParam().Binary, setup); }
  static RunSetup Arguments(std::vector<std::string> arguments) {
    RunSetup setup;
    setup.Arguments = std::move(arguments);
    return setup;
  }
  std::string TryHelp() const { return std::string("Try '") + GetParam().Name + " --help' for more information.\n"; }
};

TEST_P(FrontEnd, HelpAndVersionGoToStandardOutput) {
  const Program& program = GetParam();
  const RunResult help = Run(Arguments({"--help"}));
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_EQ(help.Errors, "");
  EXPECT_NE(help.Output.find(std::string("Usage: ") + program.Name + " [OPTIONS] " + program.Source + " " +
                             program.Target + "\n"),
            std::string::npos)
      << help.Output;
  EXPECT_NE(help.Output.find("--version"), std::string::npos) << help.Output;
  const RunResult version = Run(Arguments({"--version"}));
  EXPECT_EQ(version.ExitStatus, 0);
  EXPECT_EQ(version.Output, std::string(program.Name) + " " TERVOLK_VERSION "\n");
  EXPECT_EQ(version.Errors, "");
}

TEST_P(FrontEnd, AParseErrorIsOneMessageAndAPointerToTheHelp) {
  const Program& program = GetParam();
  const RunResult run = Run(Arguments({"--frobnicate", "a", "b"}));
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Output, "");
  EXPECT_EQ(run.Errors,
            std::string(program.Name) + ": The following argument was not expected: --frobnicate\n" + TryHelp());
  const RunResult none = Run(Arguments({}));
  EXPECT_EQ(none.ExitStatus, 1);
  EXPECT_EQ(none.Errors, std::string(program.Name) + ": " + program.Source + " is required\n" + TryHelp());
}

// The help is what the user asked for: when it cannot be written, the run
// failed, and says so where it still can.
TEST_P(FrontEnd, HelpThatCannotBeWrittenFailsWithAMessage) {
  const Program& program = GetParam();
  const std::string start = std::string(program.Name) + ": standard output: cannot write: ";
  RunSetup closed = Arguments({"--help"});
  closed.ClosedDescriptors = {1};
  const RunResult closedRun = Run(closed);
  EXPECT_EQ(closedRun.Signal, 0);
  EXPECT_EQ(closedRun.ExitStatus, 1);
  EXPECT_EQ(closedRun.Errors, start + "Bad file descriptor\n");

  RunSetup full = Arguments({"--version"});
  full.Links = {{"full", "/dev/full"}};
  full.OutputFile = "full";
  const RunResult fullRun = Run(full);
  EXPECT_EQ(fullRun.Signal, 0);
  EXPECT_EQ(fullRun.ExitStatus, 1);
  EXPECT_EQ(fullRun.Errors, start + "No space left on device\n");

  RunSetup pipe = Arguments({"--help"});
  pipe.ClosedPipe = true;
  const RunResult pipeRun = Run(pipe);
  EXPECT_EQ(pipeRun.Signal, 0) << "ended by a signal";
  EXPECT_EQ(pipeRun.ExitStatus, 1);
  EXPECT_EQ(pipeRun.Errors, start + "Broken pipe\n");
}

TEST_P(FrontEnd, AnEmptyFileNameIsRefusedOnItsOwn) {
  const Program& program = GetParam();
  for (const bool first : {true, false}) {
    RunSetup setup = Arguments(first ? std::vector<std::string>{"", "out"} : std::vector<std::string>{"in", ""});
    const RunResult run = Run(setup);
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Errors, std::string(program.Name) + ": " + (first ? program.Source : program.Target) +
                              ": an empty name names no file\n" + TryHelp());
    EXPECT_TRUE(run.Files.empty());
  }
}

TEST_P(FrontEnd, AFileNameIsShownWithoutItsControlCodes) {
  const Program& program = GetParam();
  const RunResult run = Run(Arguments({"in\x1B[2J\n.x", std::string("out") + program.Written.substr(3)}));
  EXPECT_EQ(run.ExitStatus, 1);
  // The import's source checks name the file inside their reason; the
  // others put it first, as the subject.
  const std::string shown = "in\\x1b[2J\\x0a.x";
  const std::string start = std::string(program.Name) + ": " + shown + ": ";
  if (std::string(program.Name) == "tervolk-import") {
    EXPECT_NE(run.Errors.find(shown), std::string::npos) << run.Errors;
  } else {
    EXPECT_EQ(run.Errors.substr(0, start.size()), start) << run.Errors;
  }
  EXPECT_EQ(run.Errors.find('\x1B'), std::string::npos) << run.Errors;
  EXPECT_EQ(run.Errors.find('\n'), run.Errors.size() - 1) << run.Errors;
}

TEST_P(FrontEnd, AFailureWithStandardErrorClosedStillExitsOne) {
  RunSetup setup = Arguments({"none", std::string("out") + GetParam().Written.substr(3)});
  setup.ClosedDescriptors = {2};
  const RunResult run = Run(setup);
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_TRUE(run.Files.empty());
}

// The file is what the user asked for; the report on it is only a report.
// With the report's stream closed, full or a pipe without a reader the file
// is written all the same, byte for byte, and the run succeeds: no written
// file took the closed descriptor's number and received the report.
TEST_P(FrontEnd, AReportThatCannotBeWrittenIsDroppedAndTheRunSucceeds) {
  const Program& program = GetParam();
  ASSERT_EQ(ConvertedSample().Failure, "");
  RunSetup plain = Arguments(program.Arguments);
  plain.Files = Inputs();
  const RunResult reference = Run(plain);
  ASSERT_EQ(reference.ExitStatus, 0) << reference.Errors;
  ASSERT_EQ(reference.Files.count(program.Written), 1u);
  const std::string& bytes = reference.Files.at(program.Written);

  RunSetup closed = plain;
  closed.ClosedDescriptors = {program.ReportDescriptor};
  RunSetup full = plain;
  full.Links = {{"full", "/dev/full"}};
  if (program.ReportDescriptor == 1) full.OutputFile = "full";
  RunSetup pipe = plain;
  pipe.ClosedPipe = program.ReportDescriptor == 1;
  for (const auto& [label, setup] :
       std::map<std::string, RunSetup>{{"closed", closed}, {"full", full}, {"pipe", pipe}}) {
    const RunResult run = Run(setup);
    EXPECT_EQ(run.Signal, 0) << label;
    EXPECT_EQ(run.ExitStatus, 0) << label << ": " << run.Errors;
    ASSERT_EQ(run.Files.count(program.Written), 1u) << label;
    EXPECT_EQ(run.Files.at(program.Written), bytes) << label;
  }
}

// Past the file-size limit a write fails with EFBIG instead of ending the
// program by SIGXFSZ: a message, status 1, and no file, not even a
// temporary one, left behind.
TEST_P(FrontEnd, AFileSizeLimitIsAFailedWriteNotADeath) {
  const Program& program = GetParam();
  RunSetup setup = Arguments(program.Arguments);
  setup.Files = Inputs();
  setup.FileSizeLimitBytes = 1000;
  const RunResult run = Run(setup);
  EXPECT_EQ(run.Signal, 0) << "ended by a signal";
  EXPECT_EQ(run.ExitStatus, 1);
  const std::string message = std::string(program.Name) + ": " + program.Written + ": cannot write: File too large\n";
  ASSERT_GE(run.Errors.size(), message.size()) << run.Errors;
  EXPECT_EQ(run.Errors.substr(run.Errors.size() - message.size()), message) << run.Errors;
  EXPECT_EQ(run.Files.size(), setup.Files.size()) << "a file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Companions, FrontEnd, testing::ValuesIn(Programs),
                         [](const testing::TestParamInfo<Program>& info) {
                           std::string name = info.param.Name + std::string("tervolk-").size();
                           name[0] = static_cast<char>(name[0] - 'a' + 'A');
                           return name;
                         });

}  // namespace
