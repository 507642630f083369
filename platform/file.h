#pragma once
// The single file handle of the run: first the input file (read, buffered),
// then the output file (written one block per call), both by exact path.
// Every operation returns a run-time error number: 0 for success,
// ShortReadError for a read that ends early, ShortWriteError for a short
// write or a full device, otherwise the system's errno.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/outcome.h"

// A file as the system knows it, whichever name or link leads to it. Known
// is false for no file at all.
struct FileIdentity {
  bool Known = false;
  dev_t Device = 0;
  ino_t Inode = 0;
};

// Opens an existing file with read and write access. Returns 0 or errno; a
// failure leaves no file open.
int OpenInputFile(const std::string& path);

// The file the handle reads from; not Known for a memory input or when no
// input is open.
FileIdentity OpenInputIdentity();

// Makes the handle read from bytes in memory as if they were a file of that
// size. Used by the fuzzer and by tests of the decoding; the bytes must stay
// alive while the handle reads them.
void OpenMemoryInput(const uint8_t* data, size_t size);

// The bytes of the input read ahead and not yet taken: part of the read
// buffer, or the rest of a memory input. ReadByte and ReadBlock take from
// here without a call; only file.cpp moves the ends.
struct ReadWindow {
  const uint8_t* Next = nullptr;
  const uint8_t* End = nullptr;
};
extern ReadWindow InputWindow;

// ReadBlock past what the window holds.
int ReadBlockBeyondWindow(uint8_t* destination, size_t count);

// Reads exactly count bytes.
inline int ReadBlock(uint8_t* destination, size_t count) {
  if (count <= static_cast<size_t>(InputWindow.End - InputWindow.Next) && count > 0) {
    std::memcpy(destination, InputWindow.Next, count);
    InputWindow.Next += count;
    return 0;
  }
  return ReadBlockBeyondWindow(destination, count);
}

inline int ReadByte(uint8_t& destination) {
  if (InputWindow.Next != InputWindow.End) {
    destination = *InputWindow.Next++;
    return 0;
  }
  return ReadBlockBeyondWindow(&destination, 1);
}

// Sets the read position, counted from the start of the file.
int SetFilePosition(uint64_t position);

// Creates the output file, or empties the one at path. When path leads,
// through links, to input (the file the run read), it is left as it is and
// nothing is created: EEXIST.
int CreateOutputFile(const std::string& path, const FileIdentity& input);

// Writes exactly count bytes at the end of what was written so far.
int WriteBlock(const uint8_t* source, size_t count);

// Closes the open file; a failed close is a failed write.
int CloseFile();

bool FileIsOpen();
