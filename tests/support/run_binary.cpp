/*
 * Runs a program in a fresh directory laid out from a RunSetup and brings back its two output
 * streams, how it ended and the files it left. StartBinary lays out the directory, opens a pipe or
 * pseudo-terminal and starts the child, by SpawnPlain or, for special conditions, by fork and
 * RunChild. FinishBinary then has Collect drain the streams and reap the child, reads the files
 * and removes the directory unless it is to be kept. Between the two calls the StartedRun holds
 * the pid and the reading ends, so a started run has to be finished. A set-up problem travels as
 * text in SetupFailure, which the later set-up steps check before they act.
 */
#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <pty.h>
#include <spawn.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tests/support/fresh_directory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// GiveToNobody hands the files to these ids and RunChild switches to them; the two must agree, or
// the program could not write in its own directory.
constexpr uid_t NobodyUser = 65534;
constexpr gid_t NobodyGroup = 65534;
// A fixed size for the pseudo-terminal, so that output fitted to the window does not vary with the
// terminal the tests run in.
constexpr unsigned short TerminalColumns = 80;
constexpr unsigned short TerminalLines = 25;

// Reads errno, so it has to be called straight after the call that failed.
std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The -1 makes a second call harmless: StartBinary may close an end early and come past it again
// in its final clean-up.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Writes the files, making their directories; returns a failure text or "".
std::string PlaceFiles(const fs::path& directory, const std::map<std::string, RunFile>& files) {
  for (const auto& [name, file] : files) {
    fs::path path = directory / name;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return "cannot make the directory of " + name + ": " + error.message();
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(file.Bytes.data(), static_cast<std::streamsize>(file.Bytes.size()));
    // Closed before the check, because buffered bytes may first reach the disk here and a full
    // disk would show only now.
    stream.close();
    if (!stream) return "cannot write " + name;
    // After the writing, so that a read-only mode does not get in its way; chmod also sets the
    // exact mode, whatever the umask.
    if (chmod(path.c_str(), file.Mode) != 0) return ErrnoText(("chmod " + name).c_str());
  }
  return {};
}

// The named pipes, the symbolic and hard links, then the directories with their modes; a
// failure text or "".
std::string PlaceSpecialEntries(const fs::path& directory, const RunSetup& setup) {
  for (const std::string& name : setup.Fifos) {
    fs::path path = directory / name;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return "cannot make the directory of " + name + ": " + error.message();
    if (mkfifo(path.c_str(), 0644) != 0) return ErrnoText(("mkfifo " + name).c_str());
  }
  // The target is stored as given and may name nothing; a relative one counts from the link's own
  // directory. The link's parent must already exist, as none is made here.
  for (const auto& [name, target] : setup.Links) {
    if (symlink(target.c_str(), (directory / name).c_str()) != 0) return ErrnoText(("symlink " + name).c_str());
  }
  // Here both names lie in the run's directory, and the second must already exist, so this comes
  // after the files and pipes.
  for (const auto& [name, file] : setup.HardLinks) {
    if (link((directory / file).c_str(), (directory / name).c_str()) != 0) return ErrnoText(("link " + name).c_str());
  }
  // Last, because a mode without write permission would keep an ordinary user from placing entries
  // below. A directory already made for a file is accepted and just gets its mode.
  for (const auto& [name, mode] : setup.Directories) {
    fs::path path = directory / name;
    std::error_code error;
    fs::create_directories(path, error);
    if (error) return "cannot make the directory " + name + ": " + error.message();
    if (chmod(path.c_str(), mode) != 0) return ErrnoText(("chmod " + name).c_str());
  }
  return {};
}

// Needs root. The directory itself is handled apart, since the iterator yields only what lies
// below it.
std::string GiveToNobody(const fs::path& directory) {
  if (chown(directory.c_str(), NobodyUser, NobodyGroup) != 0) return ErrnoText("chown of the directory");
  if (chmod(directory.c_str(), 0755) != 0) return ErrnoText("chmod of the directory");
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(directory, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // lchown changes a symbolic link itself, so a target outside the directory keeps its owner.
    if (lchown(it->path().c_str(), NobodyUser, NobodyGroup) != 0) return ErrnoText("chown of a file");
  }
  if (error) return "cannot list the directory: " + error.message();
  return {};
}

