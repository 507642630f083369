#include "tests/support/screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

std::string Repeat(const std::string& piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

std::vector<std::string> Then(std::vector<std::string> rows, const std::vector<std::string>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

std::vector<std::string> Screen(const std::vector<std::string>& rows) { return Then(BannerRows, rows); }

std::string SampleDemBytes() {
  std::ifstream stream(std::string(TERVOLK_SOURCE_DIR) + "/samples/VALLEY.DEM", std::ios::binary);
  if (!stream) return {};
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void ExpectRunEnded(const RunResult& result, int status) {
  ASSERT_EQ(result.SetupFailure, "");
  ASSERT_FALSE(result.TimedOut);
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.ExitStatus, status);
  EXPECT_EQ(result.Errors, "");
}
