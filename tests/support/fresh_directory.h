#pragma once
// Fresh directories of real files for the tests: made under $TMPDIR (or /tmp)
// with a name no other run uses, and removed with everything in them, even
// directories a test or the binary made read-only.
#include <gtest/gtest.h>

#include <string>
#include <utility>

// A new empty directory <base>/tervolk-<tag>-XXXXXX, or "" when none can be
// made (errno says why).
std::string MakeFreshDirectory(const std::string& tag);

// Removes the directory and everything below it.
void RemoveFreshDirectory(const std::string& directory);

// A fixture whose tests run in a fresh directory, made the working directory
// for the test and removed after it.
class FreshDirectoryTest : public testing::Test {
 protected:
  explicit FreshDirectoryTest(std::string tag) : tag_(std::move(tag)) {}
  void SetUp() override;
  void TearDown() override;

  std::string root_;
  std::string previous_;

 private:
  std::string tag_;
};
