// tervolk-preview on a real mosaic (Jacksboro enlarged, 2 x 2 tiles imported
// and converted by the built programs): the whole mosaic drawn from its one
// camera with no seam showing, the same check finding the gap of tiles moved
// apart, and a missing tile refused by name with no picture written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/companions/scene_read/converted_mosaic.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"
#include "tests/support/unusable_descriptions.h"

namespace {

constexpr uint8_t Magenta[3] = {0xFF, 0x00, 0xFF};

bool IsBackground(const RgbPicture& picture, size_t x, size_t y) {
  const uint8_t* p = &picture.Rgb[(y * picture.Width + x) * 3];
  return p[0] == Magenta[0] && p[1] == Magenta[1] && p[2] == Magenta[2];
}

// Background pixels with the terrain above and below them in their column:
// sky seen through the ground. A terrain seen from above shows none.
size_t PixelsThroughTheGround(const RgbPicture& picture) {
  size_t through = 0;
  for (size_t x = 0; x < picture.Width; ++x) {
    size_t top = picture.Height, bottom = 0;
    for (size_t y = 0; y < picture.Height; ++y) {
      if (!IsBackground(picture, x, y)) {
        top = std::min(top, y);
        bottom = y;
      }
    }
    for (size_t y = top; y < bottom; ++y) through += IsBackground(picture, x, y) ? 1 : 0;
  }
  return through;
}

RunResult Preview(const std::map<std::string, RunFile>& files, const std::vector<std::string>& arguments) {
  RunSetup setup;
  setup.Files = files;
  setup.Arguments = arguments;
  return RunBinary(TERVOLK_PREVIEW_BINARY, setup);
}

class PreviewMosaicTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TwoByTwoMosaic().Failure, ""); }
};

