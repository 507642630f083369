// tervolk-import run as a user runs it, on real elevation data: every format
// of the same Jacksboro DEM gives the same grid, north stays up, the scene
// keeps true proportions, NoData leaves no cliff, bathymetry keeps its
// depths, and every failure says why, exits 1 and leaves no file behind.
#include <gdal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "platform/version.h"
#include "tests/companions/import/dem_reading.h"
#include "tests/companions/import/real_rasters.h"
#include "tests/support/run_binary.h"

namespace {

using Grid = std::vector<std::vector<int16_t>>;

class ImportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GDALAllRegister(); }
  void SetUp() override { ASSERT_EQ(MakeRealRasters().Failure, ""); }
};

// One import in a fresh directory: SOURCE from the real rasters, then the
// options, into out.dem.
struct Imported {
  RunResult Run;
  ReadDem Dem;
};

Imported Import(const std::string& source, const std::vector<std::string>& options = {}) {
  RunSetup setup;
  setup.Files = RasterFiles(source);
  setup.Arguments = options;
  setup.Arguments.insert(setup.Arguments.begin(), {source, "out.dem"});
  Imported imported;
  imported.Run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  const auto file = imported.Run.Files.find("out.dem");
  if (file != imported.Run.Files.end()) imported.Dem = ReadDemBytes(file->second);
  return imported;
}

#define ASSERT_IMPORTED(imported)                                          \
  do {                                                                     \
    ASSERT_EQ((imported).Run.ExitStatus, 0) << (imported).Run.Errors;      \
    ASSERT_EQ((imported).Dem.Failure, "") << "the DEM does not read back"; \
    ASSERT_EQ((imported).Dem.Heights.size(), 258u);                        \
  } while (false)

// The metres of one unit, as the default comment states it.
double MetresPerUnit(const ReadDem& dem) {
  const size_t at = dem.Comment.find("1 unit = ");
  if (at == std::string::npos) return NAN;
  return std::stod(dem.Comment.substr(at + 9));
}

// One of GDAL's own 258 x 258 resamplings, as the raster stores it: row 0
// the northern edge.
std::vector<std::vector<double>> GdalRaster(const std::string& name) {
  std::vector<std::vector<double>> rows(258, std::vector<double>(258));
  GDALDatasetH dataset = GDALOpen((MakeRealRasters().Directory + "/" + name).c_str(), GA_ReadOnly);
  if (dataset == nullptr) return {};
  for (int row = 0; row < 258; ++row) {
    if (GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, row, 258, 1, rows[static_cast<size_t>(row)].data(), 258,
                     1, GDT_Float64, 0, 0) != CE_None) {
      rows.clear();
      break;
    }
  }
  GDALClose(dataset);
  return rows;
}

// GDAL's own 258 x 258 average of the whole of Jacksboro.
std::vector<std::vector<double>> GdalAverage() { return GdalRaster("gdal_average.tif"); }

