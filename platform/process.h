#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Splits the argument vector (without the program's own name) into argument
// words: maximal runs of bytes above code 32, so an element holding a blank
// gives several words.
std::vector<std::string> SplitArgumentWords(int argc, const char* const* argv);

// Arms the break key, opens missing standard descriptors, ignores the write
// signals, takes the process arguments and sets the floating-point
// environment. Called once, first thing at start-up.
void ProcessStart(int argc, const char* const* argv);

// Installs the break-key (SIGINT) handler and unblocks SIGINT, so a break in
// the first moments of a run is one the run acts on rather than dies of.
void ArmBreakKey();

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so no file
// the run opens can take a standard descriptor's number and receive the
// report; a report to a closed output is then dropped like any failed write.
void OpenMissingStandardDescriptors();

// SIGPIPE and SIGXFSZ are ignored: a write to a pipe without a reader, or past
// the file-size limit, fails with EPIPE or EFBIG instead of ending the process.
void IgnoreWriteSignals();

// Brackets a system call that may wait on something outside the program: the
// open of a named pipe or device, a read or write on one. A break key that
// comes in between ends the run at once from the handler: the console row as
// far as written, "^C", a line end, status 255. What the call had passed
// stays; it is not retried. Keeps errno.
void BeginWaitingCall();
void EndWaitingCall();

size_t ArgumentCount();
// Argument word number 1 up to ArgumentCount().
std::string_view ArgumentWord(size_t number);

// Set once the user pressed the break key.
bool BreakRequested();

// Writes out the console's last row and ends the process with the status.
[[noreturn]] void EndProcess(int status);