// The binary where nobody can run it. A build below a home such as /root
// (mode 0700) is out of that user's reach, so it runs a copy in a directory
// open to all, made once for the test process and removed at its end. "" with
// failure set when the copy cannot be made.
std::string ReachableCopy(const std::string& binary, std::string& failure) {
  struct Copies {
    std::string Directory;
    std::map<std::string, std::string> Paths;
    // Runs at the normal end of the test process; a forked child leaves by exec or _exit and so
    // does not delete the copies.
    ~Copies() {
      std::error_code error;
      if (!Directory.empty()) fs::remove_all(Directory, error);
    }
  };
  static Copies copies;
  // Later runs of the same binary reuse the first copy, so a binary rebuilt while the tests run is
  // not picked up.
  auto found = copies.Paths.find(binary);
  if (found != copies.Paths.end()) return found->second;
  if (copies.Directory.empty()) {
    copies.Directory = MakeFreshDirectory("nobody");
    if (copies.Directory.empty()) {
      failure = ErrnoText("mkdtemp for the copy of the binary");
      return {};
    }
  }
  // One subdirectory per binary keeps the file's own name.
  const fs::path directory = fs::path(copies.Directory) / std::to_string(copies.Paths.size());
  const fs::path copy = directory / fs::path(binary).filename();
  std::error_code error;
  fs::create_directory(directory, error);
  // A failed attempt adds nothing to Paths, so the next one gets the same number: an existing
  // directory is no error, and a partial copy is overwritten.
  if (!error) fs::copy_file(binary, copy, fs::copy_options::overwrite_existing, error);
  if (error) {
    failure = "cannot copy " + binary + " for the unprivileged user: " + error.message();
    return {};
  }
  // The other user needs search permission on both directories and execute permission on the copy,
  // whatever the umask left.
  for (const fs::path& path : {fs::path(copies.Directory), directory, copy}) {
    if (chmod(path.c_str(), 0755) != 0) {
      failure = ErrnoText(("chmod " + path.string()).c_str());
      return {};
    }
  }
  return copies.Paths[binary] = copy.string();
}

// Contents by path relative to the directory, with forward slashes, such as "sub/a.txt".
// Directories show up only through the files in them.
std::map<std::string, std::string> CollectFiles(const fs::path& directory) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(directory, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // Passes over named pipes, whose opening would wait for a writer. A link to a regular file
    // counts as one and gives its target's bytes.
    if (!it->is_regular_file(error)) continue;
    // One read of the whole file: byte-wise iteration is slow in a
    // sanitizer build, and a scene is 462033 bytes.
    std::ifstream stream(it->path(), std::ios::binary);
    std::error_code sizeError;
    const std::uintmax_t size = it->file_size(sizeError);
    std::string bytes(sizeError ? 0 : static_cast<size_t>(size), '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cut to what was really read: a file that cannot be opened stays in the map with no bytes
    // instead of going missing.
    bytes.resize(static_cast<size_t>(stream.gcount()));
    files[fs::relative(it->path(), directory).generic_string()] = std::move(bytes);
  }
  return files;
}

// The tests' own environment with extra laid over it: given "A=2", an inherited "A=1" is dropped
// and "A=2" added at the end. An entry without "=" is its own name, so a plain "A" takes the
// inherited variable away.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    bool replaced = false;
    for (const std::string& added : extra) replaced = replaced || nameOf(added) == nameOf(text);
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

// The pointers lead into the strings' own buffers, so texts must outlive them and stay unchanged.
// The null at the end is the terminator execve and posix_spawn look for.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reports on descriptor 2: once RunChild has redirected it, the text arrives in the result's
// Errors, and before that on the tests' own standard error.
void ChildFails(const char* what) {
  // Only async-signal-safe calls between fork and exec.
  const char* reason = std::strerror(errno);
  (void)!write(2, "run_binary: ", 12);
  (void)!write(2, what, std::strlen(what));
  (void)!write(2, ": ", 2);
  (void)!write(2, reason, std::strlen(reason));
  (void)!write(2, "\n", 1);
  // Not exit, which would run the parent's static destructors and flush its buffers a second time
  // from the child.
  _exit(127);
}

// Everything the child needs, worked out before the start so that nothing is allocated after a
// fork. The pointers belong to StartBinary's locals and its setup, which outlive the start.
struct ChildSetup {
  const char* directory;
  char* const* argv;
  char* const* envp;
  int output;     // becomes standard output
  int errors;     // becomes standard error
  bool terminal;  // output is a pseudo-terminal's slave
  bool nobody;
  rlim_t dataLimit;      // 0: the inherited limit
  rlim_t addressLimit;   // 0: the inherited limit
  rlim_t fileSizeLimit;  // 0: the inherited limit
  const std::vector<int>* closed;
  const char* outputFile;  // nullptr: output is standard output
  bool breakKeyAtStart;
  bool fileSizeSignalIgnored;
};

