#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Splits the argument vector (without the program's own name) into argument
// words: maximal runs of bytes above code 32, so an element holding a blank
// gives several words.
std::vector<std::string> SplitArgumentWords(int argc, const char* const* argv);

// Takes the process arguments, ignores SIGPIPE, arms the break key (SIGINT)
// and sets the floating-point environment. Called once at start-up.
void ProcessStart(int argc, const char* const* argv);

size_t ArgumentCount();
// Argument word number 1 up to ArgumentCount().
std::string_view ArgumentWord(size_t number);

// Set once the user pressed the break key.
bool BreakRequested();

// Ends the process at once with the status's low eight bits. Whatever the
// console still holds is the caller's to write out first.
[[noreturn]] void EndProcess(int status);
