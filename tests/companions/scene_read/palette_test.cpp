// Palettes: the colours of gdaldem's text format as gdaldem itself gives
// them, QGIS's exported colour maps, the built-in palettes, and a line that
// cannot be read named by its number.
#include "companions/scene_read/palette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fresh_directory.h"

namespace {

// Channels run from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
Vector3 Bytes(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

void ExpectColour(const Vector3& got, const Vector3& want, const std::string& what, double tolerance = 1e-9) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << ", channel " << i;
}

// The default range of 0 to 0 is enough for palettes that name heights only; one with percentages
// needs the true lowest and highest. A parse problem fails the test but does not stop it here.
Palette Resolved(const std::string& text, double lowest = 0, double highest = 0) {
  const PaletteRead read = ReadPalette(text);
  EXPECT_EQ(read.Problem, "") << text;
  return ResolvePalette(read.Result, lowest, highest);
}

class GdaldemAgreementTest : public FreshDirectoryTest {
 protected:
  GdaldemAgreementTest() : FreshDirectoryTest("palette") {}
};

// gdaldem color-relief over a row of heights, written as an ESRI ASCII grid
// and drawn into a binary PPM; its pixels, red, green, blue each.
std::vector<int> GdaldemColours(const std::vector<double>& heights, const std::string& palette) {
  // The stream writes six significant digits by default, enough for heights such as 120.5. A
  // height needing more would reach gdaldem rounded and be compared with an unrounded one.
  std::ofstream grid("heights.asc");
  grid << "ncols " << heights.size() << "\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  for (double h : heights) grid << h << " ";
  grid << "\n";
  // Closing flushes the grid to disk before gdaldem opens it; the palette's temporary stream below
  // closes at the end of its own statement.
  grid.close();
  std::ofstream("palette.txt") << palette;
  // A program that is missing or fails gives a non-zero status and so an empty list, which the
  // caller's size check reports.
  if (std::system("gdaldem color-relief -q -of PNM heights.asc palette.txt colours.ppm") != 0) return {};
  std::ifstream in("colours.ppm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  // Exactly one whitespace byte parts the PPM header from the pixels. Left in place, it would be
  // taken as the first channel and shift all the others by one.
  in.get();
  std::vector<int> channels;
  // Unformatted reads keep pixel bytes that happen to be whitespace, such as 32. The cast matters
  // where char is signed: 200 would otherwise become -56.
  for (char c = 0; in.get(c);) channels.push_back(static_cast<unsigned char>(c));
  return magic == "P6" && width == static_cast<int>(heights.size()) ? channels : std::vector<int>{};
}

TEST_F(GdaldemAgreementTest, ColoursHeightsAsGdaldemDoes) {
  // Every separator, names, a percentage, an alpha, a comment and entries
  // out of order.
  const std::string palette =
      "# heights in metres\n"
      "1000\twhite\n"
      "50% 200:100:0\n"
      "-200,0,0,128,255\n"
      "0 green\n"
      "nv 0 0 0 0\n";
  // The heights fall on entries, between them and beyond both ends. The first and last are also
  // the raster's range, which is passed to Resolved below, so a new extreme must be changed there
  // too.
  const std::vector<double> heights = {-500, -200, -100, -0.5, 0, 10, 120.5, 300, 350, 700, 999, 1000, 1500};
  const std::vector<int> want = GdaldemColours(heights, palette);
  ASSERT_EQ(want.size(), heights.size() * 3) << "gdaldem gave no picture";
  // gdaldem takes percentages over the raster's own range.
  const Palette ours = Resolved(palette, -500, 1500);
  // The 50% entry lands at 500, halfway from -500 to 1500. Height 700 is then 0.4 of the way from
  // there to white at 1000, so its red is 200 + 0.4 x 55 = 222.
  for (size_t i = 0; i < heights.size(); ++i) {
    const Vector3 got = PaletteColour(ours, heights[i]);
    for (size_t c = 0; c < 3; ++c) {
      // gdaldem stores whole values, rounding or cutting the blend.
      EXPECT_NEAR(got[c] * 255, want[i * 3 + c], 1.0) << "height " << heights[i] << ", channel " << c;
    }
  }
}

TEST(Palette, ReadsQgisColourMapsWithTheirInterpolation) {
  // The sixth field is a label and may hold a space. It is accepted below an INTERPOLATION line,
  // while a plain line of six fields is refused as a problem.
  const std::string entries =
      "0,0,0,255,255,Water and\n"
      "100,0,255,0,255,Low land\n"
      "200,255,0,0,255,High\n";
  const Palette interpolated =
      Resolved("# QGIS Generated Color Map Export File\nINTERPOLATION:INTERPOLATED\n" + entries);
  ExpectColour(PaletteColour(interpolated, 50), {0, 0.5, 0.5}, "interpolated");
  // In discrete mode an entry colours the heights above the previous entry up to and including its
  // own: 50 and 100 take the entry at 100, and 100.5 already takes the one at 200.
  const Palette discrete = Resolved("INTERPOLATION:DISCRETE\n" + entries);
  ExpectColour(PaletteColour(discrete, 50), Bytes(0, 255, 0), "discrete between");
  ExpectColour(PaletteColour(discrete, 100), Bytes(0, 255, 0), "discrete at");
  ExpectColour(PaletteColour(discrete, 100.5), Bytes(255, 0, 0), "discrete above");
  // Exact mode blends nothing: a height equal to no entry, such as 150, gets the nv colour.
  const Palette exact = Resolved("INTERPOLATION:EXACT\nnv 9 9 9\n" + entries);
  ExpectColour(PaletteColour(exact, 200), Bytes(255, 0, 0), "exact at");
  ExpectColour(PaletteColour(exact, 150), Bytes(9, 9, 9), "exact between");
}

TEST(Palette, StepsWhereTwoEntriesShareAHeight) {
  // Entries of equal height must keep their order in the file. If the two at 10 were swapped, the
  // blend from 0 would run towards white and 9.99 would be almost white instead of black.
  const Palette steps = Resolved("0 0 0 0\n10 0 0 0\n10 255 255 255\n20 255 255 255\n");
  ExpectColour(PaletteColour(steps, 9.99), Bytes(0, 0, 0), "below the step");
  ExpectColour(PaletteColour(steps, 10.01), Bytes(255, 255, 255), "above the step");
}

TEST(Palette, TheTerrainPaletteMeansMetres) {
  const std::optional<Palette> terrain = BuiltInPalette("terrain");
  ASSERT_TRUE(terrain);
  EXPECT_FALSE(PaletteIsRelative(*terrain));
  // No entry is a percentage, so the range given here does not move any of them.
  const Palette resolved = ResolvePalette(*terrain, 0, 0);
  const Vector3 hills = PaletteColour(resolved, 88);
  EXPECT_GT(hills[1], hills[0]) << "88 m hills are lowland green";
  EXPECT_GT(hills[1], hills[2]);
  const Vector3 shallow = PaletteColour(resolved, -20), deep = PaletteColour(resolved, -3000);
  EXPECT_GT(shallow[2], shallow[0]) << "the sea is blue";
  EXPECT_GT(deep[2], deep[0]);
  EXPECT_LT(deep[2], shallow[2]) << "and darker with depth";
  const Vector3 snow = PaletteColour(resolved, 4500);
  // The three channels sum to at most 3, so 2.8 asks for nearly white.
  EXPECT_GT(snow[0] + snow[1] + snow[2], 2.8);
  const Vector3 upland = PaletteColour(resolved, 1500);
  EXPECT_LT(upland[0] + upland[1] + upland[2], 2.0) << "no snow at 1500 m";
  EXPECT_TRUE(PaletteIsRelative(*BuiltInPalette("relative")));
  EXPECT_FALSE(BuiltInPalette("rainbow"));
}

struct ProblemCase {
  std::string Name, Text, Problem;
};

class PaletteProblems : public testing::TestWithParam<ProblemCase> {};

TEST_P(PaletteProblems, NameTheLine) { EXPECT_EQ(ReadPalette(GetParam().Text).Problem, GetParam().Problem); }

INSTANTIATE_TEST_SUITE_P(
    Palette, PaletteProblems,
    testing::Values(
        ProblemCase{"NotAHeight", "0 0 0 0\n\n# fine\nhigh 1 2 3\n",
                    "line 4: \"high\" is not a height, a percentage or nv"},
        ProblemCase{"ChannelOutOfRange", "0 0 0 256\n", "line 1: \"256\" is not a colour value from 0 to 255"},
        ProblemCase{"TooFewFields", "0 0 0\n",
                    "line 1: not a height and a colour (red green blue, each 0 to 255, or a colour name)"},
        ProblemCase{"UnknownName", "0 mauve\n",
                    "line 1: not a height and a colour (red green blue, each 0 to 255, or a colour name)"},
        ProblemCase{"PercentPastHundred", "150% 1 2 3\n", "line 1: the percentage 150% is not from 0% to 100%"},
        ProblemCase{"TooManyFields", "0 1 2 3 4 5\n", "line 1: more than five fields"},
        ProblemCase{"BadInterpolation", "INTERPOLATION:SMOOTH\n0 1 2 3\n",
                    "line 1: INTERPOLATION is not INTERPOLATED, DISCRETE or EXACT"},
        ProblemCase{"OnlyNoData", "nv 0 0 0\n", "no entry of a height and a colour"},
        ProblemCase{"Empty", "", "no entry of a height and a colour"},
        ProblemCase{"Infinite", "inf 1 2 3\n", "line 1: \"inf\" is not a height, a percentage or nv"}),
    [](const testing::TestParamInfo<ProblemCase>& info) { return info.param.Name; });

}  // namespace