// Pearson's correlation of the DEM with the reference, its row r against the
// reference's row 257 - r when flipped.
double Correlation(const Grid& dem, const std::vector<std::vector<double>>& reference, bool flipped) {
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (size_t r = 0; r < 258; ++r) {
    for (size_t c = 0; c < 258; ++c) {
      const double x = dem[r][c];
      const double y = reference[flipped ? 257 - r : r][c];
      n += 1;
      sx += x;
      sy += y;
      sxx += x * x;
      syy += y * y;
      sxy += x * y;
    }
  }
  return (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Jacksboro's ground per terrain step, from its edges in degrees.
double JacksboroMetresX() {
  const double latitude = (JacksboroNorth + JacksboroSouth) / 2;
  return (JacksboroEast - JacksboroWest) / 258 * 111320.0 * std::cos(Radians(latitude));
}
double JacksboroMetresY() {
  const double phi = Radians((JacksboroNorth + JacksboroSouth) / 2);
  const double meridian = 111132.954 - 559.822 * std::cos(2 * phi) + 1.175 * std::cos(4 * phi);
  return (JacksboroNorth - JacksboroSouth) / 258 * meridian;
}

int16_t Lowest(const Grid& grid) {
  int16_t lowest = INT16_MAX;
  for (const auto& row : grid) lowest = std::min(lowest, *std::min_element(row.begin(), row.end()));
  return lowest;
}
int16_t Highest(const Grid& grid) {
  int16_t highest = INT16_MIN;
  for (const auto& row : grid) highest = std::max(highest, *std::max_element(row.begin(), row.end()));
  return highest;
}

// The largest height difference of two grids, and where.
std::string LargestDifference(const Grid& a, const Grid& b, int& largest) {
  largest = 0;
  std::string where = "nowhere";
  for (size_t r = 0; r < 258; ++r) {
    for (size_t c = 0; c < 258; ++c) {
      const int difference = std::abs(a[r][c] - b[r][c]);
      if (difference <= largest) continue;
      largest = difference;
      where = "row " + std::to_string(r) + ", column " + std::to_string(c) + ": " + std::to_string(a[r][c]) +
              " against " + std::to_string(b[r][c]);
    }
  }
  return where;
}

// The same Jacksboro in another format, stored the other way round, or with
// its heights in other units: the GeoTIFF's grid within one unit, its
// spacings, and its unit of a metre.
struct SameTerrainCase {
  const char* Name;
  const char* Source;
  std::vector<std::string> Options;
};

void PrintTo(const SameTerrainCase& c, std::ostream* out) { *out << c.Name; }

class SameTerrainTest : public ImportTest, public testing::WithParamInterface<SameTerrainCase> {};

TEST_P(SameTerrainTest, GivesTheGeoTiffsGrid) {
  const Imported reference = Import("jacksboro.tif");
  ASSERT_IMPORTED(reference);
  const Imported imported = Import(GetParam().Source, GetParam().Options);
  ASSERT_IMPORTED(imported);
  int largest = 0;
  const std::string where = LargestDifference(imported.Dem.Heights, reference.Dem.Heights, largest);
  EXPECT_LE(largest, 1) << "largest difference at " << where;
  EXPECT_NEAR(imported.Dem.SpacingX, reference.Dem.SpacingX, 1e-3 * reference.Dem.SpacingX);
  EXPECT_NEAR(imported.Dem.SpacingY, reference.Dem.SpacingY, 1e-3 * reference.Dem.SpacingY);
  EXPECT_EQ(MetresPerUnit(imported.Dem), 1.0) << imported.Dem.Comment;
}

// The PNG carries no place: the ground size of its pixels, from the edges.
std::vector<std::string> PngSpacing() {
  return {"--spacing", std::to_string(JacksboroMetresX() * 258 / JacksboroColumns),
          std::to_string(JacksboroMetresY() * 258 / JacksboroRows)};
}

INSTANTIATE_TEST_SUITE_P(
    Import, SameTerrainTest,
    testing::Values(SameTerrainCase{"AsciiGrid", "jacksboro.asc", {}},
                    SameTerrainCase{"PngWithSpacing", "jacksboro.png", PngSpacing()},
                    SameTerrainCase{"SrtmTileCropped",
                                    "N36W085.hgt",
                                    {"--bounds", "-84.41375", "36.44625", "-84.07791666666667", "36.73291666666667"}},
                    SameTerrainCase{"SouthFirst", "southfirst.tif", {}},
                    SameTerrainCase{"EastAndSouthFirst", "eastsouthfirst.tif", {}},
                    SameTerrainCase{"HeightsInFeet", "feet.tif", {}},
                    SameTerrainCase{"HeightsScaled", "tenths.tif", {}}),
    [](const testing::TestParamInfo<SameTerrainCase>& info) { return std::string(info.param.Name); });

TEST_F(ImportTest, AWindowIsResampledAsGdalResamplesIt) {
  // 201 x 172 pixels enlarged to 258 x 258: bilinear, with the pixels around
  // the window feeding its edges, as gdal_translate -srcwin does it.
  const Imported window = Import("jacksboro.tif", {"--window", "40", "30", "201", "172"});
  ASSERT_IMPORTED(window);
  const auto reference = GdalRaster("gdal_window.tif");
  ASSERT_EQ(reference.size(), 258u);
  // The window's unit is finer than the whole raster's: its points are
  // closer.
  const double unit = MetresPerUnit(window.Dem);
  EXPECT_EQ(unit, 0.5);
  int largest = 0;
  std::string where = "nowhere";
  for (size_t r = 0; r < 258; ++r) {
    for (size_t c = 0; c < 258; ++c) {
      const int difference =
          static_cast<int>(std::lround(std::fabs(window.Dem.Heights[r][c] - reference[257 - r][c] / unit)));
      if (difference <= largest) continue;
      largest = difference;
      where = "row " + std::to_string(r) + ", column " + std::to_string(c) + ": " +
              std::to_string(window.Dem.Heights[r][c]) + " against " + std::to_string(reference[257 - r][c]);
    }
  }
  EXPECT_LE(largest, 1) << "largest difference at " << where;
  // 201 pixels of 3 arc-seconds at the window's central latitude.
  const double latitude = JacksboroNorth - (30 + 172 / 2.0) / 1200;
  const double metresX = 201.0 / 258 / 1200 * 111320.0 * std::cos(Radians(latitude));
  EXPECT_NEAR(window.Dem.SpacingX * MetresPerUnit(window.Dem), metresX, 1e-3 * metresX);
  EXPECT_NE(window.Run.Errors.find("  region: window, pixels 40 30 201 172, bilinear to 258 x 258\n"),
            std::string::npos)
      << window.Run.Errors;
}

TEST_F(ImportTest, NorthStaysUp) {
  const Imported imported = Import("jacksboro.tif");
  ASSERT_IMPORTED(imported);
  const auto average = GdalAverage();
  ASSERT_EQ(average.size(), 258u);
  // The raster's first row is the north; the DEM's first row is the south.
  EXPECT_GT(Correlation(imported.Dem.Heights, average, true), 0.995);
  EXPECT_LT(Correlation(imported.Dem.Heights, average, false), 0.5);
}

TEST_F(ImportTest, TheSceneKeepsTrueProportions) {
  const Imported imported = Import("jacksboro.tif");
  ASSERT_IMPORTED(imported);
  const double unit = MetresPerUnit(imported.Dem);
  ASSERT_TRUE(std::isfinite(unit)) << imported.Dem.Comment;
  // Units per metre across the ground ...
  const double acrossX = imported.Dem.SpacingX / JacksboroMetresX();
  const double acrossY = imported.Dem.SpacingY / JacksboroMetresY();
  // ... and up the heights, from the least-squares slope against GDAL's own
  // average of the metres.
  const auto average = GdalAverage();
  ASSERT_EQ(average.size(), 258u);
  double product = 0, squares = 0;
  for (size_t r = 0; r < 258; ++r) {
    for (size_t c = 0; c < 258; ++c) {
      product += imported.Dem.Heights[r][c] * average[257 - r][c];
      squares += average[257 - r][c] * average[257 - r][c];
    }
  }
  const double upward = product / squares;
  EXPECT_NEAR(acrossX, 1.0 / unit, 1e-4 / unit);
  EXPECT_NEAR(acrossY, 1.0 / unit, 1e-4 / unit);
  EXPECT_NEAR(upward, 1.0 / unit, 2e-3 / unit);
}

TEST_F(ImportTest, TheBathymetryKeepsItsDepthsOnTheGroundOfAMercatorRaster) {
  const Imported imported = Import("topobathy.tif");
  ASSERT_IMPORTED(imported);
  const double unit = MetresPerUnit(imported.Dem);
  // 4 degrees of longitude and 120 cells of the Mercator grid's latitudes,
  // measured on the ground at the middle latitude rather than on the map.
  const double north = 49.98418 + 0.0107, south = 48.01637 - 0.0111;
  const double middle = Radians((north + south) / 2);
  const double metresX = 4.0 / 258 * 111320.0 * std::cos(middle);
  EXPECT_NEAR(imported.Dem.SpacingX / metresX, 1.0 / unit, 2e-3 / unit);
  // Depths down to -1437 m and heights up to 2205 m, resampled.
  EXPECT_LT(Lowest(imported.Dem.Heights) * unit, -1000.0);
  EXPECT_GE(Lowest(imported.Dem.Heights) * unit, -1437.0 - unit);
  EXPECT_GT(Highest(imported.Dem.Heights) * unit, 1500.0);
  EXPECT_LE(Highest(imported.Dem.Heights) * unit, 2205.0 + unit);
}

// The same holes, marked by the band's NoData value or by a mask band.
class MissingHeightsTest : public ImportTest, public testing::WithParamInterface<const char*> {};

TEST_P(MissingHeightsTest, AreFilledFromTheirNeighbours) {
  const Imported imported = Import(GetParam());
  ASSERT_IMPORTED(imported);
  // The valid heights of the source, read here.
  GDALDatasetH dataset = GDALOpen((MakeRealRasters().Directory + "/holes.tif").c_str(), GA_ReadOnly);
  ASSERT_NE(dataset, nullptr);
  std::vector<int16_t> source(size_t{JacksboroColumns} * JacksboroRows);
  ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, JacksboroColumns, JacksboroRows, source.data(),
                         JacksboroColumns, JacksboroRows, GDT_Int16, 0, 0),
            CE_None);
  GDALClose(dataset);
  int16_t lowest = INT16_MAX, highest = INT16_MIN;
  long missing = 0;
  for (int16_t height : source) {
    if (height == -32768) {
      ++missing;
      continue;
    }
    lowest = std::min(lowest, height);
    highest = std::max(highest, height);
  }
  ASSERT_GT(missing, 6000);
  EXPECT_GE(Lowest(imported.Dem.Heights), lowest);
  EXPECT_LE(Highest(imported.Dem.Heights), highest);
  EXPECT_NE(imported.Run.Errors.find("  NoData points filled: "), std::string::npos) << imported.Run.Errors;
  EXPECT_EQ(imported.Run.Errors.find("  NoData points filled: 0 "), std::string::npos) << imported.Run.Errors;
}

