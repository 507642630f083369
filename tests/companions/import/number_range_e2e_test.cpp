// tervolk-import on numbers that make no terrain: a pixel size or a spacing
// that would store 0, a unit that shrinks the spacings to nothing, heights
// made infinite or past every unit. Each is refused with a message that
// names the option or the source and the range, in numbers of a few digits;
// then a sweep of every numeric option through the extremes of a double,
// where each run either writes a DEM the converter can build or is refused
// naming what it refused.
#include <gdal.h>
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/companions/import/dem_reading.h"
#include "tests/companions/import/real_rasters.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"

namespace {

// A file that cannot be opened gives an empty string, which GeoTiff's callers take as a sign that
// the raster was not made.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Jacksboro with another geotransform, or a small grid of 5 m with one
// infinite height; the bytes of a GeoTIFF GDAL writes here.
std::string GeoTiff(bool jacksboro, const std::array<double, 6>& transform, bool infinite) {
  const std::string directory = MakeFreshDirectory("number");
  const std::string path = directory + "/made.tif";
  GDALDatasetH made = nullptr;
  if (jacksboro) {
    GDALDatasetH source = GDALOpen((MakeRealRasters().Directory + "/jacksboro.tif").c_str(), GA_ReadOnly);
    if (source != nullptr) {
      // The copy keeps Jacksboro's heights and coordinate system; only the geotransform is
      // replaced further down. FALSE lets GDAL make the copy even if the format cannot hold every
      // detail of the source.
      made = GDALCreateCopy(GDALGetDriverByName("GTiff"), path.c_str(), source, FALSE, nullptr, nullptr, nullptr);
      GDALClose(source);
    }
  } else {
    // The band is Float32 because an integer band cannot hold an infinite height. No coordinate
    // system is set, and the cases that reach the scene's size with this grid give --spacing for
    // its pixels.
    made = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 10, 10, 1, GDT_Float32, nullptr);
    std::vector<float> heights(100, 5.0f);
    // Index 33 is row 3, column 3 counted from 0: a pixel inside the grid, not on its edge.
    if (infinite) heights[33] = INFINITY;
    if (made != nullptr) {
      if (GDALRasterIO(GDALGetRasterBand(made, 1), GF_Write, 0, 0, 10, 10, heights.data(), 10, 10, GDT_Float32, 0, 0) !=
          CE_None) {
        // The dataset is closed here because the common path below closes only a dataset that is
        // not null.
        GDALClose(made);
        made = nullptr;
      }
    }
  }
  std::string bytes;
  if (made != nullptr) {
    // The C function takes a pointer to non-const numbers but only reads them, hence the cast.
    GDALSetGeoTransform(made, const_cast<double*>(transform.data()));
    // Closing writes what GDAL still holds in memory, so the file is complete only after this line
    // and must not be read before it.
    GDALClose(made);
    bytes = FileBytes(path);
  }
  RemoveFreshDirectory(directory);
  return bytes;
}

// Ten digits in a row: a number not in short form.
bool HasLongNumber(const std::string& text) {
  // Counts digits that follow one another; any other character, the decimal point included, starts
  // the count again. 1.175e-38 has a longest run of 3 and 100000 one of 6, while
  // 0.30000000000000004 has 17 after its point and is found.
  int digits = 0;
  for (char c : text) {
    digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits >= 10) return true;
  }
  return false;
}

class NumberRangeTest : public testing::Test {
 protected:
  // GeoTiff asks GDAL for its GTiff driver by name, which finds nothing until the drivers are
  // registered. Once for the suite is enough.
  static void SetUpTestSuite() { GDALAllRegister(); }
  void SetUp() override { ASSERT_EQ(MakeRealRasters().Failure, ""); }
};

// Frames one line of the importer's error output, whether warning or refusal. Cases that expect a
// warning first join two of them, in the order in which they are printed.
std::string Fails(const std::string& message) { return "tervolk-import: " + message + "\n"; }

