#pragma once
// Runs the built binary as a user would: in a fresh temporary directory with
// real files, standard output on a pipe or on a pseudo-terminal, and gives
// back the exit status, the bytes it wrote and the files it left.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// A file put into the run's directory before the start. Names may hold "/":
// the directories are made first.
struct RunFile {
  std::string Bytes;
  mode_t Mode = 0644;
};

struct RunSetup {
  std::vector<std::string> Arguments;
  std::map<std::string, RunFile> Files;
  // Standard output on a pseudo-terminal of 80 x 25 instead of a pipe.
  bool Terminal = false;
  // With Terminal: standard error on the same pseudo-terminal, as in an
  // interactive shell; what the binary writes to either is then in Output.
  bool ErrorsOnTerminal = false;
  // When the tests run as root: run as nobody (65534), with the directory and
  // the files owned by nobody, so that a read-only file really is one.
  bool Unprivileged = false;
  // Standard output is a pipe whose reading end is closed before the start.
  bool ClosedPipe = false;
  // "NAME=value" entries added to (or replacing those of) this environment.
  std::vector<std::string> Environment;
  // The binary is killed after this many seconds.
  int TimeoutSeconds = 60;
  // The directory is left in place and its path returned.
  bool KeepDirectory = false;
  // A limit on the binary's data segment and private mappings, in bytes (0:
  // none), to make memory run out.
  unsigned long DataLimitBytes = 0;
  // A limit on the binary's whole address space (RLIMIT_AS), in bytes (0:
  // none), set in the child between the fork and the exec.
  unsigned long AddressSpaceLimitBytes = 0;
  // A limit on the size of the files the binary writes, in bytes (0: none).
  // SIGXFSZ is at its default disposition in the binary, as a shell leaves
  // it: unless the binary ignores it, a write past the limit kills it.
  unsigned long FileSizeLimitBytes = 0;
  // SIGXFSZ ignored in the binary, as a program that handles a full file
  // itself has it: a write past the limit then fails with EFBIG.
  bool FileSizeSignalIgnored = false;
  // Standard descriptors (0, 1, 2) that are closed when the binary starts.
  // With 1 closed, Output stays empty.
  std::vector<int> ClosedDescriptors;
  // Standard output is this file of the directory (put there by Files),
  // opened for appending, instead of a pipe; its bytes are in Files.
  std::string OutputFile;
  // A break key (SIGINT) is sent before the binary starts and held blocked
  // across the start, so it is waiting for the binary's very first moment.
  bool BreakKeyAtStart = false;
  // Named pipes made in the directory before the start.
  std::vector<std::string> Fifos;
  // Symbolic links made in the directory before the start: name, target.
  std::map<std::string, std::string> Links;
  // Hard links made in the directory before the start: name, the file of
  // Files it is another name of.
  std::map<std::string, std::string> HardLinks;
  // Directories made in the directory after the files, with their mode; a
  // mode without write permission keeps the binary from creating files there.
  std::map<std::string, mode_t> Directories;
};

struct RunResult {
  // The exit status, or -1 when a signal ended the process.
  int ExitStatus = -1;
  // The signal that ended the process, 0 if it exited.
  int Signal = 0;
  bool TimedOut = false;
  // True when the binary ran as nobody.
  bool RanUnprivileged = false;
  // Every byte written to standard output, and to standard error.
  std::string Output;
  std::string Errors;
  // The regular files left in the directory, by path relative to it.
  std::map<std::string, std::string> Files;
  // The directory, when kept.
  std::string Directory;
  // Set when the run could not be set up (the binary never started).
  std::string SetupFailure;
};

// binary is the path of the program under test; the end-to-end tests pass
// their TERVOLK_BINARY.
RunResult RunBinary(const std::string& binary, const RunSetup& setup);

// A run started by StartBinary, for a test that acts while the binary runs
// (reads a named pipe, sends a signal). Pid is -1 when the set-up failed.
struct StartedRun {
  pid_t Pid = -1;
  std::string Directory;
  RunResult Result;
  // The reading ends of standard output and standard error.
  int Output = -1;
  int Errors = -1;
  int TimeoutSeconds = 60;
  bool KeepDirectory = false;
};

// RunBinary in two halves: StartBinary returns once the binary is started,
// FinishBinary collects its output, waits for its end and gives the result.
StartedRun StartBinary(const std::string& binary, const RunSetup& setup);
RunResult FinishBinary(StartedRun& run);

// True when the tests themselves run as root.
bool RunningAsRoot();

// The state letter /proc gives a process ('R' running, 'S' asleep in a call
// that waits, ...), '?' when it is gone.
char ProcessState(pid_t pid);

// Why a run with Unprivileged set cannot be made here (the tests run as root
// and the system has no unprivileged user), or "" when it can.
std::string UnprivilegedRunUnavailable();
