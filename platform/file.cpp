// The single file handle of the run. Only this file knows file descriptors;
// the stages see run-time error numbers.
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/names.h"
#include "platform/process.h"

namespace {

enum class HandleMode { Closed, Memory, File };

struct FileHandle {
  HandleMode Mode = HandleMode::Closed;
  int Fd = -1;
  // Not a regular file (a named pipe, a terminal, a device): a read or a
  // write on it may wait, and the break key must be able to end that wait.
  bool MayWait = false;
  // Memory input: the caller's bytes. The read window runs over them, so
  // both inputs are read the same way; only a refill differs.
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

FileHandle Handle;

// Any open may wait: a named pipe's for its other end, a device's for the
// device. What kind of file a name is becomes known only once it is open.
int OpenWaiting(const std::string& path, int flags) {
  BeginWaitingCall();
  const int fd = open(path.c_str(), flags, 0666);
  EndWaitingCall();
  return fd;
}

void TakeDescriptor(int fd) {
  struct stat status = {};
  Handle.Mode = HandleMode::File;
  Handle.Fd = fd;
  Handle.MayWait = fstat(fd, &status) != 0 || !S_ISREG(status.st_mode);
}

ssize_t ReadOnce(uint8_t* destination, size_t count) {
  if (!Handle.MayWait) return read(Handle.Fd, destination, count);
  BeginWaitingCall();
  const ssize_t got = read(Handle.Fd, destination, count);
  EndWaitingCall();
  return got;
}

ssize_t WriteOnce(const uint8_t* source, size_t count) {
  if (!Handle.MayWait) return write(Handle.Fd, source, count);
  BeginWaitingCall();
  const ssize_t written = write(Handle.Fd, source, count);
  EndWaitingCall();
  return written;
}

// The stream is read in large blocks; the stages ask for a header, a length
// byte or a few bytes of a row at a time.
uint8_t ReadBuffer[64 * 1024];

int CloseDescriptor(int fd) {
  if (close(fd) == 0) return 0;
  // On Linux the descriptor is released even when close reports EINTR, and
  // what it was writing is not known to be lost.
  if (errno == EINTR) return 0;
  return errno == ENOSPC ? ShortWriteError : errno;
}

// A handle that is opened again lets go of what it held.
void Release() {
  if (Handle.Mode == HandleMode::File) CloseDescriptor(Handle.Fd);
  Handle = FileHandle{};
  InputWindow = ReadWindow{};
}

// Reads more of the file into the empty buffer: 0, ShortReadError at the end
// of the file, or errno. Memory input has nothing more than its window.
int Refill() {
  if (Handle.Mode == HandleMode::Memory) return ShortReadError;
  for (;;) {
    ssize_t got = ReadOnce(ReadBuffer, sizeof ReadBuffer);
    if (got > 0) {
      InputWindow = ReadWindow{ReadBuffer, ReadBuffer + got};
      return 0;
    }
    if (got == 0) return ShortReadError;
    if (errno != EINTR) return errno;
  }
}

int ReadWindowed(uint8_t* destination, size_t count) {
  while (count > 0) {
    if (InputWindow.Next == InputWindow.End) {
      if (int number = Refill(); number != 0) return number;
    }
    size_t take = std::min(count, static_cast<size_t>(InputWindow.End - InputWindow.Next));
    std::memcpy(destination, InputWindow.Next, take);
    InputWindow.Next += take;
    destination += take;
    count -= take;
  }
  return 0;
}

}  // namespace

int OpenInputFile(std::string_view name) {
  Release();
  std::string path = FileSystemName(name);
  // Read and write access: a read-only file is one that cannot be opened.
  int fd = OpenWaiting(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno;
  TakeDescriptor(fd);
  return 0;
}

void OpenMemoryInput(const uint8_t* data, size_t size) {
  Release();
  Handle.Mode = HandleMode::Memory;
  Handle.Data = data;
  Handle.Size = size;
  InputWindow = ReadWindow{data, data + size};
}

ReadWindow InputWindow;

int ReadBlockBeyondWindow(uint8_t* destination, size_t count) {
  if (Handle.Mode == HandleMode::Closed) return EBADF;
  return ReadWindowed(destination, count);
}

int SetFilePosition(uint64_t position) {
  switch (Handle.Mode) {
    case HandleMode::Memory: {
      // Past the end is allowed: the next read then ends early.
      const size_t offset = position < Handle.Size ? static_cast<size_t>(position) : Handle.Size;
      InputWindow = ReadWindow{Handle.Data + offset, Handle.Data + Handle.Size};
      return 0;
    }
    case HandleMode::File: break;
    case HandleMode::Closed: return EBADF;
  }
  if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
  InputWindow = ReadWindow{};
  if (lseek(Handle.Fd, static_cast<off_t>(position), SEEK_SET) < 0) return errno;
  return 0;
}

int CreateOutputFile(std::string_view name) {
  Release();
  // An existing file whose name matches ignoring case is the one replaced.
  std::string path = FileSystemName(name);
  int fd = OpenWaiting(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return errno;
  TakeDescriptor(fd);
  return 0;
}

int WriteBlock(const uint8_t* source, size_t count) {
  if (Handle.Mode != HandleMode::File) return EBADF;
  while (count > 0) {
    ssize_t written = WriteOnce(source, count);
    if (written > 0) {
      source += written;
      count -= static_cast<size_t>(written);
      continue;
    }
    if (written == 0) return ShortWriteError;
    if (errno == EINTR) continue;
    return errno == ENOSPC ? ShortWriteError : errno;
  }
  return 0;
}

int CloseFile() {
  HandleMode mode = Handle.Mode;
  int fd = Handle.Fd;
  Handle = FileHandle{};
  InputWindow = ReadWindow{};
  if (mode == HandleMode::Closed) return EBADF;
  if (mode == HandleMode::Memory) return 0;
  return CloseDescriptor(fd);
}

bool FileIsOpen() { return Handle.Mode != HandleMode::Closed; }
