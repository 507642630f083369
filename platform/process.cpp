#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/float_environment.h"

namespace {

std::vector<std::string> Words;

volatile sig_atomic_t BreakFlag = 0;

bool DescriptorIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// SIGPIPE and SIGXFSZ are ignored: a write to a pipe without a reader, or past
// the file-size limit, fails with EPIPE or EFBIG instead of ending the process.
// A reader that went away, or a file-size limit, must not end the conversion
// unannounced: the write fails and the run says so.
void IgnoreWriteSignals() {
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
}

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

void ProcessStart(int argc, const char* const* argv) {
  OpenMissingStandardDescriptors();
  IgnoreWriteSignals();
  Words = SplitArgumentWords(argc, argv);

  SetFloatEnvironment();
}

size_t ArgumentCount() { return Words.size(); }

std::string_view ArgumentWord(size_t number) {
  if (number < 1 || number > Words.size()) return {};
  return Words[number - 1];
}

bool BreakRequested() { return BreakFlag != 0; }

void NoteBreakKey() { BreakFlag = 1; }

void EndProcess(int status) { _exit(status & 0xFF); }