TEST_F(NumberRangeTest, NumbersThatMakeNoTerrainAreRefused) {
  // The six numbers are west edge, pixel width, 0, north edge, 0 and pixel height, which is
  // negative because rows run southward. Pixels of 1e-300 degrees are valid doubles, but the
  // spacing they give is far below what a float holds.
  const std::string tiny = GeoTiff(true, {-84.4, 1e-300, 0, 36.7, 0, -1e-300}, false);
  const std::string infinite = GeoTiff(false, {0, 1, 0, 0, 0, -1}, true);
  const std::string flat = GeoTiff(false, {0, 1, 0, 0, 0, -1}, false);
  // Checked before the table is used: an empty raster would also be refused, but with a message
  // about a file that cannot be read.
  ASSERT_FALSE(flat.empty());
  ASSERT_FALSE(tiny.empty());
  ASSERT_FALSE(infinite.empty());
  // Several messages can be checked by hand. Jacksboro's points lie 1.562 x 1.333 pixels apart, so
  // --spacing 1e-308 gives 1.562e-308 m and 1e300 gives 1.562e+300 m. In its own pixels that is
  // 116.3 m x 123.3 m, and 116.3 / 1e300 is the 1.163e-298 units told for --metres-per-unit.
  const struct {
    // Added to each failure message, as many cases share their source and output names and could
    // not be told apart by those.
    const char* Name;
    // The complete command line, source included, since the cases use different rasters.
    std::vector<std::string> Arguments;
    // Compared with the whole error output, so the text, the rounding of its numbers and the order
    // of its lines are all held fixed.
    std::string Errors;
  } cases[] = {
      {"PixelsOfNoSize",
       {"tiny.tif", "old.dem"},
       Fails("tiny.tif: its pixels put the points 1.394e-295 m x 1.48e-295 m apart: less than 1.175e-38 units "
             "even at 0.05 m a unit")},
      {"SpacingOfNoSize",
       {"jacksboro.tif", "old.dem", "--spacing", "1e-308"},
       Fails("--spacing: 1e-308 puts the points 1.562e-308 m x 1.333e-308 m apart: less than 1.175e-38 units even at "
             "0.05 m a unit")},
      {"UnitThatShrinksTheSpacings",
       {"jacksboro.tif", "old.dem", "--metres-per-unit", "1e300"},
       Fails("--metres-per-unit: 1e+300 makes the spacings 1.163e-298 x 1.233e-298 units; the DEM holds 1.175e-38 to "
             "200")},
      {"UnitThatSwellsTheSpacings",
       {"jacksboro.tif", "old.dem", "--metres-per-unit", "1e-300"},
       Fails("--metres-per-unit: 1e-300 makes the spacings 1.163e+302 x 1.233e+302 units; the DEM holds at most 200")},
      {"SpacingPastEveryUnit",
       {"jacksboro.tif", "old.dem", "--spacing", "1e300"},
       Fails(
           "--spacing: 1e+300 puts the points 1.562e+300 m x 1.333e+300 m apart: more than 200 units even at 100000 m "
           "a unit")},
      {"OffsetPastEveryUnit",
       {"jacksboro.tif", "old.dem", "--height-offset", "1e308"},
       // Told as heights no ground has first, then refused.
       Fails("jacksboro.tif: warning: heights reach 1e+308 m to 1e+308 m, beyond any on Earth (-11000 m to 9000 m): "
             "check the band's unit, --height-scale and --height-offset") +
           Fails("jacksboro.tif: its heights reach 1e+308 m with --height-offset 1e+308: more than 32767 units even "
                 "at 100000 m a unit")},
      {"ExaggerationToInfinity",
       {"jacksboro.tif", "old.dem", "--vertical-exaggeration", "1e308"},
       Fails("jacksboro.tif: its heights become infinite with --vertical-exaggeration 1e+308")},
      {"ScaleToInfinity",
       {"jacksboro.tif", "old.dem", "--height-scale", "1e308", "--height-offset", "2"},
       Fails("jacksboro.tif: its heights become infinite with --height-scale 1e+308 and --height-offset 2")},
      // A region whose scene spans a unit or so: the header's whole units
      // would put the camera on its target.
      {"RegionTooSmallForTheCamera",
       {"jacksboro.tif", "old.dem", "--bounds", "-84.3", "36.6", "-84.29999999", "36.60000001"},
       Fails("jacksboro.tif: the region of 1.2e-05 x 1.2e-05 pixels (0.0008937 m x 0.00111 m) is too small for a "
             "scene at 0.02 m a unit: its camera would stand on its target; the smallest region the source allows "
             "there is 0.0001489 x 0.0001489 pixels (0.01109 m x 0.01377 m)")},
      {"RegionAtTheCornerInsideTheRaster",
       {"jacksboro.tif", "old.dem", "--bounds", "-84.41375", "36.44625", "-84.41374999", "36.44625001"},
       Fails("jacksboro.tif: the region of 1.2e-05 x 1.2e-05 pixels (0.0008955 m x 0.00111 m) is too small for a "
             "scene at 0.02 m a unit: its camera would stand on its target; the smallest region the source allows "
             "there is 0.0001486 x 0.0001486 pixels (0.01109 m x 0.01375 m)")},
      {"FlatRegionTooSmallForTheCamera",
       {"flat.tif", "old.dem", "--spacing", "1e-5", "--lens", "1"},
       Fails("flat.tif: warning: is only 10 x 10 pixels, too few for terrain: the DEM's 258 x 258 points are "
             "interpolated from them; check that this is the raster you meant") +
           Fails("flat.tif: the region of 10 x 10 pixels (0.0001 m x 0.0001 m) is too small for a scene at 0.0002 m "
                 "a unit: its camera would stand on its target; the smallest region the source allows there is "
                 "50.14 x 50.14 pixels (0.0005014 m x 0.0005014 m)")},
      {"MosaicRegionTooSmallForTileOrigins",
       {"jacksboro.tif", "tile", "--tiles", "2x2", "--bounds", "-84.3", "36.6", "-84.29999999", "36.60000001"},
       Fails("jacksboro.tif: puts the mosaic's points 1.739e-06 m x 2.159e-06 m apart: less than 1/256 unit at 0.02 "
             "m a unit, finer than whole-unit tile origins allow; the smallest region the source allows there is "
             "0.0005392 x 0.0005392 pixels (0.04016 m x 0.04987 m)")},
      {"MosaicRegionTooSmallForTheCamera",
       {"flat.tif", "tile", "--tiles", "1x1", "--spacing", "2.1e-5", "--lens", "1", "--camera-elevation", "89"},
       Fails("flat.tif: warning: is only 10 x 10 pixels, too few for terrain: the DEM's 258 x 258 points are "
             "interpolated from them; check that this is the raster you meant") +
           Fails("flat.tif: the mosaic's region of 10 x 10 pixels (0.00021 m x 0.00021 m) is too small for a scene "
                 "at 0.0002 m a unit: its camera would stand on its target; the smallest region the source allows "
                 "there is 190.6 x 190.6 pixels (0.004001 m x 0.004001 m)")},
      // Text that is no number of the option's type is told in the same
      // words as a number out of the range.
      {"LensPastAWholeNumber",
       {"jacksboro.tif", "old.dem", "--lens", "1e-300"},
       Fails("--lens: must lie from 1 to 10000 mm")},
      {"LensPastAnInt",
       {"jacksboro.tif", "old.dem", "--lens", "99999999999"},
       Fails("--lens: must lie from 1 to 10000 mm")},
      {"BandAFraction", {"jacksboro.tif", "old.dem", "--band", "0.5"}, Fails("--band: counts from 1")},
      {"MaxTilesNotANumber",
       {"jacksboro.tif", "old.dem", "--tiles", "2x2", "--max-tiles", "many"},
       Fails("--max-tiles: must lie from 1 to 65536")},
      {"ScaleNotANumber",
       {"jacksboro.tif", "old.dem", "--height-scale", "x"},
       Fails("--height-scale: must be finite and not 0")},
      {"OffsetNotANumber",
       {"jacksboro.tif", "old.dem", "--height-offset", "1m"},
       Fails("--height-offset: must be finite")},
      {"SpacingNotANumber",
       {"jacksboro.tif", "old.dem", "--spacing", "30", "y"},
       Fails("--spacing: must be above 0 metres")},
      {"UnitNotANumber",
       {"jacksboro.tif", "old.dem", "--metres-per-unit", "one"},
       Fails("--metres-per-unit: must be above 0")},
      {"ExaggerationNotANumber",
       {"jacksboro.tif", "old.dem", "--vertical-exaggeration", "x2"},
       Fails("--vertical-exaggeration: must be above 0")},
      {"AzimuthNotANumber",
       {"jacksboro.tif", "old.dem", "--camera-azimuth", "north"},
       Fails("--camera-azimuth: must be finite")},
      {"ElevationNotANumber",
       {"jacksboro.tif", "old.dem", "--camera-elevation", "high"},
       Fails("--camera-elevation: must lie from -89 to 89 degrees")},
      {"LightAzimuthNotANumber",
       {"jacksboro.tif", "old.dem", "--light-azimuth", "west"},
       Fails("--light-azimuth: must be finite")},
      {"LightElevationNotANumber",
       {"jacksboro.tif", "old.dem", "--light-elevation", "low"},
       Fails("--light-elevation: must lie from 0 to 90 degrees")},
      {"WindowNotANumber",
       {"jacksboro.tif", "old.dem", "--window", "0", "0", "all", "9"},
       Fails("--window: takes XOFF YOFF XSIZE YSIZE in whole pixels")},
      {"BoundsNotANumber",
       {"jacksboro.tif", "old.dem", "--bounds", "-84.4", "36.5", "-84.3", "north"},
       Fails("--bounds: takes WEST SOUTH EAST NORTH as numbers")},
      {"InfiniteHeight",
       {"infinite.tif", "old.dem", "--spacing", "30"},
       Fails("infinite.tif: warning: is only 10 x 10 pixels, too few for terrain: the DEM's 258 x 258 points are "
             "interpolated from them; check that this is the raster you meant") +
           Fails("infinite.tif: holds infinite heights")},
  };
  for (const auto& c : cases) {
    // Each case gets the same files, whether it reads them or not, so one check of what is left
    // serves them all.
    RunSetup setup;
    setup.Files = RasterFiles("jacksboro.tif");
    setup.Files["tiny.tif"].Bytes = tiny;
    setup.Files["infinite.tif"].Bytes = infinite;
    setup.Files["flat.tif"].Bytes = flat;
    // Most cases name this file as their output. A run that opened its output before it had
    // checked its numbers would empty or replace it, and the comparison below would show that.
    setup.Files["old.dem"].Bytes = "an older DEM, which must survive";
    setup.Arguments = c.Arguments;
    // Taken before the run as the state to compare with afterwards: the same number of files, each
    // with the same bytes.
    const auto before = setup.Files;
    const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
    EXPECT_EQ(run.ExitStatus, 1) << c.Name;
    EXPECT_EQ(run.Errors, c.Errors) << c.Name;
    EXPECT_EQ(run.Files.size(), before.size()) << c.Name << ": files were added";
    for (const auto& [name, file] : before) {
      EXPECT_TRUE(run.Files.count(name) == 1 && run.Files.at(name) == file.Bytes)
          << c.Name << ": " << name << " changed";
    }
  }
}

