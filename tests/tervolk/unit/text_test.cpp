/*
 * Checks that AppendText fills a text up to 255 characters and drops the rest, and that a zero
 * byte counts as an ordinary character.
 */
#include <gtest/gtest.h>

#include "app/text.h"

namespace {

TEST(AppendText, KeepsOnlyWhatFitsWithin255) {
  std::string text(250, 'A');
  AppendText(text, "BCDEFGH");
  EXPECT_EQ(text, std::string(250, 'A') + "BCDEF");
  AppendText(text, "X");
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.back(), 'F');
}

TEST(AppendText, KeepsZeroBytes) {
  std::string text;
  AppendText(text, std::string_view("\0A", 2));
  EXPECT_EQ(text, std::string("\0A", 2));
}

}  // namespace
