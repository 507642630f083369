// Names are upper-cased by the command line, and the file systems this
// program was written for ignored case; here each component is looked up in
// its directory so that the upper-case name finds the file as it is stored.
//
// Reading a directory costs in proportion to its entries (some milliseconds
// for ten thousand), more than a whole conversion in a small one, so a
// component is first tried as written: when that entry exists it wins over
// every case variant, and no read is needed. Only a name that is not there as
// written, and has a letter that a variant could differ in, needs the read.
#include "platform/names.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAsciiLetter(char c) { return AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z'; }

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// A component without an ASCII letter has no case variants: only an entry of
// exactly that name could match it.
bool HasAsciiLetter(std::string_view component) {
  for (char c : component)
    if (IsAsciiLetter(c)) return true;
  return false;
}

// Reads directory whole into a listing; false when it cannot be opened.
bool ReadListing(const std::string& directory, DirectoryListing& listing) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  // The directory that was opened, whatever its name led to.
  struct stat status = {};
  if (fstat(dirfd(dir), &status) == 0) {
    listing.Device = status.st_dev;
    listing.Inode = status.st_ino;
  }
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    listing.Entries += static_cast<char>(static_cast<uint8_t>(name.size()));
    listing.Entries += name;
  }
  closedir(dir);
  return true;
}

// The listing of directory: the one reads holds when it read this directory
// before, else a new read, kept in reads. Null when it cannot be read.
const DirectoryListing* ListingOf(const std::string& directory, DirectoryReads& reads) {
  struct stat status = {};
  if (stat(directory.c_str(), &status) == 0) {
    for (const DirectoryListing& listing : reads.Listings)
      if (listing.Device == status.st_dev && listing.Inode == status.st_ino) return &listing;
  }
  DirectoryListing listing;
  if (!ReadListing(directory, listing)) return nullptr;
  ++reads.Reads;
  reads.Listings.push_back(std::move(listing));
  return &reads.Listings.back();
}

// The entry of a listing that component stands for: itself when it is
// there, else the smallest in byte order of those that match ignoring ASCII
// case.
std::optional<std::string> BestEntry(const DirectoryListing& listing, std::string_view component) {
  std::optional<std::string_view> best;
  const std::string& entries = listing.Entries;
  for (size_t at = 0; at < entries.size();) {
    const size_t length = static_cast<uint8_t>(entries[at]);
    std::string_view name(entries.data() + at + 1, length);
    at += 1 + length;
    if (name == component) return std::string(component);
    // string_view compares bytes as unsigned char, which is byte order.
    if (SameIgnoringAsciiCase(name, component) && (!best || name < *best)) best = name;
  }
  if (best) return std::string(*best);
  return std::nullopt;
}

// The entry of directory that component stands for; written is the path of
// the component as written, below that directory.
std::optional<std::string> MatchEntry(const std::string& directory, const std::string& written,
                                      std::string_view component, DirectoryReads& reads) {
  // lstat, not stat: an entry that is a link, even a dangling one, is an
  // entry of the directory.
  struct stat status = {};
  if (lstat(written.c_str(), &status) == 0) return std::string(component);
  const int number = errno;
  // The directory is not one (a file earlier in the path): nothing is in it.
  if (number == ENOTDIR) return std::nullopt;
  if (number == ENOENT && !HasAsciiLetter(component)) return std::nullopt;
  // Not there as written, or the directory cannot be searched: its entries
  // decide.
  const DirectoryListing* listing = ListingOf(directory, reads);
  if (listing == nullptr) return std::nullopt;
  return BestEntry(*listing, component);
}

}  // namespace

std::string FileSystemName(std::string_view name, DirectoryReads& reads) {
  std::string path;
  bool matching = true;
  size_t start = 0;
  for (size_t index = 0;; ++index) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string_view component = name.substr(start, end - start);

    // The first component is looked up in the working directory; after an
    // empty first component (a leading separator), in the root.
    std::string directory = index == 0 ? "." : path.empty() ? "/" : path;
    if (index > 0) path += '/';

    if (matching && !component.empty() && component != "." && component != "..") {
      std::optional<std::string> entry = MatchEntry(directory, path + std::string(component), component, reads);
      if (entry) {
        path += *entry;
      } else {
        // Below a component that names nothing there is nothing to match.
        matching = false;
        path += component;
      }
    } else {
      path += component;
    }

    if (end == name.size()) break;
    start = end + 1;
  }
  return path;
}

std::string FileSystemName(std::string_view name) {
  DirectoryReads reads;
  return FileSystemName(name, reads);
}
