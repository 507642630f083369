// tervolk-preview run as a user runs it, in fresh directories with real
// files: the sample, scenes of other cameras, Debian's 3DS test models, and
// every refusal with its exact message, its status and no picture left.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/version.h"
#include "tests/companions/preview/scenes.h"
#include "tests/support/chunk_builder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/png_read.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen.h"

namespace {

// Test paths such as "3DS/fels.3ds" are appended to it directly, so the trailing slash is needed.
const std::string ModelDirectory = "/usr/share/assimp/models/";

// The bytes of the converted sample terrain as a 3DS scene. DrawsTheSample asserts that they are
// not empty; the other tests use them without asking.
const std::string& SampleScene() { return ConvertedSample().Bytes; }

// Runs the binary on files given as a map from name to content. The result's Files holds what is
// there after the run, inputs included, which is why tests can count it to find a stray file. The
// map is taken by value, so a test may pass one const map to several runs.
RunResult Preview(const std::vector<std::string>& arguments, std::map<std::string, RunFile> files = {}) {
  RunSetup setup;
  setup.Arguments = arguments;
  setup.Files = std::move(files);
  return RunBinary(TERVOLK_PREVIEW_BINARY, setup);
}

// Standard error of a run that gets as far as reading the sample. Runs refused for a bad option
// never print it, while a failed write prints it first and its own message after. Most tests
// compare standard error as a whole, so a change of wording in the program has to be made here
// too.
const std::string SampleNote =
    "tervolk-preview: VALLEY.3DS: note: camera \"Camera01\" ranges 0 to 1000 hide 100% of the scene in other viewers; "
    "set its far range to 9760 or more\n";

TEST(PreviewRun, DrawsTheSample) {
  ASSERT_FALSE(SampleScene().empty());
  const RunResult run = Preview({"VALLEY.3DS", "VALLEY.png"}, {{"VALLEY.3DS", {SampleScene()}}});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  // Near and far are fitted to the scene here, not the camera's own 0 to 1000;
  // HonouredRangesShowOnlyTheBackground shows the other case. The 99.4% agrees with the 0.6% of
  // sky counted below.
  EXPECT_EQ(run.Output,
            "camera \"Camera01\": position (3870, -2000, 3000), target (3870, 3870, 0), field of view 35.4893 degrees, "
            "near 2007.42, far 9866.12; the scene covers 99.4% of the picture\n");
  EXPECT_EQ(run.Errors, SampleNote);
  ASSERT_EQ(run.Files.count("VALLEY.png"), 1u);
  const RgbPicture picture = DecodePng(run.Files.at("VALLEY.png"));
  ASSERT_EQ(picture.Problem, "");
  EXPECT_EQ(picture.Width, 1024u);
  EXPECT_EQ(picture.Height, 768u);
  // The sky shows at the top, in the background colour, 0.6 % of it.
  const size_t sky = PixelsOfColour(picture, 0x87, 0xCE, 0xEB);
  // Of 786432 pixels, 0.006 is about 4719, and the tolerance of 0.0005 allows some 393 more or
  // fewer.
  EXPECT_NEAR(static_cast<double>(sky) / (1024.0 * 768.0), 0.006, 0.0005);
  // The red byte of column 512 in row 0: the middle of the top edge is sky.
  EXPECT_EQ(picture.Rgb[(512) * 3], 0x87);

  // Every pixel no face covers has the background colour, and no other:
  // another background marks exactly the same pixels. The two pictures
  // differ only where an edge blends a face with the background: next to
  // the background.
  const RunResult magenta =
      Preview({"--background", "FF00FF", "VALLEY.3DS", "VALLEY.png"}, {{"VALLEY.3DS", {SampleScene()}}});
  ASSERT_EQ(magenta.ExitStatus, 0) << magenta.Errors;
  const RgbPicture other = DecodePng(magenta.Files.at("VALLEY.png"));
  // The loop below reads both pictures at the same offsets, so a difference in size has to end the
  // test here.
  ASSERT_EQ(other.Rgb.size(), picture.Rgb.size());
  // Pixels lie row by row, three bytes each, so column 2 of row 1 begins at byte (1024 + 2) * 3 =
  // 3078. All three bytes must match: a pixel blended with the sky does not count as sky.
  const auto skyAt = [&](size_t x, size_t y) {
    const uint8_t* rgb = &picture.Rgb[(y * 1024 + x) * 3];
    return rgb[0] == 0x87 && rgb[1] == 0xCE && rgb[2] == 0xEB;
  };
  // Counts the pixels that change with the background without being background. Without this count
  // the loop would also pass on a picture whose edges do not blend at all.
  size_t blended = 0;
  for (size_t y = 0; y < 768; ++y) {
    for (size_t x = 0; x < 1024; ++x) {
      const size_t pixel = (y * 1024 + x) * 3;
      const bool skyHere = skyAt(x, y);
      const bool magentaHere = other.Rgb[pixel] == 0xFF && other.Rgb[pixel + 1] == 0 && other.Rgb[pixel + 2] == 0xFF;
      // Fails both when a face happens to have the sky's colour, which would stay the same in the
      // second run, and when the background option misses some uncovered pixel.
      ASSERT_EQ(skyHere, magentaHere) << "pixel " << x << ", " << y;
      // Background pixels and pixels with the same three bytes in both pictures need no further
      // check; what goes on from here is a mix of face and background.
      if (skyHere || std::equal(&picture.Rgb[pixel], &picture.Rgb[pixel + 3], &other.Rgb[pixel])) continue;
      ++blended;
      bool besideSky = false;
      // Looks at the pixel and its up to eight neighbours. The lower bound is chosen before
      // subtracting because size_t would wrap below 0, and the upper one stops at the last row and
      // column.
      for (size_t ny = y == 0 ? 0 : y - 1; ny <= std::min<size_t>(767, y + 1); ++ny) {
        for (size_t nx = x == 0 ? 0 : x - 1; nx <= std::min<size_t>(1023, x + 1); ++nx) besideSky |= skyAt(nx, ny);
      }
      // Row 0 is exempt because the background it blends with may lie above the picture, where
      // there is no pixel to look at.
      ASSERT_TRUE(besideSky || y == 0) << "pixel " << x << ", " << y << " blends with the background inside the scene";
    }
  }
  // The sky's edge, some 200 pixels across, blends.
  EXPECT_GT(blended, 100u);
}

// The two levels may differ in file size only: both files must decode to the same pixels.
TEST(PreviewRun, CompressesThePictureAtBothLevels) {
  const std::map<std::string, RunFile> files = {{"VALLEY.3DS", {SampleScene()}}};
  const RunResult fast = Preview({"VALLEY.3DS", "F.png"}, files);
  const RunResult small = Preview({"--small", "VALLEY.3DS", "S.png"}, files);
  ASSERT_EQ(fast.ExitStatus, 0) << fast.Errors;
  ASSERT_EQ(small.ExitStatus, 0) << small.Errors;
  const std::string& fastBytes = fast.Files.at("F.png");
  const std::string& smallBytes = small.Files.at("S.png");
  // Three bytes a pixel make 2359296 bytes uncompressed, so the fast level may use at most about
  // 943718 of them.
  const double raw = 1024.0 * 768.0 * 3.0;
  EXPECT_LE(static_cast<double>(fastBytes.size()), 0.4 * raw);
  EXPECT_LT(smallBytes.size(), fastBytes.size());
  const RgbPicture fastPicture = DecodePng(fastBytes);
  const RgbPicture smallPicture = DecodePng(smallBytes);
  ASSERT_EQ(fastPicture.Problem, "");
  ASSERT_EQ(smallPicture.Problem, "");
  EXPECT_EQ(fastPicture.Width, 1024u);
  EXPECT_EQ(fastPicture.Height, 768u);
  EXPECT_TRUE(fastPicture.Rgb == smallPicture.Rgb);

  // On Linux every write to /dev/full fails with "no space left", which tests a full disk without
  // filling one. The scene's note still appears, as the scene is read before the write, but the
  // camera line on standard output must not, since no picture was made.
  const RunResult full = Preview({"--size", "64x48", "VALLEY.3DS", "/dev/full"}, files);
  EXPECT_EQ(full.ExitStatus, 1);
  EXPECT_EQ(full.Errors, SampleNote + "tervolk-preview: /dev/full: cannot write: No space left on device\n");
  EXPECT_EQ(full.Output, "");
}

// Compares the whole files, not just the pixels, so nothing that changes from run to run, such as
// a time of writing, may go into the PNG.
TEST(PreviewRun, SameSceneSameBytes) {
  const std::map<std::string, RunFile> files = {{"VALLEY.3DS", {SampleScene()}}};
  const RunResult first = Preview({"--size", "320x240", "VALLEY.3DS", "A.png"}, files);
  const RunResult second = Preview({"--size", "320x240", "VALLEY.3DS", "A.png"}, files);
  ASSERT_EQ(first.ExitStatus, 0);
  ASSERT_EQ(second.ExitStatus, 0);
  EXPECT_EQ(first.Files.at("A.png"), second.Files.at("A.png"));
  const RgbPicture picture = DecodePng(first.Files.at("A.png"));
  EXPECT_EQ(picture.Width, 320u);
  EXPECT_EQ(picture.Height, 240u);
}

TEST(PreviewRun, HonouredRangesShowOnlyTheBackground) {
  // The fitted near distance in DrawsTheSample is 2007.42, so the whole scene lies beyond the
  // camera's far range of 1000 and all 30000 pixels stay background. That is still a success with
  // a picture, not a refusal. The stored near range of 0 is drawn as 1.
  const RunResult run =
      Preview({"--honour-ranges", "--size", "200x150", "VALLEY.3DS", "V.png"}, {{"VALLEY.3DS", {SampleScene()}}});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_EQ(run.Output,
            "camera \"Camera01\": position (3870, -2000, 3000), target (3870, 3870, 0), field of view 35.4893 degrees, "
            "near 1, far 1000; the scene covers 0% of the picture\n");
  EXPECT_EQ(run.Errors, SampleNote);
  const RgbPicture picture = DecodePng(run.Files.at("V.png"));
  EXPECT_EQ(PixelsOfColour(picture, 0x87, 0xCE, 0xEB), 200u * 150u);
}

TEST(PreviewRun, MapMarksTheCameraItsViewAndTheLight) {
  const RunResult run =
      Preview({"--map", "--size", "400x300", "VALLEY.3DS", "M.png"}, {{"VALLEY.3DS", {SampleScene()}}});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_EQ(run.Output,
            "map of camera \"Camera01\": position (3870, -2000, 3000), target (3870, 3870, 0), field of view 35.4893 "
            "degrees, near 110.35, far 2538.05; the scene covers 38.2% of the picture\n");
  const RgbPicture picture = DecodePng(run.Files.at("M.png"));
  ASSERT_EQ(picture.Problem, "");
  struct Mark {
    const char* Name;
    uint8_t Colour[3];
  };
  const Mark marks[] = {
      {"camera", {220, 30, 40}}, {"target", {255, 220, 40}}, {"view edges", {230, 40, 200}}, {"light", {255, 140, 0}}};
  // Looks for the exact colours, so more than ten pixels of each mark must be solid and not
  // blended with what is around them.
  for (const Mark& mark : marks) {
    EXPECT_GT(PixelsOfColour(picture, mark.Colour[0], mark.Colour[1], mark.Colour[2]), 10u) << mark.Name;
  }
  // The camera stands south of the terrain: its mark is in the lower part
  // of the map, below the middle row.
  size_t lowest = 0;
  // The scan goes down row by row, so the last match is in the lowest row, and dividing its index
  // by the width of 400 gives that row. If no pixel matches, the index stays 0 and the check
  // against row 150 fails.
  for (size_t pixel = 0; pixel < picture.Rgb.size(); pixel += 3) {
    if (picture.Rgb[pixel] == 220 && picture.Rgb[pixel + 1] == 30 && picture.Rgb[pixel + 2] == 40) lowest = pixel / 3;
  }
  EXPECT_GT(lowest / 400, 150u);
}

// The first row a column shows ground in, over flat land seen level.
size_t FirstGroundRow(const RgbPicture& picture, size_t column) {
  for (size_t row = 0; row < picture.Height; ++row) {
    const size_t at = (row * picture.Width + column) * 3;
    if (!(picture.Rgb[at] == 0xFF && picture.Rgb[at + 1] == 0 && picture.Rgb[at + 2] == 0xFF)) return row;
  }
  return picture.Height;
}

// Over flat land, looking level: the horizon is the middle row without a
// bank; a positive bank turns the picture clockwise (the horizon falls to
// the right), a negative one anticlockwise.
TEST(PreviewRun, BankTurnsThePicture) {
  struct Case {
    int32_t Bank;
    int Slope;  // sign of (right column's horizon row - left column's)
  };
  const Case cases[] = {{0, 0}, {20, 1}, {-20, -1}};
  for (const Case& test : cases) {
    // Camera and target are both 200 high, so the line of sight is level and the horizon's place
    // depends on the bank alone.
    DemCamera camera{{3870, -1000, 200}, {3870, 3870, 200}, test.Bank, 50};
    DemFields fields;
    fields.CameraPosition = camera.Position;
    fields.CameraTarget = camera.Target;
    fields.CameraBank = camera.Bank;
    fields.Lens = camera.Lens;
    // Each bank needs its own scene, because the bank reaches the preview through the DEM file and
    // the converter. This checks the sign through the whole chain, not just in the drawing.
    const ConvertedScene scene = ConvertDem(BuildDemFile(fields, UniformGrid(0)).Bytes);
    ASSERT_EQ(scene.Failure, "");
    const RunResult run =
        Preview({"--background", "FF00FF", "--size", "200x150", "FLAT.3DS", "F.png"}, {{"FLAT.3DS", {scene.Bytes}}});
    ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
    const RgbPicture picture = DecodePng(run.Files.at("F.png"));
    // Both columns are 20 in from their edge, 159 apart. A horizon tilted by 20 degrees differs by
    // some 58 rows between them. The rows are made signed first, since a negative bank gives a
    // negative difference.
    const auto left = static_cast<long>(FirstGroundRow(picture, 20));
    const auto right = static_cast<long>(FirstGroundRow(picture, 179));
    const long slope = right - left;
    if (test.Slope == 0) {
      // Level: the land ends 8680 units ahead, 200 below the eye, some
      // 7 rows below the middle row.
      EXPECT_LE(std::labs(slope), 1) << "bank 0: " << left << " " << right;
      // Seven rows below the middle row 75 is 82; the two bounds let rows 79 to 85 pass.
      EXPECT_GT(left, 78);
      EXPECT_LT(left, 86);
    } else {
      // Multiplying by the expected sign makes a turn the right way positive for both banks: -58 *
      // -1 is 58, while a turn the wrong way gives -58 and fails.
      EXPECT_GT(slope * test.Slope, 20) << "bank " << test.Bank << ": " << left << " " << right;
    }
  }
}

// An empty Note marks a model drawn with a camera of its own. It then expects nothing on standard
// error and skips the checks of the default camera's framing.
struct ModelCase {
  const char* Path;
  const char* Note;  // the line on standard error after the name
};

TEST(PreviewRun, DrawsTheTestModels) {
  const ModelCase cases[] = {
      {"3DS/CameraRollAnim.3ds", ""},
      {"3DS/CameraRollAnimWithChildObject.3ds", ""},
      {"3DS/TargetCameraAnim.3ds", ""},
      {"3DS/RotatingCube.3DS", "note: the scene has no camera; drawing it from the south-west, above"},
      {"3DS/cube_with_diffuse_texture.3DS", "note: the scene has no camera; drawing it from the south-west, above"},
      {"3DS/cube_with_specular_texture.3DS", "note: the scene has no camera; drawing it from the south-west, above"},
      {"3DS/cubes_with_alpha.3DS", "note: the scene has no camera; drawing it from the south-west, above"},
      {"3DS/fels.3ds", "note: the scene has no camera; drawing it from the south-west, above"},
      {"3DS/test1.3ds", "note: the scene has no camera; drawing it from the south-west, above"},
  };
  for (const ModelCase& model : cases) {
    // Each model is run under the same name, MODEL.3DS, so the expected message does not depend on
    // the model's path.
    const RunResult run =
        Preview({"--size", "160x120", "MODEL.3DS", "P.png"}, {{"MODEL.3DS", {FileBytes(ModelDirectory + model.Path)}}});
    ASSERT_EQ(run.ExitStatus, 0) << model.Path << ": " << run.Errors;
    EXPECT_EQ(run.Errors, *model.Note ? "tervolk-preview: MODEL.3DS: " + std::string(model.Note) + "\n" : "")
        << model.Path;
    const RgbPicture picture = DecodePng(run.Files.at("P.png"));
    ASSERT_EQ(picture.Problem, "") << model.Path;
    const size_t sky = PixelsOfColour(picture, 0x87, 0xCE, 0xEB);
    // At least one of the 19200 pixels must differ from the background.
    EXPECT_LT(sky, 160u * 120u) << model.Path << ": nothing shows";
    // A model's own camera may show little of the scene or cut it at the edges, so only the
    // default camera is held to the rest.
    if (!*model.Note) continue;
    // The default camera frames the whole scene: a good part shows, and it
    // stays clear of the picture's edges.
    EXPECT_LT(sky, 160u * 120u * 9 / 10) << model.Path;
    // Checks the left and right edges only, and by the red byte alone, which is 0x87 in the
    // background colour.
    for (size_t row = 0; row < 120; ++row) {
      for (size_t column : {size_t{0}, size_t{159}}) {
        const size_t at = (row * 160 + column) * 3;
        EXPECT_EQ(picture.Rgb[at], 0x87) << model.Path << " row " << row << " column " << column;
      }
    }
  }
}

// Files is both what the run starts with and, by its size, how many files may be there afterwards.
struct RefusalCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::map<std::string, RunFile> Files;
  std::string Errors;
};

