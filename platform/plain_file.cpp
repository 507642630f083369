// File operations by exact name. Only platform/ knows descriptors and errno.
#include "platform/plain_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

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
  // umask can only be read by setting it; the process is single-threaded.
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

int WriteTemporary(int fd, const std::vector<uint8_t>& bytes) {
  PlainFile file{fd};
  if (int number = WritePlainFile(file, bytes.data(), bytes.size()); number != 0) return number;
  if (fchmod(fd, static_cast<mode_t>(0666 & ~CurrentUmask())) != 0) return errno;
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

}  // namespace

int WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string base = BaseOf(path);
  if (base.empty() || base == "." || base == "..") return EISDIR;
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return EISDIR;

  sigset_t held, previous;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGHUP);
  sigaddset(&held, SIGTERM);
  sigprocmask(SIG_BLOCK, &held, &previous);

  std::string temporary = DirectoryOf(path) + "." + base + ".XXXXXX";
  int number = 0;
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    number = errno;
  } else {
    number = WriteTemporary(fd, bytes);
    PlainFile file{fd};
    int closed = ClosePlainFile(file);
    if (number == 0) number = closed;
    if (number == 0 && rename(temporary.c_str(), path.c_str()) != 0) number = errno;
    if (number != 0) unlink(temporary.c_str());
  }

  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return number;
}

namespace {

constexpr int HeldSignalNumbers[] = {SIGINT, SIGHUP, SIGTERM};

// Blocks the held signals; which of them were not blocked before.
unsigned HoldSignals() {
  sigset_t held, previous;
  sigemptyset(&held);
  for (int number : HeldSignalNumbers) sigaddset(&held, number);
  sigprocmask(SIG_BLOCK, &held, &previous);
  unsigned blocked = 0;
  for (unsigned i = 0; i < std::size(HeldSignalNumbers); ++i) {
    if (sigismember(&previous, HeldSignalNumbers[i]) == 0) blocked |= 1u << i;
  }
  return blocked;
}

void ReleaseSignals(unsigned blocked) {
  sigset_t released;
  sigemptyset(&released);
  for (unsigned i = 0; i < std::size(HeldSignalNumbers); ++i) {
    if ((blocked & 1u << i) != 0) sigaddset(&released, HeldSignalNumbers[i]);
  }
  sigprocmask(SIG_UNBLOCK, &released, nullptr);
}

}  // namespace

int BeginAtomicFile(const std::string& path, AtomicFile& file) {
  file = AtomicFile{};
  const std::string base = BaseOf(path);
  if (base.empty() || base == "." || base == "..") return EISDIR;
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return EISDIR;
  file.Path = path;
  file.HeldSignals = HoldSignals();
  int number = 0;
  if (exists && (S_ISCHR(existing.st_mode) || S_ISFIFO(existing.st_mode))) {
    number = OpenDescriptor(path, O_WRONLY, file.Output);
  } else {
    std::string temporary = DirectoryOf(path) + "." + base + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
      number = errno;
    } else {
      file.Output.Descriptor = fd;
      file.Temporary = temporary;
    }
  }
  if (number != 0) {
    ReleaseSignals(file.HeldSignals);
    file = AtomicFile{};
  }
  return number;
}

int WriteAtomicFile(AtomicFile& file, const uint8_t* source, size_t count) {
  return WritePlainFile(file.Output, source, count);
}

int FinishAtomicFile(AtomicFile& file) {
  const int fd = file.Output.Descriptor;
  int number = 0;
  if (!file.Temporary.empty()) {
    if (fchmod(fd, static_cast<mode_t>(0666 & ~CurrentUmask())) != 0) number = errno;
    if (number == 0 && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) number = errno;
  }
  const int closed = ClosePlainFile(file.Output);
  if (number == 0) number = closed;
  if (!file.Temporary.empty()) {
    if (number == 0 && rename(file.Temporary.c_str(), file.Path.c_str()) != 0) number = errno;
    if (number != 0) unlink(file.Temporary.c_str());
  }
  ReleaseSignals(file.HeldSignals);
  file = AtomicFile{};
  return number;
}

void AbandonAtomicFile(AtomicFile& file) {
  if (file.Path.empty()) return;
  ClosePlainFile(file.Output);
  if (!file.Temporary.empty()) unlink(file.Temporary.c_str());
  ReleaseSignals(file.HeldSignals);
  file = AtomicFile{};
}