INSTANTIATE_TEST_SUITE_P(Import, MissingHeightsTest, testing::Values("holes.tif", "masked.tif"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "holes.tif" ? "NoDataValue" : "MaskBand";
                         });

// The points of the report line "  outside the data: N points, a flat apron
// at H m", or -1 when there is none.
long OutsidePoints(const std::string& report, double& apronMetres) {
  const std::string label = "\n  outside the data: ";
  const size_t at = report.find(label);
  if (at == std::string::npos) return -1;
  const size_t height = report.find("a flat apron at ", at);
  if (height == std::string::npos) return -1;
  apronMetres = std::stod(report.substr(height + 16));
  return std::stol(report.substr(at + label.size()));
}

TEST_F(ImportTest, OutsideTheDataBecomesAFlatApronAtTheLowestHeight) {
  const Imported imported = Import("outline.tif");
  ASSERT_IMPORTED(imported);
  double apron = NAN;
  const long outside = OutsidePoints(imported.Run.Errors, apron);
  ASSERT_GT(outside, 15000) << imported.Run.Errors;
  const double unit = MetresPerUnit(imported.Dem);
  const int16_t lowest = Lowest(imported.Dem.Heights);
  EXPECT_NEAR(apron, lowest * unit, unit) << imported.Run.Errors;
  // The whole edge lies outside the outline, and nothing of the apron rises:
  // at least its points stand at the lowest height, none below.
  long atLowest = 0;
  for (size_t r = 0; r < 258; ++r) {
    for (size_t c = 0; c < 258; ++c) {
      if (r == 0 || c == 0 || r == 257 || c == 257) {
        ASSERT_EQ(imported.Dem.Heights[r][c], lowest) << r << ", " << c;
      }
      atLowest += imported.Dem.Heights[r][c] == lowest;
    }
  }
  EXPECT_GE(atLowest, outside);
  // The hole inside is filled, and counted apart from the outside.
  EXPECT_EQ(imported.Run.Errors.find("  NoData points filled: 0 "), std::string::npos) << imported.Run.Errors;
}

