/*
 * Builds the expected screen of a sample run in stages, each the previous one with more rows
 * appended, so a test can stop where its run should break off. The rest reads the sample and
 * checks how a run ended.
 */
#include "tests/support/screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

std::string Repeat(const std::string& piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// The first list is taken by value, so appending leaves shared constants such as BannerRows
// unchanged.
std::vector<std::string> Then(std::vector<std::string> rows, const std::vector<std::string>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

std::vector<std::string> Screen(const std::vector<std::string>& rows) { return Then(BannerRows, rows); }

std::vector<std::string> ReadingRows(const std::string& inputShown) {
  return Screen({"Reading DEM file : " + inputShown});
}

std::vector<std::string> RowsToWriting(const std::string& inputShown, const std::string& outputShown) {
  return Then(Then(ReadingRows(inputShown), SampleTextRows), {"  Line : 258", "", "Writing 3DS file : " + outputShown});
}

std::vector<std::string> RowsToSizes(const std::string& inputShown, const std::string& outputShown) {
  return Then(RowsToWriting(inputShown, outputShown), SampleSizeRows);
}

std::vector<std::string> CompleteRows(const std::string& inputShown, const std::string& outputShown) {
  return Then(Then(RowsToSizes(inputShown, outputShown), SampleCountRows), ValleyCameraRows);
}

std::string RunTimeErrorRow(int number, const char* place) {
  char row[64];
  // The number is padded to three digits: 5 with "0004:0001" gives "Runtime error 005 at
  // 0004:0001."
  std::snprintf(row, sizeof row, "Runtime error %03d at %s.", number, place);
  return row;
}

std::string SampleDemBytes() {
  std::ifstream stream(std::string(TERVOLK_SOURCE_DIR) + "/samples/VALLEY.DEM", std::ios::binary);
  if (!stream) return {};
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void ExpectRunEnded(const RunResult& result, int status) {
  // These two checks come first and leave the function on failure, since the status and signal of
  // a run that never started or was killed would only add misleading failures.
  ASSERT_EQ(result.SetupFailure, "");
  ASSERT_FALSE(result.TimedOut);
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.ExitStatus, status);
  EXPECT_EQ(result.Errors, "");
}
