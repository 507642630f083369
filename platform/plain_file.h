#pragma once
// File operations by exact name, for programs that take file names as the
// user typed them. Every operation returns 0 or the system's error number
// (errno); a short write that stored nothing more is ENOSPC.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlainFile {
  int Descriptor = -1;
};

// Opens an existing file for reading.
int OpenPlainFile(const std::string& path, PlainFile& file);

// Opens an existing file for reading and writing: a file that may only be
// read fails to open.
int OpenPlainFileForUpdate(const std::string& path, PlainFile& file);

// Creates the file, or empties the one there, for writing. A new file gets
// mode 0666 less the umask.
int CreatePlainFile(const std::string& path, PlainFile& file);

// Sets the byte position, counted from the start of the file.
int SetPlainFilePosition(PlainFile& file, uint64_t position);

// Reads up to count bytes; got is 0 only at the end of the file.
int ReadPlainFile(PlainFile& file, uint8_t* destination, size_t count, size_t& got);

// Writes all count bytes.
int WritePlainFile(PlainFile& file, const uint8_t* source, size_t count);

// Closes the file; a failed close is a failed write. Harmless when closed.
int ClosePlainFile(PlainFile& file);

// Reads a whole regular file into bytes. A file larger than limit is EFBIG,
// a directory EISDIR, and anything else that is not a regular file (a FIFO,
// a device) is EINVAL, so a reader can never be kept waiting.
int ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit);

// Writes bytes as path's new content, all or nothing: into a fresh temporary
// file beside path, flushed to the device, then renamed over path. On any
// failure the temporary file is removed and an existing file at path is left
// as it was. The new file gets mode 0666 less the umask. Interrupt, hang-up
// and terminate signals are held back while the temporary file exists, so a
// break leaves no temporary file behind either.
int WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// A file written part by part as path's new content, all or nothing, for
// output made piece by piece: the parts go into a fresh temporary file beside
// path, which FinishAtomicFile flushes to the device and renames over path
// and AbandonAtomicFile removes, leaving an existing file at path as it was.
// A character device or FIFO at path cannot be replaced and is written
// straight through. Interrupt, hang-up and terminate signals are held back
// from BeginAtomicFile until FinishAtomicFile or AbandonAtomicFile.
struct AtomicFile {
  PlainFile Output;
  std::string Path;
  // Empty when writing straight through.
  std::string Temporary;
  // Which of the held signals BeginAtomicFile blocked, to be released again.
  unsigned HeldSignals = 0;
};

int BeginAtomicFile(const std::string& path, AtomicFile& file);
int WriteAtomicFile(AtomicFile& file, const uint8_t* source, size_t count);
// On failure the temporary file is removed, as by AbandonAtomicFile.
int FinishAtomicFile(AtomicFile& file);
void AbandonAtomicFile(AtomicFile& file);
