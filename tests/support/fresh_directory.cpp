/*
 * Makes uniquely named directories, removes them again, and wraps both in a test fixture. SetUp
 * remembers the old working directory before it enters the new one, and TearDown goes back there
 * before it deletes anything.
 */
#include "tests/support/fresh_directory.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

std::string MakeFreshDirectory(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the path would start at the root directory.
  const std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tervolk-" + tag + "-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable, zero-terminated
  // copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return {};
  return name.data();
}

void RemoveFreshDirectory(const std::string& directory) {
  // Read-only directories must be writable again before their entries can go.
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(directory, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_directory(error)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(directory, error);
}

void FreshDirectoryTest::SetUp() {
  root_ = MakeFreshDirectory(tag_);
  ASSERT_NE(root_, "") << "cannot make a directory for the test";
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  previous_ = cwd;
  // Given a null buffer, getcwd allocates the result, and the caller has to free it.
  free(cwd);
  ASSERT_EQ(chdir(root_.c_str()), 0);
}

void FreshDirectoryTest::TearDown() {
  ASSERT_EQ(chdir(previous_.c_str()), 0);
  RemoveFreshDirectory(root_);
  EXPECT_FALSE(fs::exists(root_)) << root_ << " was not removed";
}