TEST_F(ImportTest, OutsideFillFillsTheOutsideFromTheDataAsBefore) {
  const Imported filled = Import("outline.tif", {"--outside", "fill"});
  ASSERT_IMPORTED(filled);
  double apron = NAN;
  EXPECT_EQ(OutsidePoints(filled.Run.Errors, apron), -1) << filled.Run.Errors;
  const Imported apronRun = Import("outline.tif");
  ASSERT_IMPORTED(apronRun);
  const long outside = OutsidePoints(apronRun.Run.Errors, apron);
  // Every NoData point is filled now, the outside's too.
  const auto count = [](const std::string& report) {
    const std::string label = "  NoData points filled: ";
    return std::stol(report.substr(report.find(label) + label.size()));
  };
  EXPECT_EQ(count(filled.Run.Errors), count(apronRun.Run.Errors) + outside);
  // The fill makes land of the outside: its corners do not all lie at the
  // lowest height.
  const int16_t lowest = Lowest(filled.Dem.Heights);
  EXPECT_FALSE(filled.Dem.Heights[0][0] == lowest && filled.Dem.Heights[0][257] == lowest &&
               filled.Dem.Heights[257][0] == lowest && filled.Dem.Heights[257][257] == lowest);
  const Imported refused = Import("outline.tif", {"--outside", "cliff"});
  EXPECT_EQ(refused.Run.ExitStatus, 1);
  EXPECT_EQ(refused.Run.Files.count("out.dem"), 0u);
}

