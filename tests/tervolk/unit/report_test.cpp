/*
 * Checks the texts the program reports on the console: banner, labelled lines, counters, sizes,
 * camera and light. Each fixture test writes through the report functions into a temporary file
 * and then compares everything it holds with the expected rows. The banner constants are also
 * checked directly, as single-byte characters.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <string>

#include "app/report.h"
#include "platform/console.h"
#include "scene/camera.h"

namespace {

// The console in its log rendering into a temporary file, read back as the
// rows it holds.
class ReportScreen : public testing::Test {
 protected:
  void SetUp() override {
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
    ConsoleStart(fileno(file_), ConsoleRendering::Log);
  }
  void TearDown() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  // Finishes the console before reading, so it is called once, after the last report of a test.
  // pread takes its own offset and therefore reads from the start of the file without moving the
  // position used for writing.
  std::string Screen() {
    ConsoleFinish();
    std::string text;
    char chunk[4096];
    off_t offset = 0;
    for (ssize_t got; (got = pread(fileno(file_), chunk, sizeof chunk, offset)) > 0; offset += got)
      text.append(chunk, static_cast<size_t>(got));
    return text;
  }
  std::FILE* file_ = nullptr;
};

TEST(Banner, RowsCloseABoxOf56Characters) {
  for (std::string_view row : {BannerTop, BannerMiddle, BannerBottom}) EXPECT_EQ(row.size(), 56u);
  EXPECT_EQ(BannerTop.front(), '\xDA');
  EXPECT_EQ(BannerTop.back(), '\xBF');
  EXPECT_EQ(BannerBottom.front(), '\xC0');
  EXPECT_EQ(BannerBottom.back(), '\xD9');
  EXPECT_EQ(BannerTop.substr(1, 54), std::string(54, '\xC4'));
  EXPECT_EQ(BannerBottom.substr(1, 54), std::string(54, '\xC4'));
  EXPECT_EQ(BannerMiddle, "\xB3 TERVOLK 1.0\xE1 : converts a DEM terrain to a 3DS scene \xB3");
}

// The log holds UTF-8, so a one-byte character of the banner such as 0xE1 is expected as ß.
TEST_F(ReportScreen, BannerFollowsAnEmptyFirstRow) {
  WriteBanner();
  EXPECT_EQ(Screen(),
            "\n"
            "┌──────────────────────────────────────────────────────┐\n"
            "│ TERVOLK 1.0ß : converts a DEM terrain to a 3DS scene │\n"
            "└──────────────────────────────────────────────────────┘\n");
}

// Each count replaces the one before it in the same row, so only 258 is left in the log.
TEST_F(ReportScreen, CounterRewritesItsRow) {
  WriteLabelledLine(CommentLabel, "SAMPLE-GRID");
  for (unsigned count = 1; count <= 258; ++count) ProgressCounter(LineLabel, count);
  ConsoleEndLine();
  EXPECT_EQ(Screen(), "  Comment : SAMPLE-GRID\n  Line : 258\n");
}

// The label takes 19 characters, which leaves 236 of the 255 for the name: four of its N and the
// extension are dropped.
TEST_F(ReportScreen, LabelledLineIsCutAt255Characters) {
  WriteLabelledLine(ReadingLabel, std::string(240, 'N') + ".DEM");
  EXPECT_EQ(Screen(), "Reading DEM file : " + std::string(236, 'N') + "\n");
}

TEST_F(ReportScreen, SizeLinesUseTheExtendedProduct) {
  // 258 x 144.50194 (bits 4310807F) is 37281.49997 exactly, which a single
  // would round to 37281.5 and so show as 37282.
  const float spacing = std::bit_cast<float>(0x4310'807Fu);
  ReportSizeLines(258, 30.0f, 258, -30.0f);
  // Sizes are rounded to whole numbers and right-aligned in six characters: 258 x 0.1 is about
  // 25.8 and shows as 26 after four blanks, while -37281 fills the field right up to the colon.
  ReportSizeLines(258, 0.1f, 258, 200.0f);
  ReportSizeLines(258, spacing, 258, -spacing);
  EXPECT_EQ(Screen(),
            "  Size X   :  7740\n"
            "  Size Y   : -7740\n"
            "  Size X   :    26\n"
            "  Size Y   : 51600\n"
            "  Size X   : 37281\n"
            "  Size Y   :-37281\n");
}

TEST_F(ReportScreen, CameraAndLightOfTheValleyExample) {
  ProgressCounter(FacesLabel, 32768);
  ReportCamera(CameraRecord{3870.0f, -2000.0f, 3000.0f, 3870.0f, 3870.0f, 0.0f, 0.0f, 67.6259307861328125f});
  ReportLight(LightPosition{-61237.2421875f, 61237.2421875f, 50000.0f});
  EXPECT_EQ(Screen(),
            "  Faces    : 32768\n"
            "  Camera :\n"
            "    Position X = 3870.000    Target X = 3870.000\n"
            "    Position Y = -2000.000   Target Y = 3870.000\n"
            "    Position Z = 3000.000    Target Z =  0.000\n"
            "    Bank       =  0.000\n"
            "    focal      = 67.626\n"
            "  Light :\n"
            "    X = -61237.242     Y = 61237.242     Z = 50000.000\n");
}

// The target's label starts 12 characters after the start of the position's value. The full text
// -1000000000.000 has 15, so its last three digits are overwritten. The log begins with an empty
// row because ReportCamera first ends the current row, which no counter has filled here. Negative
// zero keeps its sign.
TEST_F(ReportScreen, LongPositionIsOverwrittenByTheTarget) {
  ReportCamera(CameraRecord{-1000000000.0f, 1.0f, 22.5f, 3870.0f, -0.0f, 1e9f, -5.0f, -67.6259307861328125f});
  EXPECT_EQ(Screen(),
            "\n"
            "  Camera :\n"
            "    Position X = -1000000000.Target X = 3870.000\n"
            "    Position Y =  1.000      Target Y = -0.000\n"
            "    Position Z = 22.500      Target Z = 1000000000.000\n"
            "    Bank       = -5.000\n"
            "    focal      = -67.626\n");
}

}  // namespace