TEST(PreviewRun, RefusesWithAMessageAndLeavesNoPicture) {
  const std::string sample = SampleScene();
  const std::string dem = SampleDemBytes();
  // The expected text also fixes the order of the checks: bad options and a wrong camera name are
  // reported without the sample's note, and a picture that cannot be written comes after it. The
  // file "DIR/x" is there only to make DIR a directory.
  const RefusalCase cases[] = {
      {"MissingScene",
       {"NONE.3DS", "P.png"},
       {},
       "tervolk-preview: NONE.3DS: cannot read: No such file or directory\n"},
      {"EmptyTestModel",
       {"EMPTY.3DS", "P.png"},
       {{"EMPTY.3DS", {FileBytes(ModelDirectory + "invalid/empty.3ds")}}},
       "tervolk-preview: EMPTY.3DS: is empty\n"},
      {"CutOff",
       {"CUT.3DS", "P.png"},
       {{"CUT.3DS", {sample.substr(0, 1000)}}},
       "tervolk-preview: CUT.3DS: the main chunk says 462033 bytes, but the file has 1000: it is cut off\n"},
      {"NotA3dsFile",
       {"VALLEY.DEM", "P.png"},
       {{"VALLEY.DEM", {dem}}},
       "tervolk-preview: VALLEY.DEM: is not a 3DS scene: it does not begin with the main chunk 0x4D4D\n"},
      {"SceneIsADirectory",
       {"DIR", "P.png"},
       {{"DIR/x", {"x"}}},
       "tervolk-preview: DIR: cannot read: Is a directory\n"},
      {"NoSuchCamera",
       {"--camera", "Nope", "VALLEY.3DS", "P.png"},
       {{"VALLEY.3DS", {sample}}},
       "tervolk-preview: VALLEY.3DS: has no camera named \"Nope\" (its cameras: \"Camera01\")\n"},
      {"PictureInAMissingDirectory",
       {"VALLEY.3DS", "nowhere/P.png"},
       {{"VALLEY.3DS", {sample}}},
       SampleNote + "tervolk-preview: nowhere/P.png: cannot write: No such file or directory\n"},
      {"BadSize",
       {"--size", "0x10", "VALLEY.3DS", "P.png"},
       {{"VALLEY.3DS", {sample}}},
       "tervolk-preview: --size: \"0x10\" is not WIDTHxHEIGHT with each side from 1 to 16384\n"},
      {"SizeTooLarge",
       {"--size", "16385x2", "VALLEY.3DS", "P.png"},
       {{"VALLEY.3DS", {sample}}},
       "tervolk-preview: --size: \"16385x2\" is not WIDTHxHEIGHT with each side from 1 to 16384\n"},
      {"BadBackground",
       {"--background", "12345G", "VALLEY.3DS", "P.png"},
       {{"VALLEY.3DS", {sample}}},
       "tervolk-preview: --background: \"12345G\" is not a colour RRGGBB of six hexadecimal digits\n"},
      {"FieldOfViewTooWide",
       {"--fov", "180", "VALLEY.3DS", "P.png"},
       {{"VALLEY.3DS", {sample}}},
       "tervolk-preview: --fov: 180 is not above 0 and below 180 degrees\n"},
      {"FieldOfViewNotANumber",
       {"--fov", "wide", "VALLEY.3DS", "P.png"},
       {{"VALLEY.3DS", {sample}}},
       "tervolk-preview: --fov: takes degrees above 0 and below 180\n"},
      {"UnknownOption",
       {"--bogus", "VALLEY.3DS", "P.png"},
       {{"VALLEY.3DS", {sample}}},
       "tervolk-preview: The following argument was not expected: --bogus\nTry 'tervolk-preview --help' for more "
       "information.\n"},
      {"NoPicture",
       {"VALLEY.3DS"},
       {{"VALLEY.3DS", {sample}}},
       "tervolk-preview: PICTURE is required\nTry 'tervolk-preview --help' for more information.\n"},
  };
  for (const RefusalCase& test : cases) {
    const RunResult run = Preview(test.Arguments, test.Files);
    EXPECT_EQ(run.ExitStatus, 1) << test.Name;
    EXPECT_EQ(run.Errors, test.Errors) << test.Name;
    EXPECT_EQ(run.Output, "") << test.Name;
    // The inputs are still there after a run, so an equal count means that neither a picture nor a
    // temporary file was added.
    EXPECT_EQ(run.Files.size(), test.Files.size()) << test.Name << ": a file was left behind";
  }
}