TEST_F(ImportTest, HeightsBeyondSixteenBitsTakeALargerUnit) {
  // Jacksboro's 248 to 1071 m (as averaged) times 100: 107100 m needs 5 m a
  // unit to stay below 32768.
  const Imported scaled = Import("jacksboro.tif", {"--height-scale", "100"});
  ASSERT_IMPORTED(scaled);
  EXPECT_EQ(MetresPerUnit(scaled.Dem), 5.0) << scaled.Dem.Comment;
  EXPECT_NE(scaled.Run.Errors.find("  heights clamped: 0\n"), std::string::npos) << scaled.Run.Errors;
  const Imported plain = Import("jacksboro.tif");
  ASSERT_IMPORTED(plain);
  EXPECT_EQ(Highest(scaled.Dem.Heights), std::lround(Highest(plain.Dem.Heights) * 100 / 5.0));
  // A unit forced too fine clamps instead, and says how often.
  const Imported forced = Import("jacksboro.tif", {"--height-scale", "100", "--metres-per-unit", "1"});
  ASSERT_IMPORTED(forced);
  EXPECT_EQ(Highest(forced.Dem.Heights), 32767);
  EXPECT_EQ(forced.Run.Errors.find("  heights clamped: 0\n"), std::string::npos) << forced.Run.Errors;
}

// A band whose unit GDAL names but the import does not know: its heights
// are taken as metres, as a band in metres is, with a warning that says so.
TEST_F(ImportTest, AnUnknownVerticalUnitIsTakenAsMetresWithAWarning) {
  const std::string grid =
      "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
      "10 20 30 40\n20 30 40 50\n30 40 50 60\n40 50 60 70\n";
  const auto band = [](const std::string& unit) {
    return "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\">\n"
           "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
           "    <UnitType>" +
           unit +
           "</UnitType>\n"
           "    <SimpleSource><SourceFilename relativeToVRT=\"1\">grid.asc</SourceFilename>"
           "<SourceBand>1</SourceBand></SimpleSource>\n"
           "  </VRTRasterBand>\n"
           "</VRTDataset>\n";
  };
  RunSetup setup;
  setup.Files = {{"grid.asc", {grid}}, {"furlong.vrt", {band("furlong")}}, {"metre.vrt", {band("m")}}};
  setup.Arguments = {"--spacing", "30", "--name", "GRID", "furlong.vrt", "furlong.dem"};
  const RunResult unknown = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  setup.Arguments = {"--spacing", "30", "--name", "GRID", "metre.vrt", "metre.dem"};
  const RunResult metres = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  ASSERT_EQ(unknown.ExitStatus, 0) << unknown.Errors;
  ASSERT_EQ(metres.ExitStatus, 0) << metres.Errors;
  const std::string warning =
      "tervolk-import: furlong.vrt: warning: vertical unit 'furlong' is not known: taken as metres\n";
  // A 4 x 4 grid is too small for terrain, which is told too, after the unit.
  const std::string small =
      "tervolk-import: furlong.vrt: warning: is only 4 x 4 pixels, too few for terrain: the DEM's 258 x 258 points "
      "are interpolated from them; check that this is the raster you meant\n";
  EXPECT_EQ(unknown.Errors.substr(0, warning.size() + small.size()), warning + small) << unknown.Errors;
  EXPECT_EQ(unknown.Errors.substr(warning.size() + small.size(), 32), "tervolk-import: furlong.vrt: VRT")
      << unknown.Errors;
  EXPECT_EQ(metres.Errors.find("unit 'm'"), std::string::npos) << metres.Errors;
  EXPECT_EQ(metres.Errors.find("warning"), metres.Errors.find("warning: is only 4 x 4")) << metres.Errors;
  EXPECT_EQ(unknown.Files.at("furlong.dem"), metres.Files.at("metre.dem"));
}

