#include "tests/support/fresh_directory.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

void FreshDirectoryTest::SetUp() {
  const std::string pattern = "/tmp/tervolk-" + tag_ + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  ASSERT_NE(mkdtemp(name.data()), nullptr);
  root_ = name.data();
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  previous_ = cwd;
  free(cwd);
  ASSERT_EQ(chdir(root_.c_str()), 0);
}

void FreshDirectoryTest::TearDown() {
  ASSERT_EQ(chdir(previous_.c_str()), 0);
  std::string command = "rm -rf '" + root_ + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}
