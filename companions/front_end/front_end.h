#pragma once
// companions/front_end/: the front end that tervolk-import, tervolk-preview and
// tervolk-export share: the process set-up, the command line through CLI11
// with --help and --version, and the one way a run's messages, report and
// exit status (0 or 1) are told.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "companions/front_end/run_result.h"
#include "platform/problem.h"

struct CompanionProgram {
  const char* Name = "";
  const char* Version = "";
  // Standard output was closed at the start (it is on /dev/null since).
  bool OutputClosed = false;
};

// The process set-up, first in main: SIGPIPE and SIGXFSZ ignored, so that a
// write to a pipe without a reader or past the file-size limit fails with a
// message instead of ending the process, and closed standard descriptors
// (0, 1, 2) opened on /dev/null, so that no file the run opens takes their
// number and receives a message. A std::bad_alloc that would end the
// process through std::terminate is told as "not enough memory", status 1.
CompanionProgram StartCompanion(const char* name, const char* version) noexcept;

// The positional option names a file: an empty name is refused as a parse
// error of its own.
CLI::Option* NamesAFile(CLI::Option* option);

// The name of NumberWithin's check.
inline constexpr const char* NumberCheck = "number";

// The option takes a number of type T within a range, which reason states
// as the run's refusal of a number outside it does ("must lie from 1 to
// 10000 mm"): text that is no such number (no number at all, a fraction or
// an exponent for a whole number, one past what T holds) is refused in the
// same words, as "--lens: must lie from 1 to 10000 mm", not as CLI11's
// "Could not convert".
template <typename T>
CLI::Option* NumberWithin(CLI::Option* option, const std::string& reason) {
  return option->check(
      [reason](const std::string& text) {
        T value{};
        return CLI::detail::lexical_cast(text, value) ? std::string() : reason;
      },
      "", NumberCheck);
}

// Parses the command line, with --help and --version added. Empty when the
// run goes on; otherwise the exit status once the help or the version is
// written (0; 1 with a message when standard output fails) or a parse error
// is told with a pointer to --help (1). A value NumberWithin refuses is told
// as the run's own refusals are, without the pointer (1).
std::optional<int> ParseCompanionCommandLine(const CompanionProgram& program, CLI::App& app, int argc,
                                             const char* const* argv);

// Tells the run: its messages, then its failure (status 1) or its report
// (status 0). A message or report that cannot be written is dropped and does
// not change the status.
int TellRun(const CompanionProgram& program, const CompanionRun& run);

// Tells a failure on its own; status 1.
int TellFailure(const CompanionProgram& program, const Problem& problem);

// What every failed allocation of a run comes to: "PROGRAM: not enough
// memory", status 1.
inline constexpr const char* NotEnoughMemory = "not enough memory";

// Where a library would abort for a failed allocation: tells "PROGRAM: not
// enough memory" without allocating and exits with 1 at once. No output
// file may be pending (none is while a library reads).
[[noreturn]] void EndForWantOfMemory() noexcept;

// Inside a catch (...) block: tells the exception in flight, std::bad_alloc
// as "not enough memory"; status 1.
int TellException(const CompanionProgram& program);