TEST_F(ImportTest, ReportsWhatItDid) {
  const Imported imported = Import("jacksboro.tif");
  ASSERT_IMPORTED(imported);
  EXPECT_EQ(imported.Run.Errors,
            "tervolk-import: jacksboro.tif: GTiff, 403 x 344 pixels, band 1 of 1 (Int16)\n"
            "  coordinate system: WGS 84\n"
            "  region: whole raster, pixels 0 0 403 344, average to 258 x 258\n"
            "  ground: 30017.36 m east-west x 31811.39 m north-south, 116.35 m x 123.3 m a point\n"
            "  unit: 1 unit = 1 m; spacings 116.3 x 123.3 units\n"
            "  heights: 248 m to 1071 m, 248 to 1071 units\n"
            "  NoData points filled: 0 of 66564\n"
            "  heights clamped: 0\n"
            "  camera: bearing 180, elevation 30, 60476 units from the centre, lens 50\n"
            "  light: bearing 315.5, elevation 45.5 from the centre (header azimuth 27, elevation 44)\n"
            "  written: out.dem, " +
                std::to_string(imported.Run.Files.at("out.dem").size()) + " bytes\n" +
                "  description: out.terrain.json\n");
  EXPECT_EQ(imported.Run.Output, "");
  EXPECT_EQ(imported.Dem.Name, "jacksboro");
  EXPECT_EQ(imported.Dem.Comment, "GTiff, 1 unit = 1 m");
  EXPECT_EQ(imported.Dem.Columns, 258);
  EXPECT_EQ(imported.Dem.Rows, 258);
  EXPECT_EQ(imported.Dem.Lens, 50);
  EXPECT_EQ(imported.Dem.Bank, 0);
}

// GDAL's progress shows for a large source, and only where a person watches:
// on a terminal, not in a log or a pipe; a small source shows none.
TEST_F(ImportTest, ShowsGdalsProgressOnATerminalForALargeSourceOnly) {
  // 8000 x 7000 16-bit values: 112 MB of band, a few MB of file.
  const std::string large = MakeRealRasters().Directory + "/large.tif";
  if (access(large.c_str(), R_OK) != 0) {
    ASSERT_EQ(RunCommand("gdal_translate -q -outsize 8000 7000 -r nearest -co COMPRESS=DEFLATE -co TILED=YES " +
                         MakeRealRasters().Directory + "/jacksboro.tif " + large),
              "");
  }
  const std::string progress = "0...10...20...30...40...50...60...70...80...90...100 - done.\r\n";
  const std::string heading = "tervolk-import: " + large + ": GTiff, 8000 x 7000 pixels, band 1 of 1 (Int16)";

  RunSetup watched;
  watched.Arguments = {large, "out.dem"};
  watched.Terminal = true;
  watched.ErrorsOnTerminal = true;
  const RunResult shown = RunBinary(TERVOLK_IMPORT_BINARY, watched);
  ASSERT_EQ(shown.ExitStatus, 0) << shown.Output;
  EXPECT_EQ(shown.Output.substr(0, progress.size() + heading.size()), progress + heading) << shown.Output;
  EXPECT_EQ(shown.Output.find("...", progress.size()), std::string::npos) << shown.Output;
  EXPECT_EQ(shown.Files.count("out.dem"), 1u);

  RunSetup logged = watched;
  logged.Terminal = false;
  logged.ErrorsOnTerminal = false;
  const RunResult quiet = RunBinary(TERVOLK_IMPORT_BINARY, logged);
  ASSERT_EQ(quiet.ExitStatus, 0) << quiet.Errors;
  EXPECT_EQ(quiet.Errors.substr(0, heading.size() + 1), heading + "\n") << quiet.Errors;
  EXPECT_EQ(quiet.Errors.find("..."), std::string::npos) << quiet.Errors;
  EXPECT_EQ(quiet.Files.at("out.dem"), shown.Files.at("out.dem"));

  RunSetup small = watched;
  small.Files = RasterFiles("jacksboro.tif");
  small.Arguments = {"jacksboro.tif", "out.dem"};
  const RunResult none = RunBinary(TERVOLK_IMPORT_BINARY, small);
  ASSERT_EQ(none.ExitStatus, 0) << none.Output;
  EXPECT_EQ(none.Output.substr(0, 31), "tervolk-import: jacksboro.tif: ") << none.Output;
  EXPECT_EQ(none.Output.find("..."), std::string::npos) << none.Output;
}

