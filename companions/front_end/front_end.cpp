#include "companions/front_end/front_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "companions/front_end/messages.h"

namespace {

// The program's name for a message told without allocating.
const char* ProgramName = "";

// 0, or the errno of the write that failed.
int WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

void TellError(std::string_view line) { (void)WriteAll(STDERR_FILENO, line); }

// "PROGRAM: not enough memory", in pieces, so that it needs no memory itself.
void TellNoMemory(const char* program) {
  (void)WriteAll(STDERR_FILENO, program);
  (void)WriteAll(STDERR_FILENO, ": ");
  (void)WriteAll(STDERR_FILENO, NotEnoughMemory);
  (void)WriteAll(STDERR_FILENO, "\n");
}

// An exception that leaves a noexcept function (a JSON tree whose
// destruction needs memory while a failed allocation unwinds it) ends here:
// a failed allocation as any other, status 1; anything else as before.
[[noreturn]] void EndOnTermination() {
  if (std::current_exception()) {
    try {
      // The exception std::terminate was called for, rethrown as it stands:
      // std::rethrow_exception would allocate.
      // cppcheck-suppress rethrowNoCurrentException
      throw;
    } catch (const std::bad_alloc&) {
      EndForWantOfMemory();
    } catch (...) {
    }
  }
  std::abort();
}

// The help or the version: what the user asked for, so a failure to write it
// is the run's failure.
int WriteAnswer(const CompanionProgram& program, const std::string& text) {
  const int error = program.OutputClosed ? EBADF : WriteAll(STDOUT_FILENO, text);
  if (error == 0) return 0;
  TellError(
      ProblemLine(program.Name, Problem{"standard output", std::string("cannot write: ") + std::strerror(error)}));
  return 1;
}

// The refusal of a value by an option's NumberWithin check, when that is
// what the error tells.
std::optional<Problem> NumberRefusal(CLI::App& app, const std::string& told) {
  for (CLI::Option* option : app.get_options()) {
    if (option->count() == 0) continue;
    CLI::Validator* check = nullptr;
    try {
      check = option->get_validator(NumberCheck);
    } catch (const CLI::OptionNotFound&) {
      continue;
    }
    for (std::string result : option->results()) {
      const std::string reason = (*check)(result);
      if (!reason.empty() && told == option->get_name() + ": " + reason) return Problem{option->get_name(), reason};
    }
  }
  return std::nullopt;
}

}  // namespace

void EndForWantOfMemory() noexcept {
  TellNoMemory(ProgramName);
  _exit(1);
}

CompanionProgram StartCompanion(const char* name, const char* version) noexcept {
  CompanionProgram program{name, version, false};
  ProgramName = name;
  (void)std::set_terminate(EndOnTermination);
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
  // Each open takes the lowest free number, which is the closed one: the
  // lower ones are open by then.
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    if (descriptor == STDOUT_FILENO) program.OutputClosed = true;
    int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // Without /dev/null the root directory holds the place: reads and writes
    // on it fail, and no file of the run can take the number.
    if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
    if (opened >= 0 && opened != descriptor) {
      (void)dup2(opened, descriptor);
      (void)close(opened);
    }
  }
  return program;
}

CLI::Option* NamesAFile(CLI::Option* option) {
  return option->check([](const std::string& name) { return name.empty() ? "an empty name names no file" : ""; });
}

std::optional<int> ParseCompanionCommandLine(const CompanionProgram& program, CLI::App& app, int argc,
                                             const char* const* argv) {
  app.name(program.Name);
  app.set_version_flag("--version", program.Version);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return WriteAnswer(program, app.help());
  } catch (const CLI::CallForAllHelp&) {
    return WriteAnswer(program, app.help("", CLI::AppFormatMode::All));
  } catch (const CLI::CallForVersion&) {
    return WriteAnswer(program, std::string(program.Name) + " " + program.Version + "\n");
  } catch (const CLI::ParseError& error) {
    if (const std::optional<Problem> refused = NumberRefusal(app, error.what())) {
      return TellFailure(program, *refused);
    }
    TellError(ProblemLine(program.Name, Problem{"", error.what()}) + "Try '" + std::string(program.Name) +
              " --help' for more information.\n");
    return 1;
  }
  return std::nullopt;
}

int TellRun(const CompanionProgram& program, const CompanionRun& run) {
  // Whatever stdio still holds for standard output goes out first.
  (void)std::fflush(stdout);
  for (const Message& message : run.Messages) TellError(MessageLine(program.Name, message));
  if (Failed(run.Failure)) return TellFailure(program, run.Failure);
  (void)WriteAll(run.Stream == ReportStream::Output ? STDOUT_FILENO : STDERR_FILENO, run.Report);
  return 0;
}

int TellFailure(const CompanionProgram& program, const Problem& problem) {
  TellError(ProblemLine(program.Name, problem));
  return 1;
}

namespace {

// The message of an exception; when there is no memory left to word it, the
// shortage is what the run comes to.
int TellExceptionText(const CompanionProgram& program, const char* reason) {
  try {
    return TellFailure(program, Problem{"", reason});
  } catch (const std::bad_alloc&) {
    TellNoMemory(program.Name);
    return 1;
  }
}

}  // namespace

int TellException(const CompanionProgram& program) {
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::bad_alloc&) {
    TellNoMemory(program.Name);
    return 1;
  } catch (const std::exception& exception) {
    return TellExceptionText(program, exception.what());
  } catch (...) {
    return TellExceptionText(program, "an unexpected failure");
  }
}