TEST_F(PreviewMosaicTest, DrawsTheWholeMosaicWithoutASeam) {
  const auto files = FolderFiles(TwoByTwoMosaic().Folder);
  const RunResult run = Preview(files, {"--background", "FF00FF", "--size", "800x600", "jb.mosaic.json", "M.png"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  const RgbPicture picture = DecodePng(run.Files.at("M.png"));
  ASSERT_EQ(picture.Problem, "");
  const size_t pixels = size_t{picture.Width} * picture.Height;
  const size_t covered = pixels - PixelsOfColour(picture, 0xFF, 0x00, 0xFF);
  EXPECT_GT(covered, pixels / 4);
  EXPECT_EQ(PixelsThroughTheGround(picture), 0U);

  // One tile alone covers less of the same camera's picture than the four.
  const RunResult one = Preview(files, {"--background", "FF00FF", "--size", "800x600", "JB_R1C1.3DS", "T.png"});
  ASSERT_EQ(one.ExitStatus, 0) << one.Errors;
  const RgbPicture tile = DecodePng(one.Files.at("T.png"));
  EXPECT_LT(size_t{tile.Width} * tile.Height - PixelsOfColour(tile, 0xFF, 0x00, 0xFF), covered * 2 / 3);
}

TEST_F(PreviewMosaicTest, TheCheckSeesTheGapOfTilesMovedApart) {
  auto files = FolderFiles(TwoByTwoMosaic().Folder);
  std::string& text = files.at("jb.mosaic.json").Bytes;
  // The north row's origins moved 4000 units further north.
  for (const char* column : {"\"column\": 1", "\"column\": 2"}) {
    std::string key = "\"row\": 1,\n      ";
    key.append(column);
    const size_t tile = text.find(key);
    ASSERT_NE(tile, std::string::npos) << text;
    const size_t origin = text.find("\"origin\": [", tile);
    const size_t y = text.find(',', origin) + 1;
    const size_t end = text.find(']', y);
    const long north = std::stol(text.substr(y, end - y));
    text.replace(y, end - y, std::to_string(north + 4000));
  }
  const RunResult run = Preview(files, {"--background", "FF00FF", "--size", "800x600", "jb.mosaic.json", "M.png"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_GT(PixelsThroughTheGround(DecodePng(run.Files.at("M.png"))), 800U);
}

// A mosaic's heights are coloured in the metres its tiles share, with the
// palette of the source's elevation unless another is named, as the export
// colours its vertices.
TEST_F(PreviewMosaicTest, ColoursTheHeightsInMetresByDefault) {
  const auto files = FolderFiles(TwoByTwoMosaic().Folder);
  const auto picture = [&](const std::vector<std::string>& colours) {
    std::vector<std::string> arguments = colours;
    arguments.insert(arguments.end(), {"--size", "320x240", "jb.mosaic.json", "M.png"});
    const RunResult run = Preview(files, arguments);
    EXPECT_EQ(run.ExitStatus, 0) << run.Errors;
    return run.Files.count("M.png") != 0 ? run.Files.at("M.png") : "";
  };
  const std::string byDefault = picture({});
  ASSERT_NE(byDefault, "");
  EXPECT_EQ(byDefault, picture({"--colours", "terrain"}));
  EXPECT_NE(byDefault, picture({"--colours", "relative"}));
}

// Holes of no data on the seams: each tile leaves out its faces outside
// the data, so the map shows the background through them; --no-terrain
// draws every tile whole.
TEST_F(PreviewMosaicTest, LeavesOutWhatLiesOutsideTheData) {
  std::map<std::string, RunFile> files;
  ASSERT_EQ(ConvertedMosaicFiles("2x2", "seam_holes.tif", files), "");
  const auto map = [&](const std::vector<std::string>& options) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(),
                     {"--map", "--background", "FF00FF", "--size", "1600x1600", "jb.mosaic.json", "M.png"});
    const RunResult run = Preview(files, arguments);
    EXPECT_EQ(run.ExitStatus, 0) << run.Errors;
    return DecodePng(run.Files.count("M.png") != 0 ? run.Files.at("M.png") : "");
  };
  const RgbPicture cut = map({});
  const RgbPicture whole = map({"--no-terrain"});
  ASSERT_EQ(cut.Problem, "");
  ASSERT_EQ(whole.Problem, "");
  // The map's marks cross the background, so the holes are counted as the
  // background pixels the cut adds.
  EXPECT_GT(PixelsOfColour(cut, 0xFF, 0x00, 0xFF), PixelsOfColour(whole, 0xFF, 0x00, 0xFF) + 20);
}

TEST_F(PreviewMosaicTest, RefusesToWriteOverATilesScene) {
  const auto files = FolderFiles(TwoByTwoMosaic().Folder);
  RunSetup setup;
  setup.Files = files;
  setup.HardLinks = {{"tile.png", "JB_R2C1.3DS"}};
  setup.Arguments = {"jb.mosaic.json", "tile.png"};
  const RunResult run = RunBinary(TERVOLK_PREVIEW_BINARY, setup);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Output, "");
  EXPECT_EQ(run.Errors,
            "tervolk-preview: tile.png: is the scene of tile R2C1 this run reads (the same file as JB_R2C1.3DS); "
            "choose another output\n");
  EXPECT_EQ(run.Files.at("JB_R2C1.3DS"), files.at("JB_R2C1.3DS").Bytes);
  EXPECT_EQ(run.Files.size(), files.size() + 1);
}

TEST_F(PreviewMosaicTest, RefusesADescriptionNamedForAMosaic) {
  const auto files = FolderFiles(TwoByTwoMosaic().Folder);
  const RunResult run = Preview(files, {"--terrain", "jb_R1C1.terrain.json", "jb.mosaic.json", "M.png"});
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Output, "");
  EXPECT_EQ(run.Errors,
            "tervolk-preview: --terrain: does not apply to a mosaic; each tile's description is the one it names\n");
  EXPECT_EQ(run.Files.count("M.png"), 0U);
}