// Ends in the exec or in ChildFails and never returns to StartBinary's code. The order of the
// steps matters, as noted at each.
[[noreturn]] void RunChild(const ChildSetup& child) {
  if (child.terminal) {
    // Only a session leader without a controlling terminal can take one, so the new session comes
    // before TIOCSCTTY.
    if (setsid() < 0) ChildFails("setsid");
    if (ioctl(child.output, TIOCSCTTY, 0) < 0) ChildFails("TIOCSCTTY");
  }
  // The program finds its standard input at its end at once and cannot wait for a key from the
  // tests' terminal.
  int input = open("/dev/null", O_RDONLY);
  if (input < 0) ChildFails("open /dev/null");
  // dup2 leaves the new descriptors without close-on-exec, so 0, 1 and 2 survive the exec while
  // the pipe ends they came from are closed by it.
  if (dup2(input, 0) < 0 || dup2(child.output, 1) < 0 || dup2(child.errors, 2) < 0) ChildFails("dup2");
  if (chdir(child.directory) != 0) ChildFails("chdir");
  if (child.nobody) {
    // Groups first and the user last: after setuid the process has no right left to change its
    // groups.
    if (setgroups(0, nullptr) != 0) ChildFails("setgroups");
    if (setgid(NobodyGroup) != 0) ChildFails("setgid");
    if (setuid(NobodyUser) != 0) ChildFails("setuid");
  }
  // Soft and hard limit are set alike, so the program cannot raise its own. After the switch of
  // user, a value above the inherited hard limit is refused and ends the child here.
  if (child.dataLimit != 0) {
    struct rlimit limit = {child.dataLimit, child.dataLimit};
    if (setrlimit(RLIMIT_DATA, &limit) != 0) ChildFails("setrlimit");
  }
  if (child.addressLimit != 0) {
    struct rlimit limit = {child.addressLimit, child.addressLimit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) ChildFails("setrlimit");
  }
  if (child.fileSizeLimit != 0) {
    struct rlimit limit = {child.fileSizeLimit, child.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) ChildFails("setrlimit");
  }
  // Opened after chdir and the switch of user, so a relative name lies in the run's directory and
  // the child's own rights apply. The file must exist, as O_CREAT is not given; it takes the place
  // of the pipe or terminal as standard output.
  if (child.outputFile != nullptr) {
    int file = open(child.outputFile, O_WRONLY | O_APPEND);
    if (file < 0 || dup2(file, 1) < 0) ChildFails("open the output file");
    close(file);
  }
  umask(022);
  // An ignored signal stays ignored across an exec, so whatever the tests or their caller ignore
  // would otherwise reach the program.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  // Ignored, a write past the file size limit fails with EFBIG; by default the signal ends the
  // program.
  signal(SIGXFSZ, child.fileSizeSignalIgnored ? SIG_IGN : SIG_DFL);
  sigset_t mask;
  sigemptyset(&mask);
  if (child.breakKeyAtStart) {
    // A blocked signal stays pending across the exec.
    sigaddset(&mask, SIGINT);
    // Blocked before the kill, or SIGINT would end the child here. The program starts with it
    // blocked and receives it when it unblocks it.
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (kill(getpid(), SIGINT) != 0) ChildFails("kill");
  } else {
    sigprocmask(SIG_SETMASK, &mask, nullptr);
  }
  // Last, so that a failure above can still be told.
  for (int fd : *child.closed) close(fd);
  // No PATH is searched and the working directory has changed, so a relative program name would be
  // looked up in the run's directory.
  execve(child.argv[0], child.argv, child.envp);
  ChildFails("execve");
  // ChildFails is not declared noreturn; this line keeps RunChild's own promise.
  _exit(127);
}

// The plain case (a pipe, the tests' own user, no limit) without fork: a
// sanitizer build of the tests has a large address space, and copying its
// page tables made each start cost tens of milliseconds. posix_spawn shares
// the memory until the exec instead. Returns the pid, or -1 with errno set.
pid_t SpawnPlain(const ChildSetup& child) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The actions are carried out in the child in the order they are added, as RunChild does by
  // hand.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, child.output, 1);
  posix_spawn_file_actions_adddup2(&actions, child.errors, 2);
  posix_spawn_file_actions_addchdir_np(&actions, child.directory);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without these flags the mask and the default signals set above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // As RunChild sets it; the same value every time, so other threads of the
  // tests see no change.
  umask(022);
  pid_t pid = -1;
  int error = posix_spawn(&pid, child.argv[0], &actions, &attributes, child.argv, child.envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error instead of setting errno, a failed exec included. A program that
  // cannot be started is thus a SetupFailure here, while from RunChild it comes back as exit
  // status 127 with a text in Errors.
  if (error != 0) {
    errno = error;
    return -1;
  }
  return pid;
}