// The smallest region a refusal names, at the same place, makes a scene
// whose camera stands off its target, under the same lens and elevation.
TEST_F(NumberRangeTest, TheSmallestRegionToldMakesAScene) {
  // The size of a pixel in degrees, needed to turn the refusal's answer, which is in pixels, back
  // into bounds.
  const double pixelX = (JacksboroEast - JacksboroWest) / JacksboroColumns;
  const double pixelY = (JacksboroNorth - JacksboroSouth) / JacksboroRows;
  // How small a region may be depends on the camera, so the promise is tried with the default
  // camera, with the shortest lens, with that lens and a level view, and with a view from almost
  // straight above.
  for (const std::vector<std::string>& camera : std::vector<std::vector<std::string>>{
           {}, {"--lens", "1"}, {"--lens", "1", "--camera-elevation", "0"}, {"--camera-elevation", "89"}}) {
    RunSetup setup;
    setup.Files = RasterFiles("jacksboro.tif");
    // The region is 1e-8 degrees each way, about 1.2e-05 of a pixel, and has to be refused under
    // each of the four cameras.
    setup.Arguments = {"jacksboro.tif", "out.dem", "--bounds", "-84.3", "36.6", "-84.29999999", "36.60000001"};
    setup.Arguments.insert(setup.Arguments.end(), camera.begin(), camera.end());
    const RunResult refused = RunBinary(TERVOLK_IMPORT_BINARY, setup);
    ASSERT_EQ(refused.ExitStatus, 1) << refused.Errors;
    const std::string told = "the smallest region the source allows there is ";
    const size_t at = refused.Errors.find(told);
    ASSERT_NE(at, std::string::npos) << refused.Errors;
    // The stream starts right behind the phrase. From "0.0001489 x 0.0001489 pixels" it takes a
    // number, the x and a number, and leaves the rest. If the message were worded otherwise, by
    // would not hold the x and the next check would stop the test.
    std::istringstream sizes(refused.Errors.substr(at + told.size()));
    double columns = 0, rows = 0;
    std::string by;
    sizes >> columns >> by >> rows;
    ASSERT_EQ(by, "x");
    ASSERT_GT(columns, 0.0);
    ASSERT_GT(rows, 0.0);
    // The bounds need all 17 digits that a double can require. A width of 0.0001489 pixels is
    // about 1.2e-07 degrees, so the eastern edge is near -84.29999988; six digits would print it
    // as -84.3, the western edge, and leave a region of no width.
    char east[64], north[64];
    (void)std::snprintf(east, sizeof east, "%.17g", -84.3 + columns * pixelX);
    (void)std::snprintf(north, sizeof north, "%.17g", 36.6 + rows * pixelY);
    setup.Arguments = {"jacksboro.tif", "out.dem", "--bounds", "-84.3", "36.6", east, north};
    // The same camera options again: the size that was told holds for the camera of the refused
    // run and not for another.
    setup.Arguments.insert(setup.Arguments.end(), camera.begin(), camera.end());
    const RunResult written = RunBinary(TERVOLK_IMPORT_BINARY, setup);
    ASSERT_EQ(written.ExitStatus, 0) << written.Errors;
    const ReadDem dem = ReadDemBytes(written.Files.at("out.dem"));
    ASSERT_EQ(dem.Failure, "");
    // The header keeps position and target in whole units, so in too small a scene both round to
    // the same point and the camera has no direction. One differing coordinate is enough here.
    EXPECT_NE(dem.CameraPosition, dem.CameraTarget) << refused.Errors;
  }
}