// A tile imported with another exaggeration and height offset, copied in:
// its seams would open, so it is refused by the first field that differs,
// and no picture is written.
TEST_F(PreviewMosaicTest, RefusesATileOfAnotherImportAndWritesNothing) {
  std::map<std::string, RunFile> files;
  ASSERT_EQ(WithTileOfAnotherImport("enlarged.tif", "--metres-per-unit 0.5 --vertical-exaggeration 2 --height-offset 9",
                                    files),
            "");
  const RunResult run = Preview(files, {"jb.mosaic.json", "M.png"});
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Output, "");
  EXPECT_EQ(run.Errors,
            "tervolk-preview: jb.mosaic.json: tile R1C2: jb_R1C2.terrain.json: \"vertical_exaggeration\" is 2, the "
            "mosaic's is 1: not a tile of this mosaic (import it again as its other tiles were, with --tile 1,2, and "
            "convert it)\n");
  ASSERT_EQ(run.Files.size(), files.size());
  for (const auto& [name, file] : files) EXPECT_TRUE(run.Files.at(name) == file.Bytes) << name;
}

// Tiles whose data all lie between their vertices: the picture shows the
// background alone, with a warning on the mosaic; --no-terrain draws it.
TEST_F(PreviewMosaicTest, TilesWithoutADataVertexAreAWarning) {
  std::map<std::string, RunFile> files;
  ASSERT_EQ(WithDataOnlyBetweenTheVertices(files), "");
  const std::string warning =
      "tervolk-preview: jb.mosaic.json: warning: its tiles' descriptions say no point of the terrain holds data, so "
      "none of it is drawn; --no-terrain draws the mosaic whole\n";
  for (const bool whole : {false, true}) {
    std::vector<std::string> arguments = {"--background", "FF00FF", "--size", "320x240", "jb.mosaic.json", "M.png"};
    if (whole) arguments.insert(arguments.begin(), "--no-terrain");
    const RunResult run = Preview(files, arguments);
    ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
    EXPECT_EQ(run.Errors.substr(0, warning.size()) == warning, !whole) << run.Errors;
    const RgbPicture picture = DecodePng(run.Files.at("M.png"));
    ASSERT_EQ(picture.Problem, "");
    size_t drawn = 0;
    for (size_t y = 0; y < picture.Height; ++y) {
      for (size_t x = 0; x < picture.Width; ++x) drawn += IsBackground(picture, x, y) ? 0 : 1;
    }
    EXPECT_EQ(drawn == 0, !whole) << drawn;
  }
}

TEST_F(PreviewMosaicTest, RefusesAMissingTileAndWritesNothing) {
  auto files = FolderFiles(TwoByTwoMosaic().Folder);
  files.erase("JB_R1C2.3DS");
  for (const bool map : {false, true}) {
    std::vector<std::string> arguments = {"jb.mosaic.json", "M.png"};
    if (map) arguments.insert(arguments.begin(), "--map");
    const RunResult run = Preview(files, arguments);
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(run.Errors,
              "tervolk-preview: jb.mosaic.json: tile R1C2: no scene JB_R1C2.3DS beside it (convert jb_R1C2.DEM with "
              "tervolk)\n");
    EXPECT_EQ(run.Files.count("M.png"), 0U);
  }
}

// A mosaic's description, or a tile's, that is none stops the run, naming
// the file and the field, before anything is written: every file as it was.
TEST_F(PreviewMosaicTest, RefusesADescriptionThatIsNoneAndWritesNothing) {
  const auto made = FolderFiles(TwoByTwoMosaic().Folder);
  for (const UnusableMosaicCase& c :
       UnusableMosaicCases("tervolk-preview", made.at("jb.mosaic.json").Bytes, made.at("jb_R1C1.terrain.json").Bytes)) {
    auto files = made;
    files[c.File].Bytes = c.Text;
    files["OLD.png"].Bytes = "the old output";
    const RunResult run = Preview(files, {"jb.mosaic.json", "OLD.png"});
    EXPECT_EQ(run.ExitStatus, 1) << c.Name;
    EXPECT_EQ(run.Output, "") << c.Name;
    EXPECT_EQ(run.Errors, c.Errors) << c.Name;
    ASSERT_EQ(run.Files.size(), files.size()) << c.Name;
    for (const auto& [path, file] : files) EXPECT_TRUE(run.Files.at(path) == file.Bytes) << c.Name << ": " << path;
  }
}

}  // namespace
