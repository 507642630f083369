#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Splits the argument vector (without the program's own name) into argument
// words: maximal runs of bytes above code 32, so an element holding a blank
// gives several words.
std::vector<std::string> SplitArgumentWords(int argc, const char* const* argv);

// Opens missing standard descriptors, ignores the write signals, takes the
// process arguments and sets the floating-point environment. Called once at
// start-up, right after the break key is armed.
void ProcessStart(int argc, const char* const* argv);

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so no file
// the run opens can take a standard descriptor's number and receive the
// report; a report to a closed output is then dropped like any failed write.
void OpenMissingStandardDescriptors();

size_t ArgumentCount();
// Argument word number 1 up to ArgumentCount().
std::string_view ArgumentWord(size_t number);

// Set once the user pressed the break key; NoteBreakKey is the break-key
// handler's, safe inside a signal handler.
bool BreakRequested();
void NoteBreakKey();

// Ends the process at once with the status's low eight bits. Whatever the
// console still holds is the caller's to write out first.
[[noreturn]] void EndProcess(int status);
