#pragma once
// The single file handle of the run: first the input file (read, buffered),
// then the output file (written one block per call). Every operation returns
// a run-time error number: 0 for success, 100 for a read that ends early, 101
// for a short write or a full device, otherwise the system's errno.
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr int ShortReadError = 100;
inline constexpr int ShortWriteError = 101;

// Opens an existing file with read and write access (the name goes through
// FileSystemName). Returns 0 or errno; a failure leaves no file open.
int OpenInputFile(std::string_view name);

// Makes the handle read from bytes in memory as if they were a file of that
// size. Used by the fuzzer and by tests of the decoding; the bytes must stay
// alive while the handle reads them.
void OpenMemoryInput(const uint8_t* data, size_t size);

// Reads exactly count bytes.
int ReadBlock(uint8_t* destination, size_t count);
int ReadByte(uint8_t& destination);

// Sets the read position, counted from the start of the file.
int SetFilePosition(uint64_t position);

// Creates the output file, or replaces one whose name matches ignoring case.
int CreateOutputFile(std::string_view name);

// Writes exactly count bytes at the end of what was written so far.
int WriteBlock(const uint8_t* source, size_t count);

// Closes the open file; a failed close is a failed write.
int CloseFile();

bool FileIsOpen();