TEST_F(NumberRangeTest, ABearingOfManyTurnsIsTheSameBearing) {
  RunSetup setup;
  setup.Files = RasterFiles("jacksboro.tif");
  // 1e308 degrees is 296 degrees and some turns; in radians it would
  // overflow.
  const double bearing = std::fmod(1e308, 360.0);
  // fmod is exact for doubles, so the result can be compared with == and the literal 296 in the
  // second run stands for the very same bearing.
  ASSERT_EQ(bearing, 296.0);
  setup.Arguments = {"jacksboro.tif", "far.dem", "--camera-azimuth", "1e308", "--light-azimuth", "1e308"};
  const RunResult far = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  // The setup is used again, so the two runs share their source and differ in the bearings and the
  // name of the output only.
  setup.Arguments = {"jacksboro.tif", "near.dem", "--camera-azimuth", "296", "--light-azimuth", "296"};
  const RunResult near = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  ASSERT_EQ(far.ExitStatus, 0) << far.Errors;
  ASSERT_EQ(near.ExitStatus, 0) << near.Errors;
  // The whole files are compared, so the camera and the light in the header are both covered.
  EXPECT_TRUE(far.Files.at("far.dem") == near.Files.at("near.dem")) << "another DEM";
  // The report to the user also shows the bearing brought into one turn, not the 1e308 that was
  // typed.
  EXPECT_NE(far.Errors.find("  camera: bearing 296, "), std::string::npos) << far.Errors;
}

