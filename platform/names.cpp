// Names are upper-cased by the command line, and the file systems this
// program was written for ignored case; here each component is looked up in
// its directory so that the upper-case name finds the file as it is stored.
#include "platform/names.h"

#include <dirent.h>

#include <optional>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// The entry of directory that component stands for: itself when it exists,
// else the smallest in byte order of those that match ignoring ASCII case.
std::optional<std::string> MatchEntry(const std::string& directory, std::string_view component) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  bool exact = false;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == component) {
      exact = true;
      break;
    }
    // std::string compares bytes as unsigned char, which is byte order.
    if (SameIgnoringAsciiCase(name, component) && (!best || name < *best)) best = std::string(name);
  }
  closedir(dir);
  if (exact) return std::string(component);
  return best;
}

}  // namespace

std::string FileSystemName(std::string_view name) {
  name = name.substr(0, FileSystemNameLimit);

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
      std::optional<std::string> entry = MatchEntry(directory, component);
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
