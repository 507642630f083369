#pragma once
// The converter's own name rules, used by its run control only: the names of
// the command line, upper case, found on a file system that keeps case.
// Other programs name files exactly (plain_file.h).
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// The entries of one directory as one read of it found them. Entries holds
// each name as its length in one byte, then its bytes (a name has at most
// 255): a directory of thousands of entries is one block of memory.
struct DirectoryListing {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Entries;
};

// The directories that a run's lookups have read, so that each is read at
// most once and the input's lookup and the output's share what a read found.
// Reads counts the reads made.
struct DirectoryReads {
  std::vector<DirectoryListing> Listings;
  int Reads = 0;
};

// The path that a program name stands for on this file system: the whole
// name, "/" and "\" both separating components, and each component
// matched against its directory's entries ignoring ASCII case (an exact
// match first, else the first case-insensitive match in byte order). A
// component that matches nothing stays as written. A directory is read only
// for a component that is not there as written and has an ASCII letter that
// a case variant could differ in, or that cannot be looked up (in a
// directory that can be listed but not searched), and only when reads does
// not hold it yet.
std::string FileSystemName(std::string_view name, DirectoryReads& reads);

// The same with reads of its own.
std::string FileSystemName(std::string_view name);
