// The .html page in a real browser: Debian's headless Chromium, WebGL
// through SwiftShader, offline, driven over the DevTools protocol by
// tests/harness/page-browser.mjs. Through its #still view the page must cover
// the pixels tervolk-preview covers when it draws the 3DS through the same
// camera, in nearly the same colours; it must make no request and log no
// error; and as a user opens it, orbiting must move the view and the C key
// and the button must bring back the scene camera's view exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/companions/preview/scenes.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"

namespace {

using Json = nlohmann::json;

constexpr int Width = 400;
constexpr int Height = 300;
// The preview's background for the comparison: no face of the sample is
// drawn in it. The page's own is fixed, 87CEEB.
constexpr uint8_t PreviewBackground[3] = {0xFF, 0x00, 0xFF};
constexpr uint8_t PageBackground[3] = {0x87, 0xCE, 0xEB};
// Both draw each corner's colour by the same law and interpolate it across
// the face; what is left is rounding, the interpolation's perspective
// correction, pixels along the silhouette and the soft edges of the
// preview's shadows when it casts them. The mean over the covered pixels
// the preview lights and their channels, in steps of 1/255: 0.3 to 1.0
// without shadows, 1.5 to 1.6 with a preview's shadows and anti-aliasing.
constexpr double LargestMeanColourDifference = 2.5;
// The page casts no shadows: a pixel the preview draws darker by more than
// this in every channel is one of its shadows, left out of the mean. Only a
// part of the terrain may lie in shadow, or a page too bright all over
// would pass.
constexpr int ShadowDarkening = 8;
constexpr double LargestShadowedFraction = 0.4;

struct PageCase {
  const char* Name;
  DemCamera Camera;
};

// Cameras whose terrain covers between a third and four fifths of the
// picture, so that both the terrain's outline and the sky are compared.
const std::vector<PageCase> PageCases = {
    {"SampleFromOutsideItsBox", {{3870, -6000, 2200}, {3870, 3870, 800}, 0, 50}},
    {"Banked30", {{3870, -6000, 2200}, {3870, 3870, 800}, 30, 50}},
    {"StraightDown", {{3870, 3870, 21000}, {3870, 3870, 0}, 0, 50}},
    // Some 300 m over the eastern crest, looking north along it.
    {"CloseOverARidge", {{6160, 800, 2400}, {6160, 5000, 1800}, 0, 35}},
};

bool HaveBrowser() { return !std::string(NODE_COMMAND).empty() && !std::string(CHROMIUM_COMMAND).empty(); }

struct BrowserRun {
  RunResult Run;
  // report.json as the driver wrote it.
  std::string Report;
  std::string Failure;
};

// The page opened by the driver script in a fresh directory.
BrowserRun OpenInBrowser(const std::string& page, const std::string& mode) {
  BrowserRun browser;
  RunSetup setup;
  setup.Files["scene.html"] = RunFile{page};
  setup.Arguments = {PAGE_BROWSER_SCRIPT,   CHROMIUM_COMMAND,       "scene.html", ".",
                     std::to_string(Width), std::to_string(Height), mode};
  setup.TimeoutSeconds = 120;
  browser.Run = RunBinary(NODE_COMMAND, setup);
  const auto report = browser.Run.Files.find("report.json");
  if (report == browser.Run.Files.end()) {
    browser.Failure = "no report; status " + std::to_string(browser.Run.ExitStatus) + ": " + browser.Run.Errors;
    return browser;
  }
  browser.Report = report->second;
  if (browser.Run.ExitStatus != 0) browser.Failure = "the driver failed: " + report->second + browser.Run.Errors;
  return browser;
}

// What every opening of the page must show: drawn, no request, no error.
void ExpectQuietPage(const std::string& text) {
  const Json report = Json::parse(text, nullptr, false);
  ASSERT_TRUE(report.is_object()) << text;
  EXPECT_EQ(report.value("view", ""), "drawn");
  EXPECT_EQ(report["requests"], Json::array()) << "the page asked for something";
  EXPECT_EQ(report["errors"], Json::array()) << "the page logged errors";
}

RgbPicture Picture(const RunResult& run, const std::string& name) {
  const auto file = run.Files.find(name);
  if (file == run.Files.end()) {
    RgbPicture missing;
    missing.Problem = name + " was not written";
    return missing;
  }
  return DecodePng(file->second);
}

bool IsColour(const RgbPicture& picture, size_t pixel, const uint8_t (&colour)[3]) {
  const uint8_t* rgb = &picture.Rgb[3 * pixel];
  return rgb[0] == colour[0] && rgb[1] == colour[1] && rgb[2] == colour[2];
}

// The fraction of pixels whose colours differ at all.
double DifferentPixels(const RgbPicture& a, const RgbPicture& b) {
  size_t different = 0;
  const size_t pixels = size_t(a.Width) * a.Height;
  for (size_t pixel = 0; pixel < pixels; ++pixel) {
    for (size_t k = 0; k < 3; ++k) {
      if (a.Rgb[3 * pixel + k] != b.Rgb[3 * pixel + k]) {
        ++different;
        break;
      }
    }
  }
  return double(different) / double(pixels);
}

class PageStill : public testing::TestWithParam<PageCase> {};

TEST_P(PageStill, CoversThePreviewsPixelsInItsColours) {
  if (!HaveBrowser()) GTEST_SKIP() << "needs Node.js and chromium-headless-shell (tools/setup export-tests)";
  const PageCase& c = GetParam();
  const ConvertedScene converted = ConvertDem(DemWithCamera(c.Camera));
  ASSERT_EQ(converted.Failure, "");
  RunSetup setup;
  setup.Files["scene.3ds"] = RunFile{converted.Bytes};
  setup.Arguments = {"scene.3ds", "scene.html"};
  const RunResult exported = RunBinary(TERVOLK_EXPORT_BINARY, setup);
  ASSERT_EQ(exported.ExitStatus, 0) << exported.Errors;
  setup.Arguments = {"--background", "FF00FF",   "--size", std::to_string(Width) + "x" + std::to_string(Height),
                     "scene.3ds",    "scene.png"};
  const RunResult previewed = RunBinary(TERVOLK_PREVIEW_BINARY, setup);
  ASSERT_EQ(previewed.ExitStatus, 0) << previewed.Errors;

  const BrowserRun browser = OpenInBrowser(exported.Files.at("scene.html"), "still");
  ASSERT_EQ(browser.Failure, "");
  ExpectQuietPage(browser.Report);
  const RgbPicture page = Picture(browser.Run, "still.png");
  const RgbPicture preview = DecodePng(previewed.Files.at("scene.png"));
  ASSERT_EQ(page.Problem, "");
  ASSERT_EQ(preview.Problem, "");
  ASSERT_EQ(page.Width, uint32_t(Width));
  ASSERT_EQ(page.Height, uint32_t(Height));
  ASSERT_EQ(preview.Width, page.Width);
  ASSERT_EQ(preview.Height, page.Height);

  size_t both = 0, either = 0, covered = 0, shadowed = 0;
  double difference = 0;
  for (size_t pixel = 0; pixel < size_t(Width) * Height; ++pixel) {
    const bool inPreview = !IsColour(preview, pixel, PreviewBackground);
    const bool inPage = !IsColour(page, pixel, PageBackground);
    covered += inPreview ? 1 : 0;
    either += inPreview || inPage ? 1 : 0;
    if (!(inPreview && inPage)) continue;
    ++both;
    int darker = 0, sum = 0;
    for (size_t k = 0; k < 3; ++k) {
      const int step = int(page.Rgb[3 * pixel + k]) - preview.Rgb[3 * pixel + k];
      darker += step > ShadowDarkening ? 1 : 0;
      sum += std::abs(step);
    }
    if (darker == 3) {
      ++shadowed;
    } else {
      difference += sum;
    }
  }
  const double coverage = double(covered) / (double(Width) * Height);
  EXPECT_GE(coverage, 1.0 / 3) << "the case shows too little terrain to compare outlines";
  EXPECT_LE(coverage, 4.0 / 5) << "the case shows too little sky to compare outlines";
  ASSERT_GT(either, 0u);
  const double agreement = double(both) / double(either);
  EXPECT_GE(agreement, 0.97) << both << " pixels covered by both of " << either << " covered by either";
  ASSERT_GT(both, 0u);
  const double shadowedFraction = double(shadowed) / double(both);
  EXPECT_LE(shadowedFraction, LargestShadowedFraction) << "the page is brighter than the preview almost everywhere";
  ASSERT_GT(both, shadowed);
  const double meanDifference = difference / (3.0 * double(both - shadowed));
  EXPECT_LE(meanDifference, LargestMeanColourDifference);
  RecordProperty("CoveredFraction", std::to_string(coverage));
  RecordProperty("Agreement", std::to_string(agreement));
  RecordProperty("MeanColourDifference", std::to_string(meanDifference));
  RecordProperty("ShadowedFraction", std::to_string(shadowedFraction));
  std::printf(
      "%s: terrain %.3f of the picture, agreement %.4f, mean colour difference %.3f, %.3f in the preview's "
      "shadows\n",
      c.Name, coverage, agreement, meanDifference, shadowedFraction);
}

INSTANTIATE_TEST_SUITE_P(Cameras, PageStill, testing::ValuesIn(PageCases),
                         [](const testing::TestParamInfo<PageCase>& info) { return info.param.Name; });

// The sample's page as a user opens it, with the unit known: orbit, pan and
// zoom move the view; the C key and the button bring the scene's camera
// back; the canvas follows the window.
TEST(PageInteraction, OrbitsAndReturnsToTheSceneCamera) {
  if (!HaveBrowser()) GTEST_SKIP() << "needs Node.js and chromium-headless-shell (tools/setup export-tests)";
  const ConvertedScene converted = ConvertDem(DemWithCamera({}));
  ASSERT_EQ(converted.Failure, "");
  RunSetup setup;
  setup.Files["scene.3ds"] = RunFile{converted.Bytes};
  setup.Arguments = {"--metres-per-unit", "1", "scene.3ds", "scene.html"};
  const RunResult exported = RunBinary(TERVOLK_EXPORT_BINARY, setup);
  ASSERT_EQ(exported.ExitStatus, 0) << exported.Errors;

  const BrowserRun browser = OpenInBrowser(exported.Files.at("scene.html"), "interact");
  ASSERT_EQ(browser.Failure, "");
  ExpectQuietPage(browser.Report);
  const RgbPicture home = Picture(browser.Run, "home.png");
  const RgbPicture orbit = Picture(browser.Run, "orbit.png");
  const RgbPicture key = Picture(browser.Run, "key.png");
  const RgbPicture moved = Picture(browser.Run, "moved.png");
  const RgbPicture button = Picture(browser.Run, "button.png");
  for (const RgbPicture* picture : {&home, &orbit, &key, &moved, &button}) {
    ASSERT_EQ(picture->Problem, "");
    ASSERT_EQ(picture->Width, uint32_t(Width));
    ASSERT_EQ(picture->Height, uint32_t(Height));
  }
  EXPECT_GT(DifferentPixels(home, orbit), 0.5) << "the drag did not orbit";
  EXPECT_GT(DifferentPixels(home, moved), 0.5) << "orbit, pan and zoom left the view";
  EXPECT_EQ(DifferentPixels(home, key), 0) << "the C key did not bring back the scene's camera";
  EXPECT_EQ(DifferentPixels(home, button), 0) << "the button did not bring back the scene's camera";

  const auto resized = browser.Run.Files.find("resized.json");
  ASSERT_NE(resized, browser.Run.Files.end());
  const Json sizes = Json::parse(resized->second, nullptr, false);
  const Json window = Json::array({Height, Width});
  EXPECT_EQ(sizes["window"], window);
  EXPECT_EQ(sizes["canvas"], window) << "the canvas does not fill the window";
  EXPECT_EQ(sizes["page"], window) << "the page is larger than the window: scroll bars";
}

}  // namespace
