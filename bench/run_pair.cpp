// Runs two commands in turn, A B A B ..., so that both see the same state of
// the machine, and prints the median wall time of each, their ratio, and the
// largest peak resident set of each (from wait4). Standard input, output and
// error of the commands are /dev/null.
//
//   run_pair [-n runs] [-w warmup] -- A [args...] -- B [args...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
  std::vector<char*> Argv;
  std::vector<double> Milliseconds;
  long PeakKiB = 0;
};

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One run: false when the command could not start or did not exit with 0.
// fork rather than posix_spawn: a spawned child shares this process's memory
// until it execs, and the kernel counts that memory in the child's peak
// resident set; a forked child carries only the pages it copied.
bool RunOnce(Command& command, bool keep) {
  double start = Now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(command.Argv[0], command.Argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  double elapsed = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "run_pair: %s ended with status %d\n", command.Argv[0],
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return false;
  }
  if (keep) {
    command.Milliseconds.push_back(elapsed);
    command.PeakKiB = std::max(command.PeakKiB, usage.ru_maxrss);
  }
  return true;
}

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  double at = q * static_cast<double>(values.size() - 1);
  size_t low = static_cast<size_t>(at);
  size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

int Usage() {
  std::fprintf(stderr, "usage: run_pair [-n runs] [-w warmup] -- A [args...] -- B [args...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 300;
  int warmup = 20;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (i + 1 >= argc) return Usage();
    if (std::strcmp(argv[i], "-n") == 0)
      runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "-w") == 0)
      warmup = std::atoi(argv[++i]);
    else
      return Usage();
  }
  Command commands[2];
  for (Command& command : commands) {
    if (i >= argc || std::strcmp(argv[i], "--") != 0) return Usage();
    for (++i; i < argc && std::strcmp(argv[i], "--") != 0; ++i) command.Argv.push_back(argv[i]);
    if (command.Argv.empty()) return Usage();
    command.Argv.push_back(nullptr);
  }
  if (runs < 1 || warmup < 0) return Usage();

  for (int run = 0; run < warmup + runs; ++run) {
    // Which of the two goes first alternates too.
    for (int k = 0; k < 2; ++k) {
      Command& command = commands[(run + k) % 2];
      if (!RunOnce(command, run >= warmup)) {
        std::fprintf(stderr, "run_pair: %s failed\n", command.Argv[0]);
        return 1;
      }
    }
  }

  const char* names[2] = {"A", "B"};
  double medians[2] = {};
  for (int k = 0; k < 2; ++k) {
    const std::vector<double>& ms = commands[k].Milliseconds;
    medians[k] = Quantile(ms, 0.5);
    std::printf("%s: median %.3f ms  p10 %.3f  p90 %.3f  (%zu runs)  peak RSS %ld KiB  (%s)\n", names[k], medians[k],
                Quantile(ms, 0.1), Quantile(ms, 0.9), ms.size(), commands[k].PeakKiB, commands[k].Argv[0]);
  }
  std::printf("ratio A/B of the medians: %.3f\n", medians[0] / medians[1]);
  // One line for scripts.
  std::printf("# %.4f %.4f %.4f %ld %ld\n", medians[0], medians[1], medians[0] / medians[1], commands[0].PeakKiB,
              commands[1].PeakKiB);
  return 0;
}
