#pragma once
// The built tervolk run as a user runs it, for the end-to-end tests: the run
// itself, its description for failure messages, and the check of its whole
// screen in either rendering of the console.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"

enum class Rendering { Log, Terminal };
void PrintTo(Rendering rendering, std::ostream* out);
// "_Log" or "_Terminal", for the names of table cases.
std::string RenderingSuffix(Rendering rendering);

// RunBinary on the tervolk the tests were built with.
RunResult RunTervolk(const RunSetup& setup);
StartedRun StartTervolk(const RunSetup& setup);

// The screen rows in the setup's rendering.
std::vector<std::string> RowsOf(const RunSetup& setup, const RunResult& result);

// The arguments, the rendering, the status, standard error, the files left
// and the screen: the trace of a failed expectation.
std::string Describe(const RunSetup& setup, const RunResult& result);

// The whole screen. On a pipe the log is exactly the rows, each ended by
// "\n", without any other control byte; on a terminal of 80 columns the rows
// (a longer ASCII row continues on the next) with the cursor at column 1 of
// the row below the last.
void ExpectScreen(const RunSetup& setup, const RunResult& result, const std::vector<std::string>& expected);

// The bytes of the files a set-up places, by name: what a run that changes
// nothing leaves.
std::map<std::string, std::string> FileBytes(const std::map<std::string, RunFile>& files);
