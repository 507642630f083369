#pragma once
// A fixture whose tests run in a fresh directory of real files under /tmp,
// made the working directory for the test and removed after it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

class FreshDirectoryTest : public testing::Test {
 protected:
  // The directory is /tmp/tervolk-<tag>-XXXXXX.
  explicit FreshDirectoryTest(std::string tag) : tag_(std::move(tag)) {}
  void SetUp() override;
  void TearDown() override;

  std::string root_;
  std::string previous_;

 private:
  std::string tag_;
};
