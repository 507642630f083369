#include "companions/scene_read/file_beside.h"

#include <dirent.h>

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string FileBesideIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return "";
  // Exact first, then the first match in byte order, so the choice does not
  // depend on the directory's order.
  std::string found;
  while (const dirent* entry = readdir(directory)) {
    const std::string entryName = entry->d_name;
    if (entryName == name) {
      found = entryName;
      break;
    }
    if (SameIgnoringCase(entryName, name) && (found.empty() || entryName < found)) found = entryName;
  }
  closedir(directory);
  return found;
}
