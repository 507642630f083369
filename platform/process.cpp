#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cfenv>

#include "platform/console.h"

namespace {

std::vector<std::string> Words;

volatile sig_atomic_t BreakFlag = 0;
volatile sig_atomic_t WaitingCall = 0;

// While the program computes or writes its report, only a flag: the console
// acts on it after its next write, where stopping is safe. Inside a call that
// waits, that write may never come, so the run ends here; the console's
// echo uses only write, and the program's state is not being changed while
// the call waits.
void OnBreakKey(int) {
  BreakFlag = 1;
  if (WaitingCall == 0) return;
  ConsoleEchoBreakInsideWait();
  _exit(255);
}

bool DescriptorIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

std::vector<std::string> SplitArgumentWords(int argc, const char* const* argv) {
  std::vector<std::string> words;
  // Element 0 is the program's own name.
  for (int index = 1; index < argc && argv[index] != nullptr; ++index) {
    std::string_view element = argv[index];
    size_t start = 0;
    while (start < element.size()) {
      while (start < element.size() && static_cast<unsigned char>(element[start]) <= 32) ++start;
      size_t end = start;
      while (end < element.size() && static_cast<unsigned char>(element[end]) > 32) ++end;
      if (end > start) words.emplace_back(element.substr(start, end - start));
      start = end;
    }
  }
  return words;
}

void ArmBreakKey() {
  // No SA_RESTART: a call that waits when the break comes is interrupted, not
  // resumed.
  struct sigaction action = {};
  action.sa_handler = OnBreakKey;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
}

void OpenMissingStandardDescriptors() {
  // Each open takes the lowest free number, which is the closed one: the
  // lower ones are open by then.
  for (int fd = 0; fd <= 2; ++fd) {
    if (DescriptorIsOpen(fd)) continue;
    int opened = open("/dev/null", O_RDWR);
    // Without /dev/null the root directory holds the place: reads and writes
    // on it fail, and no file of the run can take the number.
    if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
      (void)dup2(opened, fd);
      close(opened);
    }
  }
}

void IgnoreWriteSignals() {
  // A reader that went away, or a file-size limit, must not end the
  // conversion unannounced: the write fails and the run says so.
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
}

void BeginWaitingCall() { WaitingCall = 1; }

void EndWaitingCall() { WaitingCall = 0; }

void ProcessStart(int argc, const char* const* argv) {
  ArmBreakKey();
  OpenMissingStandardDescriptors();
  IgnoreWriteSignals();
  Words = SplitArgumentWords(argc, argv);

  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}

size_t ArgumentCount() { return Words.size(); }

std::string_view ArgumentWord(size_t number) {
  if (number < 1 || number > Words.size()) return {};
  return Words[number - 1];
}

bool BreakRequested() { return BreakFlag != 0; }

void EndProcess(int status) {
  ConsoleFinish();
  _exit(status & 0xFF);
}
