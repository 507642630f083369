// The single file handle of the run, on the plain file operations. Only
// platform/ knows descriptors; the stages see run-time error numbers.
#include "platform/file.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/break_key.h"
#include "platform/plain_file.h"

#ifdef TERVOLK_FAULT_INJECTION
#include <cstdlib>
#endif

namespace {

enum class HandleMode { Closed, Memory, Input, Output };

struct FileHandle {
  HandleMode Mode = HandleMode::Closed;
  PlainFile File;
  // Not a regular file (a named pipe, a terminal, a device): a read or a
  // write on it may wait, and the break key must be able to end that wait.
  bool MayWait = false;
  // Memory input: the caller's bytes. The read window runs over them, so
  // both inputs are read the same way; only a refill differs.
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

FileHandle Handle;

// What kind of file a name is becomes known only once it is open, so every
// open may wait: a named pipe's for its other end, a device's for the device.
void TakeOpenedFile(HandleMode mode) {
  struct stat status = {};
  Handle.Mode = mode;
  Handle.MayWait = fstat(Handle.File.Descriptor, &status) != 0 || !S_ISREG(status.st_mode);
}

// The stream is read in large blocks; the stages ask for a header, a length
// byte or a few bytes of a row at a time.
uint8_t ReadBuffer[64 * 1024];

// A full device is a short write, whichever operation finds it.
int WriteNumber(int number) { return number == ENOSPC ? ShortWriteError : number; }

#ifdef TERVOLK_FAULT_INJECTION
// Test builds only: no local file system makes close fail, so
// TERVOLK_FAIL_OUTPUT_CLOSE=<errno> makes the close of the output file report
// that number after the descriptor is really closed.
int InjectedOutputCloseFault() {
  const char* number = std::getenv("TERVOLK_FAIL_OUTPUT_CLOSE");
  return number == nullptr ? 0 : std::atoi(number);
}
#endif

int CloseHandleFile(HandleMode mode, PlainFile& file) {
  int number = ClosePlainFile(file);
#ifdef TERVOLK_FAULT_INJECTION
  if (number == 0 && mode == HandleMode::Output) number = InjectedOutputCloseFault();
#else
  (void)mode;
#endif
  return WriteNumber(number);
}

// A handle that is opened again lets go of what it held.
void Release() {
  if (Handle.Mode == HandleMode::Input || Handle.Mode == HandleMode::Output) ClosePlainFile(Handle.File);
  Handle = FileHandle{};
  InputWindow = ReadWindow{};
}

// Reads more of the file into the empty buffer: 0, ShortReadError at the end
// of the file, or errno. Memory input has nothing more than its window.
int Refill() {
  if (Handle.Mode != HandleMode::Input) return ShortReadError;
  size_t got = 0;
  if (Handle.MayWait) BeginWaitingCall();
  const int number = ReadPlainFile(Handle.File, ReadBuffer, sizeof ReadBuffer, got);
  if (Handle.MayWait) EndWaitingCall();
  if (number != 0) return number;
  if (got == 0) return ShortReadError;
  InputWindow = ReadWindow{ReadBuffer, ReadBuffer + got};
  return 0;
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

int OpenInputFile(const std::string& path) {
  Release();
  // Read and write access: a read-only file is one that cannot be opened.
  BeginWaitingCall();
  const int number = OpenPlainFileForUpdate(path, Handle.File);
  EndWaitingCall();
  if (number != 0) return number;
  TakeOpenedFile(HandleMode::Input);
  return 0;
}

FileIdentity OpenInputIdentity() {
  struct stat status = {};
  if (Handle.Mode != HandleMode::Input || fstat(Handle.File.Descriptor, &status) != 0) return FileIdentity{};
  return FileIdentity{true, status.st_dev, status.st_ino};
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
  if (Handle.Mode != HandleMode::Input && Handle.Mode != HandleMode::Memory) return EBADF;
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
    case HandleMode::Input: break;
    case HandleMode::Output:
    case HandleMode::Closed: return EBADF;
  }
  InputWindow = ReadWindow{};
  return SetPlainFilePosition(Handle.File, position);
}

int CreateOutputFile(const std::string& path, const FileIdentity& input) {
  Release();
  // Opened before it is emptied, so that the file compared with the input
  // is the very one that would be emptied.
  BeginWaitingCall();
  int number = OpenPlainFileForWriting(path, Handle.File);
  EndWaitingCall();
  if (number != 0) return number;
  struct stat status = {};
  if (input.Known && fstat(Handle.File.Descriptor, &status) == 0 && status.st_dev == input.Device &&
      status.st_ino == input.Inode) {
    number = EEXIST;
  } else {
    number = EmptyPlainFile(Handle.File);
  }
  if (number != 0) {
    ClosePlainFile(Handle.File);
    Handle = FileHandle{};
    return number;
  }
  TakeOpenedFile(HandleMode::Output);
  return 0;
}

int WriteBlock(const uint8_t* source, size_t count) {
  if (Handle.Mode != HandleMode::Output) return EBADF;
  if (Handle.MayWait) BeginWaitingCall();
  const int number = WritePlainFile(Handle.File, source, count);
  if (Handle.MayWait) EndWaitingCall();
  return WriteNumber(number);
}

int CloseFile() {
  const HandleMode mode = Handle.Mode;
  PlainFile file = Handle.File;
  Handle = FileHandle{};
  InputWindow = ReadWindow{};
  switch (mode) {
    case HandleMode::Closed: return EBADF;
    case HandleMode::Memory: return 0;
    case HandleMode::Input:
    case HandleMode::Output: break;
  }
  return CloseHandleFile(mode, file);
}

bool FileIsOpen() { return Handle.Mode != HandleMode::Closed; }
