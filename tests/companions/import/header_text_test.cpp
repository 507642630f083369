// The DEM's texts: names from file names, the default comment and the
// printable-ASCII rule the converter's console needs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "companions/import/header_text.h"

namespace {

// Only the last extension goes, so tile.v2.asc keeps its inner dot, and a leading dot starts a
// name, not an extension. Replacement works byte by byte: the two UTF-8 bytes of the accented
// letter give two question marks.
TEST(HeaderText, TheNameIsTheSourceStemMadePrintable) {
  const struct {
    const char* Path;
    std::string Name;
  } cases[] = {
      {"jacksboro.tif", "jacksboro"},
      {"/data/srtm/N36W085.hgt", "N36W085"},
      {"tile.v2.asc", "tile.v2"},
      {".hidden", ".hidden"},
      {"no_extension", "no_extension"},
      {"caf\xc3\xa9.tif", "caf??"},
      {"tab\there.png", "tab?here"},
      {"a-name-that-is-much-longer-than-the-field.tif", "a-name-that-is-much-longer-than"},
  };
  for (const auto& c : cases) EXPECT_EQ(NameFromPath(c.Path), c.Name) << c.Path;
  // Ties the constant to the table's last row, whose expected name is 31 characters long.
  EXPECT_EQ(NameFromPath("a-name-that-is-much-longer-than-the-field.tif").size(), LongestName);
}

TEST(HeaderText, TheCommentNamesFormatUnitAndExaggeration) {
  EXPECT_EQ(DefaultComment("GTiff", 2.5, 1.0), "GTiff, 1 unit = 2.5 m");
  EXPECT_EQ(DefaultComment("AAIGrid", 0.025, 1.0), "AAIGrid, 1 unit = 0.025 m");
  EXPECT_EQ(DefaultComment("SRTMHGT", 10.0, 3.0), "SRTMHGT, 1 unit = 10 m, heights x3");
  EXPECT_EQ(DefaultComment("PNG", 1.0, 1.5), "PNG, 1 unit = 1 m, heights x1.5");
  // The format name alone overfills the field, so the default comment is cut to fit, whereas a
  // --comment that is too long is refused.
  EXPECT_EQ(DefaultComment(std::string(80, 'F'), 1.0, 1.0).size(), LongestComment);
}

TEST(HeaderText, OnlyCodes32To126ArePrintable) {
  EXPECT_TRUE(PrintableAscii(" ~All of ASCII's printable range 0-9 {}"));
  EXPECT_TRUE(PrintableAscii(""));
  // 31 and 127 lie just outside the range. Where char is signed, 128 and 255 turn negative, so
  // testing the upper bound alone would let them through.
  for (int code : {0, 7, 8, 10, 13, 27, 31, 127, 128, 255}) {
    EXPECT_FALSE(PrintableAscii(std::string("a") + static_cast<char>(code) + "b")) << "code " << code;
  }
}

TEST(HeaderText, NumbersReadAsShortAsTheyAre) {
  const struct {
    double Value;
    const char* Text;
  } cases[] = {{1.0, "1"},      {2.5, "2.5"},           {0.025, "0.025"}, {180.0, "180"}, {-84.41375, "-84.41375"},
               {1e-6, "1e-06"}, {30017.36, "30017.36"}, {0.0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(ShortNumber(c.Value), c.Text);
}

TEST(HeaderText, MeasuresInMessagesTakeAFewDigits) {
  const struct {
    double Value;
    // Keeps trailing zeros: 1233 reads 1233.00 with it, 1233 without. It leaves the exponent form
    // alone.
    bool Decimals;
    const char* Text;
  } cases[] = {{116.349, false, "116.35"},
               {1233.0, true, "1233.00"},
               {1233.0, false, "1233"},
               {0.0, true, "0.00"},
               {1.5620155e300, true, "1.562e+300"},
               {3.4781e-294, false, "3.478e-294"},
               {0.004, false, "0.004"},
               {INFINITY, false, "inf"},
               {156201550.387, false, "156201550.39"}};
  // Two decimals are not enough for 0.004, which must not read as zero.
  for (const auto& c : cases) EXPECT_EQ(BriefNumber(c.Value, c.Decimals), c.Text) << c.Value;
}

}  // namespace
