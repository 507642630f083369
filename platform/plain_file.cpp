// File operations by exact name. Only platform/ knows descriptors and errno.
#include "platform/plain_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

namespace {

int OpenDescriptor(const std::string& path, int flags, PlainFile& file) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  file.Descriptor = fd;
  return 0;
}

}  // namespace

int OpenPlainFile(const std::string& path, PlainFile& file) { return OpenDescriptor(path, O_RDONLY, file); }

int OpenPlainFileForUpdate(const std::string& path, PlainFile& file) { return OpenDescriptor(path, O_RDWR, file); }

int CreatePlainFile(const std::string& path, PlainFile& file) {
  return OpenDescriptor(path, O_WRONLY | O_CREAT | O_TRUNC, file);
}

int OpenPlainFileForWriting(const std::string& path, PlainFile& file) {
  return OpenDescriptor(path, O_WRONLY | O_CREAT, file);
}

// cppcheck-suppress constParameter ; it changes the file, as every call that writes it
int EmptyPlainFile(PlainFile& file) {
  struct stat status = {};
  if (fstat(file.Descriptor, &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return 0;
  while (ftruncate(file.Descriptor, 0) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int SetPlainFilePosition(PlainFile& file, uint64_t position) {
  if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
  if (lseek(file.Descriptor, static_cast<off_t>(position), SEEK_SET) < 0) return errno;
  return 0;
}

int ReadPlainFile(PlainFile& file, uint8_t* destination, size_t count, size_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = read(file.Descriptor, destination, count);
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int WritePlainFile(PlainFile& file, const uint8_t* source, size_t count) {
  while (count > 0) {
    ssize_t n = write(file.Descriptor, source, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that stores nothing and reports no error would loop forever.
    if (n == 0) return ENOSPC;
    source += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

int ClosePlainFile(PlainFile& file) {
  if (file.Descriptor < 0) return 0;
  int fd = file.Descriptor;
  file.Descriptor = -1;
  if (close(fd) == 0) return 0;
  // Linux releases the descriptor even when close reports EINTR.
  return errno == EINTR ? 0 : errno;
}

int ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit) {
  bytes.clear();
  PlainFile file;
  // O_NONBLOCK so that opening a FIFO without a writer cannot wait; the
  // type check below refuses it anyway.
  if (int number = OpenDescriptor(path, O_RDONLY | O_NONBLOCK, file); number != 0) return number;
  const int fd = file.Descriptor;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    int number = errno;
    ClosePlainFile(file);
    return number;
  }
  int refusal = 0;
  if (S_ISDIR(status.st_mode)) {
    refusal = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    refusal = EINVAL;
  } else if (static_cast<uint64_t>(status.st_size) > limit) {
    refusal = EFBIG;
  }
  if (refusal != 0) {
    ClosePlainFile(file);
    return refusal;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // The size is a hint: a file that grows meanwhile is read to its end, up to
  // the limit.
  bytes.resize(static_cast<size_t>(status.st_size));
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() >= limit) {
        uint8_t probe = 0;
        size_t got = 0;
        int number = ReadPlainFile(file, &probe, 1, got);
        if (number == 0 && got > 0) number = EFBIG;
        if (number != 0) {
          ClosePlainFile(file);
          bytes.clear();
          return number;
        }
        break;
      }
      bytes.resize(std::min(limit, bytes.size() + 65536));
    }
    size_t got = 0;
    int number = ReadPlainFile(file, bytes.data() + have, bytes.size() - have, got);
    if (number != 0) {
      ClosePlainFile(file);
      bytes.clear();
      return number;
    }
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return ClosePlainFile(file);
}

std::string LocalFileProblem(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::strerror(errno);
  if (S_ISREG(status.st_mode)) return {};
  if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(status.st_mode)) return "a named pipe, not a regular file";
  if (S_ISCHR(status.st_mode)) return "a character device, not a regular file";
  if (S_ISBLK(status.st_mode)) return "a block device, not a regular file";
  if (S_ISSOCK(status.st_mode)) return "a socket, not a regular file";
  return "not a regular file";
}

std::string ReadWholeFileProblem(const std::string& path, int number, size_t limit, const std::string& what) {
  if (number == EFBIG) {
    const std::string size = limit % (size_t{1} << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                             : limit % 1024 == 0            ? std::to_string(limit >> 10) + " KiB"
                                                            : std::to_string(limit) + " bytes";
    return "larger than the " + size + " " + what + " can be";
  }
  if (number == EINVAL) {
    // ReadWholeFile's refusal of anything but a regular file: said by what it is.
    if (std::string kind = LocalFileProblem(path); !kind.empty()) return kind;
  }
  return PlainFileProblem(number);
}

namespace {

// The directory part of path with a trailing "/", or "" for a bare name.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t CurrentUmask() {
  // umask can only be read by setting it; no other thread creates files.
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// The temporary files a break removes, kept where a signal handler may read
// them: static buffers and flags, no allocation. Two, since a DEM and its
// description are renamed into place one after the other, both written first.
constexpr size_t PendingSlots = 2;
char PendingTemporary[PendingSlots][PATH_MAX];
volatile sig_atomic_t TemporaryPending[PendingSlots] = {};

bool AnyPending() {
  return std::any_of(std::begin(TemporaryPending), std::end(TemporaryPending),
                     [](sig_atomic_t pending) { return pending != 0; });
}

constexpr int BreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction BreakActions[std::size(BreakSignals)];
bool BreakHandled[std::size(BreakSignals)];

// Removes the temporary file, then ends the process by the same signal at
// its default disposition, so the status is 128 + its number.
void RemoveTemporaryAndEnd(int signal) {
  for (size_t slot = 0; slot < PendingSlots; ++slot) {
    if (TemporaryPending[slot] != 0) unlink(PendingTemporary[slot]);
    TemporaryPending[slot] = 0;
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)raise(signal);
}

sigset_t BreakSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : BreakSignals) sigaddset(&set, signal);
  return set;
}

// Catches the break signals that would end the process as they stand; one
// the process ignores or handles itself is left as it is.
void CatchBreaks() {
  for (size_t i = 0; i < std::size(BreakSignals); ++i) {
    BreakHandled[i] = false;
    if (sigaction(BreakSignals[i], nullptr, &BreakActions[i]) != 0) continue;
    if ((BreakActions[i].sa_flags & SA_SIGINFO) != 0 || BreakActions[i].sa_handler != SIG_DFL) continue;
    struct sigaction catcher {};
    catcher.sa_handler = RemoveTemporaryAndEnd;
    catcher.sa_mask = BreakSet();
    BreakHandled[i] = sigaction(BreakSignals[i], &catcher, nullptr) == 0;
  }
}

void ReleaseBreaks() {
  for (size_t i = 0; i < std::size(BreakSignals); ++i) {
    if (BreakHandled[i]) sigaction(BreakSignals[i], &BreakActions[i], nullptr);
    BreakHandled[i] = false;
  }
}

// The mode and owner the new file takes from the one it replaces, or the
// mode a created file gets.
struct Inherited {
  mode_t Mode = 0;
  bool Replacing = false;
  uid_t Owner = 0;
  gid_t Group = 0;
};

// A FIFO or a character device takes the bytes as they come: it cannot be
// replaced, and renaming a file over it would take its name from whoever
// reads it.
int OpenThrough(const std::string& path, AtomicFile& file) {
  if (int number = OpenDescriptor(path, O_WRONLY | O_NOCTTY, file.Output); number != 0) return number;
  struct stat status {};
  int number = fstat(file.Output.Descriptor, &status) == 0 ? 0 : errno;
  // Something else took the name between the stat and the open: nothing is
  // written into it, since it was opened without being emptied.
  if (number == 0 && !S_ISFIFO(status.st_mode) && !S_ISCHR(status.st_mode)) number = EAGAIN;
  if (number != 0) ClosePlainFile(file.Output);
  return number;
}

// Gives the temporary file the mode and owner it is to have, and flushes it.
int SettleTemporary(int fd, mode_t mode, bool replacing, uid_t owner, gid_t group) {
  // The owner where the process may give it (root, or a group it is in);
  // before the mode, since a change of owner clears set-id bits.
  if (replacing && fchown(fd, owner, group) != 0) {
    if (errno != EPERM) return errno;
    if (fchown(fd, static_cast<uid_t>(-1), group) != 0 && errno != EPERM) return errno;
  }
  if (fchmod(fd, mode) != 0) return errno;
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

// The temporary file's name: hidden, beside target, naming it, and marked
// as a partial write of these tools, within a name's 255 bytes.
std::string TemporaryName(const std::string& target) {
  constexpr size_t LongestName = 255;
  const std::string mark = ".tervolk-partial-XXXXXX";
  std::string base = BaseOf(target);
  if (base.size() + 1 + mark.size() > LongestName) base.resize(LongestName - 1 - mark.size());
  return DirectoryOf(target) + "." + base + mark;
}

int OpenTemporary(const std::string& target, const Inherited& inherited, AtomicFile& file) {
  std::string temporary = TemporaryName(target);
  if (temporary.size() >= sizeof PendingTemporary[0]) return ENAMETOOLONG;
  // Copied while no file exists: once it does, nothing may fail for memory
  // and leave it behind.
  std::string kept = target;
  const sigset_t breaks = BreakSet();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &breaks, &previous);
  size_t slot = 0;
  while (slot < PendingSlots && TemporaryPending[slot] != 0) ++slot;
  if (slot == PendingSlots) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return EMFILE;
  }
  // Caught once, by the first pending file: a second catch would take the
  // catcher itself for the disposition to restore.
  const bool first = !AnyPending();
  if (first) CatchBreaks();
  // Made and registered with the breaks held, so none comes between.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  const int number = fd < 0 ? errno : 0;
  if (fd >= 0) {
    std::memcpy(PendingTemporary[slot], temporary.c_str(), temporary.size() + 1);
    TemporaryPending[slot] = 1;
    file.Output.Descriptor = fd;
    file.Target = std::move(kept);
    file.Temporary = std::move(temporary);
    file.Mode = inherited.Mode;
    file.Replacing = inherited.Replacing;
    file.Owner = inherited.Owner;
    file.Group = inherited.Group;
  } else if (first) {
    ReleaseBreaks();
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return number;
}

// Renames the temporary file over its target when number is 0, else
// removes it; with the breaks held, so that a break comes before or after,
// never between. Then the break signals act as before.
int EndTemporary(AtomicFile& file, int number) {
  const sigset_t breaks = BreakSet();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &breaks, &previous);
  if (number == 0 && rename(file.Temporary.c_str(), file.Target.c_str()) != 0) number = errno;
  if (number != 0) unlink(file.Temporary.c_str());
  for (size_t slot = 0; slot < PendingSlots; ++slot) {
    if (TemporaryPending[slot] != 0 && file.Temporary == PendingTemporary[slot]) TemporaryPending[slot] = 0;
  }
  if (!AnyPending()) ReleaseBreaks();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  file = AtomicFile{};
  return number;
}

}  // namespace

int BeginAtomicFile(const std::string& path, AtomicFile& file) {
  file = AtomicFile{};
  const std::string base = BaseOf(path);
  if (base.empty() || base == "." || base == "..") return EISDIR;
  Inherited inherited;
  inherited.Mode = static_cast<mode_t>(0666 & ~CurrentUmask());
  struct stat existing {};
  if (stat(path.c_str(), &existing) != 0) {
    if (errno != ENOENT) return errno;
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0) return OutputIsDanglingLink;
    return OpenTemporary(path, inherited, file);
  }
  if (S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode)) return OpenThrough(path, file);
  if (S_ISDIR(existing.st_mode)) return EISDIR;
  if (S_ISSOCK(existing.st_mode)) return OutputIsSocket;
  if (S_ISBLK(existing.st_mode)) return OutputIsBlockDevice;
  if (!S_ISREG(existing.st_mode)) return EINVAL;

  inherited.Replacing = true;
  inherited.Mode = existing.st_mode & 0777;
  inherited.Owner = existing.st_uid;
  inherited.Group = existing.st_gid;
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) return errno;
  if (!S_ISLNK(named.st_mode)) return OpenTemporary(path, inherited, file);
  // A link stays a link: the file it leads to is replaced, beside itself.
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return errno;
  const std::string target = real;
  std::free(real);
  return OpenTemporary(target, inherited, file);
}

