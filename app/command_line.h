#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome.h"

// Settled once by ParseCommandLine, upper case, read only afterwards.
extern std::string InputName;
extern std::string OutputName;

// Copy of text with only "a" to "z" turned to upper case.
std::string UpperCase(std::string_view text);

// The rules of the command line on a list of argument words: fills input and
// output and returns 0, or returns NoOptionError, CommandLineError or
// NoInputNameError.
ErrorCode ParseWords(const std::vector<std::string>& words, std::string& input, std::string& output);

// Settles InputName and OutputName from the process arguments, or hands back
// the error code of the first rule that fails.
StageOutcome ParseCommandLine();