// The ranges' own ends are allowed: a camera 89 degrees up or down, a light
// at the horizon or straight above, the shortest and the longest lens.
TEST_F(ImportTest, TakesTheEndsOfEveryRange) {
  const std::vector<std::vector<std::string>> ends = {{"--camera-elevation", "89"},
                                                      {"--camera-elevation", "-89"},
                                                      {"--light-elevation", "0"},
                                                      {"--light-elevation", "90"},
                                                      {"--lens", "1"},
                                                      {"--lens", "10000"}};
  for (const std::vector<std::string>& options : ends) {
    const Imported imported = Import("jacksboro.tif", options);
    EXPECT_EQ(imported.Run.ExitStatus, 0) << options[0] << " " << options[1] << ": " << imported.Run.Errors;
  }
  const Imported past = Import("jacksboro.tif", {"--camera-elevation", "89.5"});
  EXPECT_EQ(past.Run.ExitStatus, 1);
  EXPECT_EQ(past.Run.Files.count("out.dem"), 0u);
}

TEST_F(ImportTest, HelpAndVersionExitZero) {
  RunSetup help;
  help.Arguments = {"--help"};
  const RunResult helped = RunBinary(TERVOLK_IMPORT_BINARY, help);
  EXPECT_EQ(helped.ExitStatus, 0);
  EXPECT_EQ(helped.Output.rfind("Turn an elevation raster that GDAL reads into a DEM file for tervolk.\n"
                                "Usage: tervolk-import [OPTIONS] SOURCE DEM\n",
                                0),
            0u)
      << helped.Output;
  for (const char* option :
       {"--band", "--window", "--bounds", "--resample", "--height-scale", "--height-offset", "--spacing",
        "--metres-per-unit", "--vertical-exaggeration", "--name", "--comment", "--camera-azimuth", "--camera-elevation",
        "--lens", "--light-azimuth", "--light-elevation", "--trust-source", "--version"}) {
    EXPECT_NE(helped.Output.find(option), std::string::npos) << option;
  }
  RunSetup version;
  version.Arguments = {"--version"};
  const RunResult versioned = RunBinary(TERVOLK_IMPORT_BINARY, version);
  EXPECT_EQ(versioned.ExitStatus, 0);
  EXPECT_EQ(versioned.Output, "tervolk-import " TERVOLK_VERSION "\n");
}

// Every failure: the message, exit 1, and the DEM already at the target
// left byte for byte as it was, with nothing else written.
struct FailureCase {
  const char* Name;
  std::string Source;  // a real raster, or "" for none
  std::vector<std::string> Arguments;
  std::string Errors;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.Name; }

class ImportFailureTest : public ImportTest, public ::testing::WithParamInterface<FailureCase> {};

const std::string OldDem = "an older DEM, which must survive";

TEST_P(ImportFailureTest, SaysWhyAndLeavesTheOldFile) {
  const FailureCase& failure = GetParam();
  RunSetup setup;
  if (!failure.Source.empty()) setup.Files = RasterFiles(failure.Source);
  setup.Files["old.dem"].Bytes = OldDem;
  setup.Files["notes.txt"].Bytes = "not a raster\n";
  setup.Arguments = failure.Arguments;
  const auto before = setup.Files;
  const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Errors, failure.Errors);
  EXPECT_EQ(run.Output, "");
  EXPECT_EQ(run.Files.size(), before.size()) << "files were left behind";
  for (const auto& [name, file] : before) {
    const auto left = run.Files.find(name);
    ASSERT_NE(left, run.Files.end()) << name << " is gone";
    EXPECT_EQ(left->second, file.Bytes) << name << " changed";
  }
}

std::string Fails(const std::string& message) { return "tervolk-import: " + message + "\n"; }

