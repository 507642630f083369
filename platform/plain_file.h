#pragma once
// File operations by exact name, for programs that take file names as the
// user typed them. Every operation returns 0 or the system's error number
// (errno); a short write that stored nothing more is ENOSPC.
#include <sys/types.h>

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

// CreatePlainFile in two steps, for a caller that looks at what it opened
// before anything is lost: the open keeps the content of a file that is
// there, and EmptyPlainFile cuts it to length 0 (a FIFO or a device has no
// length and is left as it is).
int OpenPlainFileForWriting(const std::string& path, PlainFile& file);
int EmptyPlainFile(PlainFile& file);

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

// The problem with the file at a local path, or "": not there, or not a
// regular file ("a named pipe, not a regular file"). Decided by stat(),
// following links.
std::string LocalFileProblem(const std::string& path);

// Why ReadWholeFile(path, ..., limit) failed with number, as the reason of a
// message words it: for EINVAL what the file is instead of a regular one,
// for EFBIG the limit ("larger than the 4 MiB a palette can be", what being
// "a palette"), else the system's reason.
std::string ReadWholeFileProblem(const std::string& path, int number, size_t limit, const std::string& what);

// Writes bytes as path's new content, decided by what the name leads to
// (through symbolic links):
// - nothing, or a regular file: all or nothing, into a fresh temporary file
//   beside the file (".NAME.tervolk-partial-XXXXXX"), flushed to the device,
//   then renamed over it. A symbolic link stays a link: the file it leads to
//   is replaced. A replaced file's mode (permission bits) and, where the
//   process may give it, owner and group are kept; a new file gets mode 0666
//   less the umask. Other hard links of a replaced file keep the old content.
// - a FIFO or a character device: written through, no temporary file.
// - a directory (EISDIR), a link to nothing, a socket, a block device: refused.
// On any failure the temporary file is removed and an existing file is left
// as it was. An interrupt, terminate or hang-up signal that would end the
// process while the temporary file exists removes it first, then ends the
// process by that signal.
int WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// The same, for output made piece by piece: BeginAtomicFile decides as
// above and opens the temporary file (or the FIFO or device),
// WriteAtomicFile adds a part, FinishAtomicFile flushes and renames it over
// the file (on failure it is removed, as by AbandonAtomicFile), and
// AbandonAtomicFile removes it, leaving an existing file as it was.
struct AtomicFile {
  PlainFile Output;
  std::string Target;     // the file replaced; a link's target, not the link
  std::string Temporary;  // empty when writing straight through
  mode_t Mode = 0;
  bool Replacing = false;
  uid_t Owner = 0;
  gid_t Group = 0;
};

int BeginAtomicFile(const std::string& path, AtomicFile& file);
int WriteAtomicFile(AtomicFile& file, const uint8_t* source, size_t count);
int FinishAtomicFile(AtomicFile& file);
void AbandonAtomicFile(AtomicFile& file);

// Refusals of WriteFileAtomically that have no error number of their own:
// negative, so that none is an errno.
inline constexpr int OutputIsDanglingLink = -1;
inline constexpr int OutputIsSocket = -2;
inline constexpr int OutputIsBlockDevice = -3;

// The reason for a number these operations returned, as the system words
// it ("Is a directory"), and for the refusals above ("Is a socket").
std::string PlainFileProblem(int number);

// True when both names lead, through links, to one existing file (the same
// device and inode): a hard link and another spelling count.
bool SameFile(const std::string& first, const std::string& second);