// A refused run leaves an existing picture as it was.
TEST(PreviewRun, KeepsTheOldPictureOnFailure) {
  // The scene lacks only its last byte, the smallest cut there is: 462032 of 462033. The length in
  // the main chunk must therefore be compared exactly.
  const RunResult run = Preview({"CUT.3DS", "OLD.png"},
                                {{"CUT.3DS", {SampleScene().substr(0, 462032)}}, {"OLD.png", {"the old picture"}}});
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Errors,
            "tervolk-preview: CUT.3DS: the main chunk says 462033 bytes, but the file has 462032: it is cut off\n");
  EXPECT_EQ(run.Files.at("OLD.png"), "the old picture");
  // The scene and the old picture, with no temporary file beside them.
  EXPECT_EQ(run.Files.size(), 2u);
}

TEST(PreviewRun, HelpAndVersion) {
  // Both options succeed without SCENE and PICTURE, whose absence is otherwise an error, as the
  // NoPicture case shows.
  const RunResult version = Preview({"--version"});
  EXPECT_EQ(version.ExitStatus, 0);
  // The version is joined to the text by the compiler, so the macro has to be a string literal.
  EXPECT_EQ(version.Output, "tervolk-preview " TERVOLK_VERSION "\n");
  EXPECT_EQ(version.Errors, "");
  const RunResult help = Preview({"--help"});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_NE(help.Output.find("Usage: tervolk-preview [OPTIONS] SCENE PICTURE"), std::string::npos) << help.Output;
  for (const char* option : {"--size", "--background", "--camera", "--fov", "--honour-ranges", "--map", "--small"}) {
    EXPECT_NE(help.Output.find(option), std::string::npos) << option;
  }
}

}  // namespace