// Reads both streams until they end or the deadline passes; kills the child
// at the deadline.
void Collect(pid_t pid, int output, int errors, int timeoutSeconds, RunResult& result) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // Both streams are watched together: reading one to its end first could leave the child stuck on
  // a full pipe of the other. A descriptor of -1 is one not in use.
  int fds[2] = {output, errors};
  std::string* sinks[2] = {&result.Output, &result.Errors};
  while (fds[0] >= 0 || fds[1] >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // The second deadline has passed too, as when a process the child started still holds a
      // stream open. With a timeout of 10 seconds the kill comes at 10 and reading stops at 12.
      if (result.TimedOut) break;
      kill(pid, SIGKILL);
      result.TimedOut = true;
      // After the kill the streams end at once; give them a moment.
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      continue;
    }
    pollfd polls[2];
    nfds_t count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0) continue;
      polls[count] = pollfd{fds[i], POLLIN, 0};
      // Open streams are packed to the front, so the index in polls can differ: with output ended,
      // polls[0] is the error stream and which[0] is 1.
      which[count] = i;
      ++count;
    }
    // On a timeout nothing has revents set, and the next round meets the deadline above.
    int ready = poll(polls, count, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t k = 0; k < count; ++k) {
      // Not a test for POLLIN alone: a closed stream may report just POLLHUP, and the read below
      // then finds its end.
      if (polls[k].revents == 0) continue;
      int i = which[k];
      char buffer[4096];
      ssize_t got = read(fds[i], buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // A pseudo-terminal's master reads EIO once the slave is closed.
        close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  // Reaps the child, so that no zombie stays behind; an interrupted wait is taken up again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return;
  }
  if (WIFEXITED(status)) {
    result.ExitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.Signal = WTERMSIG(status);
  }
}

}  // namespace

bool RunningAsRoot() { return geteuid() == 0; }