int WriteAtomicFile(AtomicFile& file, const uint8_t* source, size_t count) {
  return WritePlainFile(file.Output, source, count);
}

int FinishAtomicFile(AtomicFile& file) {
  if (file.Temporary.empty()) {
    const int closed = ClosePlainFile(file.Output);
    file = AtomicFile{};
    return closed;
  }
  int number = SettleTemporary(file.Output.Descriptor, file.Mode, file.Replacing, file.Owner, file.Group);
  const int closed = ClosePlainFile(file.Output);
  return EndTemporary(file, number != 0 ? number : closed);
}

void AbandonAtomicFile(AtomicFile& file) {
  ClosePlainFile(file.Output);
  if (!file.Temporary.empty()) EndTemporary(file, ECANCELED);
  file = AtomicFile{};
}

int WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  AtomicFile file;
  if (int number = BeginAtomicFile(path, file); number != 0) return number;
  if (int number = WriteAtomicFile(file, bytes.data(), bytes.size()); number != 0) {
    AbandonAtomicFile(file);
    return number;
  }
  return FinishAtomicFile(file);
}

std::string PlainFileProblem(int number) {
  switch (number) {
    case OutputIsDanglingLink: return "Is a symbolic link to nothing";
    case OutputIsSocket: return "Is a socket";
    case OutputIsBlockDevice: return "Is a block device";
    default: return std::strerror(number);
  }
}

bool SameFile(const std::string& first, const std::string& second) {
  struct stat one {};
  struct stat other {};
  if (stat(first.c_str(), &one) != 0 || stat(second.c_str(), &other) != 0) return false;
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}