namespace {

// A picture too large for the memory there is: a message, no picture.
TEST(PreviewRun, RefusesAPictureLargerThanTheMemory) {
#ifdef TERVOLK_SANITIZED
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
  // Calls RunBinary itself because the Preview helper has no way to pass a memory limit.
  RunSetup setup;
  // 16384 is the largest side --size accepts, so the option passes its own check and only the
  // memory can stop the run.
  setup.Arguments = {"--size", "16384x16384", "VALLEY.3DS", "BIG.png"};
  setup.Files = {{"VALLEY.3DS", {SampleScene()}}};
  // The limit is 536870912 bytes, while the pixels alone, at three bytes each, would take
  // 805306368.
  setup.DataLimitBytes = 512ul << 20;
  const RunResult run = RunBinary(TERVOLK_PREVIEW_BINARY, setup);
  EXPECT_EQ(run.ExitStatus, 1);
  // The sample's note is absent: the run gives up before it says anything about the scene.
  EXPECT_EQ(run.Errors, "tervolk-preview: not enough memory for a picture of 16384x16384\n");
  EXPECT_EQ(run.Files.count("BIG.png"), 0u);
#endif
}

}  // namespace

namespace {

// A built scene of one triangle and two cameras: which camera is drawn (the
// first by name, as lib3ds lists them, whatever the file's order), its
// field of view and what is said about it. The triangle, 2 wide and 2 high,
// covers about half of (2 / distance * focal) squared pixels: 600 at 60
// degrees and 5 away, 291 at 45 degrees and 10 away, 696 at 30 degrees.
TEST(PreviewRun, ChoosesTheCameraAndItsFieldOfView) {
  // The triangle stands upright in the plane y = 5 and both cameras look straight at it along y.
  // Its nearest and farthest points are equally deep, so near equals far in the expected output, 5
  // or 10, and it must be drawn even with a depth range of zero.
  const ChunkBytes scene = SceneFile({MeshObject("A", {{-1, 5, -1}, {1, 5, -1}, {0, 5, 1}}, {{0, 1, 2}}),
                                      CameraObject("Second", {0, -5, 0}, {0, 5, 0}, 0, -50),
                                      CameraObject("First", {0, 0, 0}, {0, 5, 0}, 0, 2400.0f / 60)});
  const std::string bytes(scene.begin(), scene.end());
  struct Case {
    const char* Name;
    std::vector<std::string> Options;
    std::string Output;
    std::string Errors;
  };
  // The lens stored in a camera is 2400 divided by its field of view: 40 gives 60 degrees, and -50
  // gives the -48 that is refused in favour of 45. With --fov the stored value is not used, so the
  // same camera draws no note.
  const Case cases[] = {
      {"FirstByDefault",
       {},
       "camera \"First\": position (0, 0, 0), target (0, 5, 0), field of view 60 degrees, near 5, far 5; the scene "
       "covers 6% of the picture\n",
       ""},
      {"SecondByName",
       {"--camera", "Second"},
       "camera \"Second\": position (0, -5, 0), target (0, 5, 0), field of view 45 degrees, near 10, far 10; the scene "
       "covers 2.9% of the picture\n",
       "tervolk-preview: TWO.3DS: note: camera \"Second\" has a field of view of -48 degrees, outside 0 to 180; using "
       "45\n"},
      {"FieldOfViewGiven",
       {"--camera", "Second", "--fov", "30"},
       "camera \"Second\": position (0, -5, 0), target (0, 5, 0), field of view 30 degrees, near 10, far 10; the scene "
       "covers 7% of the picture\n",
       ""},
  };
  for (const Case& test : cases) {
    std::vector<std::string> arguments = test.Options;
    // The case's own options come first, then the size, the scene and the picture. At 100x100 one
    // percent of the picture is 100 pixels, so 291 pixels are printed as 2.9%.
    arguments.insert(arguments.end(), {"--size", "100x100", "TWO.3DS", "T.png"});
    const RunResult run = Preview(arguments, {{"TWO.3DS", {bytes}}});
    EXPECT_EQ(run.ExitStatus, 0) << test.Name;
    EXPECT_EQ(run.Output, test.Output) << test.Name;
    EXPECT_EQ(run.Errors, test.Errors) << test.Name;
  }
}

}  // namespace