// The state letter from /proc, such as 'S' or 'Z', or '?' when the process is gone or the line is
// too short.
char ProcessState(pid_t pid) {
  std::ifstream stream("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold blanks; the state follows its end.
  const size_t close = stat.rfind(')');
  // The last parenthesis, as the name may hold one itself: in "7 (a) b) S 1" it is at 7, the blank
  // at 8 and the state at 9.
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// "" when an unprivileged run can go ahead: without root no switch is needed, and with root the
// user must exist.
std::string UnprivilegedRunUnavailable() {
  if (!RunningAsRoot() || getpwuid(NobodyUser) != nullptr) return {};
  return "the tests run as root and there is no user " + std::to_string(NobodyUser) + " to run the binary as";
}

// Returns without waiting for the program. On a failure the run has no child, but its text is in
// Result and FinishBinary can still be called.
StartedRun StartBinary(const std::string& binary, const RunSetup& setup) {
  StartedRun run;
  run.TimeoutSeconds = setup.TimeoutSeconds;
  run.KeepDirectory = setup.KeepDirectory;
  RunResult& result = run.Result;
  std::string directory = MakeFreshDirectory("e2e");
  if (directory.empty()) {
    result.SetupFailure = ErrnoText("mkdtemp");
    return run;
  }
  // Noted before anything is placed, so that FinishBinary also clears up after a failed set-up.
  run.Directory = directory;
  result.SetupFailure = PlaceFiles(directory, setup.Files);
  if (result.SetupFailure.empty()) result.SetupFailure = PlaceSpecialEntries(directory, setup);
  // Without root the request changes nothing, as the tests' own user is already unprivileged, and
  // the result says so.
  result.RanUnprivileged = setup.Unprivileged && RunningAsRoot();
  if (result.SetupFailure.empty() && result.RanUnprivileged) result.SetupFailure = UnprivilegedRunUnavailable();
  // After the placing, so that the files, pipes and links made above are handed over too.
  if (result.SetupFailure.empty() && result.RanUnprivileged) result.SetupFailure = GiveToNobody(directory);
  std::string program = binary;
  if (result.SetupFailure.empty() && result.RanUnprivileged) program = ReachableCopy(binary, result.SetupFailure);

  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), setup.Arguments.begin(), setup.Arguments.end());
  std::vector<std::string> environment = ChildEnvironment(setup.Environment);
  std::vector<char*> argv = PointersTo(arguments);
  std::vector<char*> envp = PointersTo(environment);

  // Parent's ends: read. Child's ends: write (or the terminal's slave).
  int outputRead = -1, outputWrite = -1, errorsRead = -1, errorsWrite = -1;
  if (result.SetupFailure.empty()) {
    if (setup.Terminal) {
      winsize size{};
      size.ws_col = TerminalColumns;
      size.ws_row = TerminalLines;
      if (openpty(&outputRead, &outputWrite, nullptr, nullptr, &size) != 0) {
        result.SetupFailure = ErrnoText("openpty");
      } else {
        // openpty takes no such flag itself. Were the master inherited, the program would hold it
        // open and closing the parent's end would not hang up the terminal.
        fcntl(outputRead, F_SETFD, FD_CLOEXEC);
        fcntl(outputWrite, F_SETFD, FD_CLOEXEC);
      }
    } else {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) {
        result.SetupFailure = ErrnoText("pipe");
      } else {
        outputRead = ends[0];
        outputWrite = ends[1];
        // Closed before the start, so the very first write finds no reader.
        if (setup.ClosedPipe) CloseIfOpen(outputRead);
      }
    }
  }
  // Both streams then share the slave and arrive mixed in Output; errorsRead stays -1, and Collect
  // passes over it.
  const bool errorsOnTerminal = setup.Terminal && setup.ErrorsOnTerminal;
  if (result.SetupFailure.empty() && !errorsOnTerminal) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      result.SetupFailure = ErrnoText("pipe");
    } else {
      errorsRead = ends[0];
      errorsWrite = ends[1];
    }
  }

  pid_t pid = -1;
  if (result.SetupFailure.empty()) {
    ChildSetup child{directory.c_str(),
                     argv.data(),
                     envp.data(),
                     outputWrite,
                     errorsOnTerminal ? outputWrite : errorsWrite,
                     setup.Terminal,
                     result.RanUnprivileged,
                     static_cast<rlim_t>(setup.DataLimitBytes),
                     static_cast<rlim_t>(setup.AddressSpaceLimitBytes),
                     static_cast<rlim_t>(setup.FileSizeLimitBytes),
                     &setup.ClosedDescriptors,
                     setup.OutputFile.empty() ? nullptr : setup.OutputFile.c_str(),
                     setup.BreakKeyAtStart,
                     setup.FileSizeSignalIgnored};
    // SpawnPlain carries out none of these conditions. A new one in ChildSetup must be tested here
    // too, or it would be silently ignored in an otherwise plain run.
    if (!child.terminal && !child.nobody && child.dataLimit == 0 && child.addressLimit == 0 &&
        child.fileSizeLimit == 0 && child.closed->empty() && child.outputFile == nullptr && !child.breakKeyAtStart &&
        !child.fileSizeSignalIgnored) {
      pid = SpawnPlain(child);
      if (pid < 0) result.SetupFailure = ErrnoText("posix_spawn");
    } else {
      pid = fork();
      if (pid == 0) RunChild(child);
      if (pid < 0) result.SetupFailure = ErrnoText("fork");
    }
  }
  // The parent's copies of the writing ends must go, or its reads would never meet the end of the
  // streams after the child is done.
  CloseIfOpen(outputWrite);
  CloseIfOpen(errorsWrite);
  if (pid > 0) {
    run.Pid = pid;
    run.Output = outputRead;
    run.Errors = errorsRead;
  } else {
    CloseIfOpen(outputRead);
    CloseIfOpen(errorsRead);
  }
  return run;
}

RunResult FinishBinary(StartedRun& run) {
  RunResult result = run.Result;
  if (run.Pid > 0) Collect(run.Pid, run.Output, run.Errors, run.TimeoutSeconds, result);
  // Collect has closed the descriptors and waited for the child; its pid may soon belong to
  // another process and must not be signalled again.
  run.Pid = -1;
  run.Output = run.Errors = -1;
  if (run.Directory.empty()) return result;
  // After Collect, so that the files are read as the program left them, and before the directory
  // is removed.
  result.Files = CollectFiles(run.Directory);
  if (run.KeepDirectory) {
    // The caller now has the directory and the task of removing it.
    result.Directory = run.Directory;
  } else {
    RemoveFreshDirectory(run.Directory);
  }
  return result;
}

RunResult RunBinary(const std::string& binary, const RunSetup& setup) {
  StartedRun run = StartBinary(binary, setup);
  return FinishBinary(run);
}