INSTANTIATE_TEST_SUITE_P(
    Import, ImportFailureTest,
    ::testing::Values(
        FailureCase{"MissingSource", "", {"none.tif", "old.dem"}, Fails("none.tif: No such file or directory")},
        FailureCase{"NotARaster",
                    "",
                    {"notes.txt", "old.dem"},
                    Fails("notes.txt: not a raster of the formats the import reads (--trust-source "
                          "lets every format of GDAL in)")},
        FailureCase{"SourceIsAFolder", "", {".", "old.dem"}, Fails(".: Is a directory")},
        FailureCase{"MissingOutputFolder",
                    "jacksboro.tif",
                    {"jacksboro.tif", "nowhere/old.dem"},
                    Fails("nowhere/old.dem: cannot write: No such file or directory")},
        FailureCase{"NoSuchBand",
                    "jacksboro.tif",
                    {"jacksboro.tif", "old.dem", "--band", "2"},
                    Fails("jacksboro.tif: has 1 band; there is no band 2")},
        FailureCase{
            "BandZero", "jacksboro.tif", {"jacksboro.tif", "old.dem", "--band", "0"}, Fails("--band: counts from 1")},
        FailureCase{"EmptyWindow",
                    "jacksboro.tif",
                    {"jacksboro.tif", "old.dem", "--window", "10", "10", "0", "5"},
                    Fails("--window: 10 10 0 5 is empty")},
        FailureCase{"WindowOutside",
                    "jacksboro.tif",
                    {"jacksboro.tif", "old.dem", "--window", "400", "0", "10", "10"},
                    Fails("jacksboro.tif: the window 400 0 10 10 leaves the raster's 403 x 344 pixels")},
        FailureCase{"BoundsOutside",
                    "jacksboro.tif",
                    {"jacksboro.tif", "old.dem", "--bounds", "10", "10", "11", "11"},
                    Fails("jacksboro.tif: the bounds 10 10 11 11 lie outside the raster")},
        FailureCase{"BoundsBackwards",
                    "jacksboro.tif",
                    {"jacksboro.tif", "old.dem", "--bounds", "-84.1", "36.5", "-84.3", "36.7"},
                    Fails("--bounds: -84.1 36.5 -84.3 36.7 are empty: give WEST SOUTH EAST NORTH")},
        FailureCase{"NoGeoreference",
                    "jacksboro.png",
                    {"jacksboro.png", "old.dem"},
                    Fails("jacksboro.png: has no georeference: give the ground size of a pixel with --spacing "
                          "METRES")},
        FailureCase{"Rotated",
                    "rotated.tif",
                    {"rotated.tif", "old.dem"},
                    Fails("rotated.tif: is rotated or sheared; warp it north up first (gdalwarp)")},
        FailureCase{"NothingValid",
                    "empty.tif",
                    {"empty.tif", "old.dem"},
                    Fails("empty.tif: has no valid height in the region")},
        FailureCase{"ControlByteInName",
                    "jacksboro.tif",
                    {"jacksboro.tif", "old.dem", "--name", "a\tb"},
                    Fails("--name: takes printable ASCII only (codes 32 to 126)")},
        FailureCase{"LongComment",
                    "jacksboro.tif",
                    {"jacksboro.tif", "old.dem", "--comment", std::string(72, 'c')},
                    Fails("--comment: takes at most 71 characters")},
        FailureCase{"LensZero",
                    "jacksboro.tif",
                    {"jacksboro.tif", "old.dem", "--lens", "0"},
                    Fails("--lens: must lie from 1 to 10000 mm")},
        FailureCase{"UnitTooFine",
                    "jacksboro.tif",
                    {"jacksboro.tif", "old.dem", "--metres-per-unit", "0.1"},
                    Fails("--metres-per-unit: 0.1 makes the spacings 1163.46 x 1233.00 units; the DEM holds at "
                          "most 200")},
        FailureCase{"SpacingPastTheCoarsestUnit",
                    "jacksboro.png",
                    {"jacksboro.png", "old.dem", "--spacing", "100000000"},
                    Fails("jacksboro.png: warning: band 1 holds unsigned 16-bit values without a georeference, "
                          "as a raw heightmap does: they are taken as metres; give --height-scale with the metres "
                          "of one value") +
                        Fails("--spacing: 100000000 puts the points 156201550.39 m x 133333333.33 m apart: more "
                              "than 200 units even at 100000 m a unit")},
        FailureCase{"UnknownResampling",
                    "jacksboro.tif",
                    {"jacksboro.tif", "old.dem", "--resample", "best"},
                    Fails("--resample: takes nearest, bilinear, cubic, cubicspline, lanczos, average, rms, mode or "
                          "gauss, not 'best'")},
        FailureCase{"UnknownOption",
                    "",
                    {"--frobnicate", "a", "b"},
                    Fails("The following argument was not expected: --frobnicate") +
                        "Try 'tervolk-import --help' for more information.\n"},
        FailureCase{"NotANumber", "", {"a", "b", "--lens", "long"}, Fails("--lens: must lie from 1 to 10000 mm")},
        FailureCase{"NoArguments",
                    "",
                    {},
                    Fails("SOURCE is required") + "Try 'tervolk-import --help' for more information.\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.Name); });

}  // namespace