// Every numeric option through the extremes of a double. A DEM written has
// spacings the header holds and the converter keeps, a camera apart from
// its target, and no clamped height unless the unit was forced; a refusal
// names the option (or the source), in numbers of a few digits, and leaves
// no file.
TEST_F(NumberRangeTest, EveryOptionThroughTheExtremesWritesATerrainOrSaysWhy) {
  // Thirteen options with twelve values each make 156 runs, each with one option away from its
  // default.
  const std::vector<std::string> options = {
      "--height-scale",   "--height-offset",    "--spacing", "--metres-per-unit", "--vertical-exaggeration",
      "--camera-azimuth", "--camera-elevation", "--lens",    "--light-azimuth",   "--light-elevation",
      "--window",         "--bounds",           "--band"};
  // Zero with both signs, doubles so small that they have lost precision (1e-308 and 4.9e-324, the
  // smallest there is), values near both ends of the range, 1e400, which no double holds, and two
  // that are not finite. 0.5 is an ordinary number that many of the options accept.
  const std::vector<std::string> values = {"0",      "-0",    "1e-308", "4.9e-324", "-1e308", "1e308",
                                           "1e-300", "1e300", "1e400",  "nan",      "-inf",   "0.5"};
  int written = 0, refused = 0;
  for (const std::string& option : options) {
    for (const std::string& value : values) {
      RunSetup setup;
      setup.Files = RasterFiles("jacksboro.tif");
      setup.Arguments = {"jacksboro.tif", "out.dem", option, value};
      // A window and bounds take four numbers, so the value is given three more times; without
      // that these runs would test a missing argument and not the value.
      const int repeat = option == "--window" || option == "--bounds" ? 3 : 0;
      for (int i = 0; i < repeat; ++i) setup.Arguments.push_back(value);
      std::string what = option;
      what.append(" ").append(value);
      const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
      // A crash or a hang ends the whole sweep, and the message tells which option and value
      // brought it about.
      ASSERT_EQ(run.Signal, 0) << what << ": died";
      ASSERT_FALSE(run.TimedOut) << what;
      if (run.ExitStatus != 0) {
        // A refusal is an exit status of 1 with a message. Counting both outcomes lets the end of
        // the test show that neither branch stood idle.
        ++refused;
        EXPECT_EQ(run.ExitStatus, 1) << what;
        // The option by its name: "--spacing", or "the window".
        EXPECT_TRUE(run.Errors.find(option.substr(2)) != std::string::npos ||
                    run.Errors.find("jacksboro.tif") != std::string::npos)
            << what << ": the message names neither the option nor the source: " << run.Errors;
        // Nothing was at out.dem before the run, so a file found there now is one that the refused
        // run left behind.
        EXPECT_EQ(run.Files.count("out.dem"), 0u) << what;
        EXPECT_FALSE(HasLongNumber(run.Errors)) << what << ": " << run.Errors;
        continue;
      }
      ++written;
      const ReadDem dem = ReadDemBytes(run.Files.at("out.dem"));
      ASSERT_EQ(dem.Failure, "") << what;
      for (float spacing : {dem.SpacingX, dem.SpacingY}) {
        // The limits are those that the messages tell: FLT_MIN is the 1.175e-38 at the bottom and
        // 200 units is the top. Below FLT_MIN a float is no longer held with full precision, so
        // being above 0 is not enough.
        EXPECT_TRUE(std::isfinite(spacing) && spacing >= FLT_MIN && spacing <= 200.0f) << what << ": " << spacing;
      }
      EXPECT_NE(dem.CameraPosition, dem.CameraTarget) << what;
      // When the importer picks the unit itself, it must pick one in which every height fits, and
      // none is clamped. A unit forced by the user can be too small for the heights, so clamping
      // is allowed for that option alone.
      if (option != "--metres-per-unit") {
        EXPECT_NE(run.Errors.find("  heights clamped: 0\n"), std::string::npos) << what << ": " << run.Errors;
      }
    }
  }
  // Both outcomes occur: the sweep reached past the checks of the options.
  EXPECT_GT(written, 10);
  // Without a floor for each count, an importer that refused everything, or accepted everything,
  // could pass the loop above.
  EXPECT_GT(refused, 10);
}

}  // namespace
