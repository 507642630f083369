#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include "platform/float_environment.h"

namespace {

std::vector<std::string> Words;

volatile sig_atomic_t BreakFlag = 0;

// Only a flag: the console acts on it at its next write, where stopping is
// safe.
void OnBreakKey(int) { BreakFlag = 1; }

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

void ProcessStart(int argc, const char* const* argv) {
  Words = SplitArgumentWords(argc, argv);

  // A reader that went away must not end the conversion.
  (void)signal(SIGPIPE, SIG_IGN);

  // Restarted system calls keep a break key from failing a read or a write.
  struct sigaction action = {};
  action.sa_handler = OnBreakKey;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);

  SetFloatEnvironment();
}

size_t ArgumentCount() { return Words.size(); }

std::string_view ArgumentWord(size_t number) {
  if (number < 1 || number > Words.size()) return {};
  return Words[number - 1];
}

bool BreakRequested() { return BreakFlag != 0; }

void EndProcess(int status) { _exit(status & 0xFF); }
