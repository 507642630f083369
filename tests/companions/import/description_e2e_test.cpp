// The terrain description tervolk-import writes beside the DEM, read as any
// reader would (nlohmann's JSON, OpenSSL's SHA-256 over the heights this
// test unpacks from the DEM itself), and the warnings on sources that are
// probably a mistake, each with its exact text.
#include <gdal.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/companions/import/dem_reading.h"
#include "tests/companions/import/real_rasters.h"
#include "tests/support/run_binary.h"

namespace {

using Json = nlohmann::json;

class DescriptionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GDALAllRegister(); }
  void SetUp() override { ASSERT_EQ(MakeRealRasters().Failure, ""); }
};

RunResult ImportInto(const std::string& source, const std::string& dem, const std::vector<std::string>& options = {}) {
  RunSetup setup;
  setup.Files = RasterFiles(source);
  setup.Arguments = {source, dem};
  setup.Arguments.insert(setup.Arguments.end(), options.begin(), options.end());
  return RunBinary(TERVOLK_IMPORT_BINARY, setup);
}

// The SHA-256 of the scene's heights: the DEM's even rows and columns,
// row 0 first, each height two bytes, low byte first.
std::string SceneSha256(const ReadDem& dem) {
  std::vector<unsigned char> bytes;
  for (size_t row = 0; row < 258; row += 2) {
    for (size_t column = 0; column < 258; column += 2) {
      const auto word = static_cast<uint16_t>(dem.Heights[row][column]);
      bytes.push_back(static_cast<unsigned char>(word & 0xFFu));
      bytes.push_back(static_cast<unsigned char>(word >> 8u));
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    (void)std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// The points' kinds, row 0 first, from the run-length rows.
std::vector<std::string> Kinds(const Json& points) {
  std::vector<std::string> rows;
  for (const Json& text : points) {
    const std::string runs = text.get<std::string>();
    std::string row;
    for (size_t at = 0; at < runs.size();) {
      const char kind = runs[at++];
      size_t digits = 0;
      const long length = std::stol(runs.substr(at), &digits);
      at += digits;
      row.append(static_cast<size_t>(length), kind);
    }
    rows.push_back(row);
  }
  return rows;
}

std::string Projection(const std::string& name) {
  GDALDatasetH dataset = GDALOpen((MakeRealRasters().Directory + "/" + name).c_str(), GA_ReadOnly);
  if (dataset == nullptr) return "cannot open " + name;
  std::string wkt = GDALGetProjectionRef(dataset);
  GDALClose(dataset);
  return wkt;
}

TEST_F(DescriptionTest, DescribesTheTerrainAndTheSceneItBelongsTo) {
  const RunResult run = ImportInto("jacksboro.tif", "out.dem");
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_EQ(run.Errors.find("warning"), std::string::npos) << run.Errors;
  EXPECT_NE(run.Errors.find("  written: out.dem, 68981 bytes\n  description: out.terrain.json\n"), std::string::npos)
      << run.Errors;
  ASSERT_EQ(run.Files.count("out.terrain.json"), 1u);
  const ReadDem dem = ReadDemBytes(run.Files.at("out.dem"));
  ASSERT_EQ(dem.Failure, "");
  const Json json = Json::parse(run.Files.at("out.terrain.json"));

  EXPECT_EQ(json.at("format"), "tervolk terrain description");
  EXPECT_EQ(json.at("version"), 1);
  EXPECT_EQ(json.at("source"), "jacksboro.tif");
  EXPECT_EQ(json.at("coordinate_system"), Projection("jacksboro.tif"));
  // Point (0, 0) is the centre of the south-west cell of 258 across.
  const double stepX = (JacksboroEast - JacksboroWest) / 258, stepY = (JacksboroNorth - JacksboroSouth) / 258;
  const Json& grid = json.at("grid");
  EXPECT_EQ(grid.at("points"), Json::array({258, 258}));
  EXPECT_NEAR(grid.at("origin")[0].get<double>(), JacksboroWest + stepX / 2, 1e-9);
  EXPECT_NEAR(grid.at("origin")[1].get<double>(), JacksboroSouth + stepY / 2, 1e-9);
  EXPECT_NEAR(grid.at("step")[0].get<double>(), stepX, 1e-12);
  EXPECT_NEAR(grid.at("step")[1].get<double>(), stepY, 1e-12);
  // 3 arc-seconds at 36.6 degrees north, as the report gives it.
  EXPECT_NEAR(grid.at("step_metres")[0].get<double>(), 116.35, 0.01);
  EXPECT_NEAR(grid.at("step_metres")[1].get<double>(), 123.30, 0.01);
  EXPECT_EQ(json.at("metres_per_unit"), 1.0);
  EXPECT_EQ(json.at("height_offset_metres"), 0.0);
  EXPECT_EQ(json.at("vertical_exaggeration"), 1.0);
  EXPECT_EQ(json.at("heights_metres"), Json::array({248.0, 1071.0}));
  // The fingerprint: the header's spacings exactly, and the heights.
  EXPECT_EQ(json.at("scene").at("spacing")[0].get<double>(), static_cast<double>(dem.SpacingX));
  EXPECT_EQ(json.at("scene").at("spacing")[1].get<double>(), static_cast<double>(dem.SpacingY));
  EXPECT_EQ(json.at("scene").at("heights_sha256"), SceneSha256(dem));
  const std::vector<std::string> kinds = Kinds(json.at("points"));
  ASSERT_EQ(kinds.size(), 258u);
  for (const std::string& row : kinds) EXPECT_EQ(row, std::string(258, 'd'));
}

// The grid lies on the same ground however the raster stores its rows and
// columns; a raster without georeference is placed in its pixels, y down.
TEST_F(DescriptionTest, TheGridIsPlacedInTheSourcesCoordinates) {
  struct Placed {
    const char* Source;
    std::vector<std::string> Options;
    std::array<double, 4> OriginAndStep;
  };
  const double stepX = (JacksboroEast - JacksboroWest) / 258, stepY = (JacksboroNorth - JacksboroSouth) / 258;
  const std::array<double, 4> ground = {JacksboroWest + stepX / 2, JacksboroSouth + stepY / 2, stepX, stepY};
  const double pixelsX = 403.0 / 258, pixelsY = 344.0 / 258;
  const std::vector<Placed> cases = {
      {"jacksboro.tif", {}, ground},
      {"southfirst.tif", {}, ground},
      {"eastsouthfirst.tif", {}, ground},
      {"jacksboro.png",
       {"--spacing", "90", "--height-scale", "1"},
       {pixelsX / 2, 344 - pixelsY / 2, pixelsX, -pixelsY}},
  };
  for (const Placed& c : cases) {
    const RunResult run = ImportInto(c.Source, "out.dem", c.Options);
    ASSERT_EQ(run.ExitStatus, 0) << c.Source << ": " << run.Errors;
    const Json grid = Json::parse(run.Files.at("out.terrain.json")).at("grid");
    const std::array<double, 4> placed = {grid.at("origin")[0], grid.at("origin")[1], grid.at("step")[0],
                                          grid.at("step")[1]};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(placed[i], c.OriginAndStep[i], 1e-9 * std::max(1.0, std::fabs(c.OriginAndStep[i])))
          << c.Source << " [" << i << "]";
    }
  }
}

// The country-like outline: NoData around it and a lake inside. The kinds
// follow the source's NoData, the DEM's apron lies under every point
// outside, and the counts are the report's.
TEST_F(DescriptionTest, ThePointsFollowTheSourcesNoData) {
  const RunResult run = ImportInto(
      "outline.tif", "out.dem", {"--height-scale", "2", "--height-offset", "-100", "--vertical-exaggeration", "1.5"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  const ReadDem dem = ReadDemBytes(run.Files.at("out.dem"));
  ASSERT_EQ(dem.Failure, "");
  const Json json = Json::parse(run.Files.at("out.terrain.json"));
  EXPECT_EQ(json.at("height_offset_metres"), -100.0);
  EXPECT_EQ(json.at("vertical_exaggeration"), 1.5);
  EXPECT_EQ(json.at("scene").at("heights_sha256"), SceneSha256(dem));
  const double unit = json.at("metres_per_unit").get<double>();
  const double lowest = json.at("heights_metres")[0].get<double>();
  const double highest = json.at("heights_metres")[1].get<double>();
  EXPECT_GE(lowest, 248 * 2 - 100);
  EXPECT_LE(highest, 1071 * 2 - 100);

  // The source's own NoData at the DEM's points, nearest pixel, north first.
  std::vector<float> nearest(size_t{258} * 258);
  GDALDatasetH dataset = GDALOpen((MakeRealRasters().Directory + "/outline.tif").c_str(), GA_ReadOnly);
  ASSERT_NE(dataset, nullptr);
  ASSERT_EQ(
      GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, 403, 344, nearest.data(), 258, 258, GDT_Float32, 0, 0),
      CE_None);
  GDALClose(dataset);
  const auto missing = [&](int row, int column) {
    return nearest[static_cast<size_t>(257 - row) * 258 + static_cast<size_t>(column)] == -32768.0f;
  };
  const std::vector<std::string> kinds = Kinds(json.at("points"));
  ASSERT_EQ(kinds.size(), 258u);
  long outside = 0, holes = 0, misplaced = 0;
  const int apron = static_cast<int>(std::lround(lowest * 1.5 / unit));
  for (int row = 0; row < 258; ++row) {
    ASSERT_EQ(kinds[static_cast<size_t>(row)].size(), 258u);
    for (int column = 0; column < 258; ++column) {
      const char kind = kinds[static_cast<size_t>(row)][static_cast<size_t>(column)];
      outside += kind == 'o';
      holes += kind == 'h';
      if (kind == 'o') {
        EXPECT_EQ(dem.Heights[static_cast<size_t>(row)][static_cast<size_t>(column)], apron);
      }
      // Away from the outline's edge, where averaging decides, every point
      // is what the nearest pixels say.
      bool allMissing = true, noneMissing = true;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int r = std::clamp(row + dr, 0, 257), c = std::clamp(column + dc, 0, 257);
          allMissing = allMissing && missing(r, c);
          noneMissing = noneMissing && !missing(r, c);
        }
      }
      if ((allMissing && kind == 'd') || (noneMissing && kind != 'd')) ++misplaced;
    }
  }
  EXPECT_EQ(misplaced, 0);
  EXPECT_EQ(std::string(1, kinds[0][0]) + kinds[0][257] + kinds[257][0] + kinds[257][257], "oooo");
  EXPECT_EQ(kinds[129][129], 'd');
  // The lake: raster rows 140 to 164, columns 180 to 214.
  EXPECT_EQ(kinds[257 - 152 * 258 / 344][197 * 258 / 403], 'h');
  EXPECT_NE(run.Errors.find("  NoData points filled: " + std::to_string(holes) + " of 66564\n"), std::string::npos)
      << run.Errors;
  EXPECT_NE(run.Errors.find("  outside the data: " + std::to_string(outside) + " points"), std::string::npos)
      << run.Errors;
}

// The description takes the DEM's name up to its first '.', as the
// converter names the scene, and a second '.' is told.
TEST_F(DescriptionTest, ADemNameWithSeveralDotsIsTold) {
  const RunResult run = ImportInto("jacksboro.tif", "fault.v2.dem");
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  const std::string warning =
      "tervolk-import: fault.v2.dem: warning: its name has more than one '.': the converter names its scene "
      "FAULT.3DS and the description is fault.terrain.json, both from the name up to its first '.'\n";
  EXPECT_EQ(run.Errors.substr(0, warning.size()), warning) << run.Errors;
  EXPECT_EQ(run.Files.count("fault.terrain.json"), 1u);
  EXPECT_NE(run.Errors.find("  description: fault.terrain.json\n"), std::string::npos) << run.Errors;
}

// JSON holds UTF-8 only: a source whose name is not UTF-8 is described
// under the name the messages show, and the import does not fail.
TEST_F(DescriptionTest, ASourceNameThatIsNotUtf8IsDescribedAsTheMessagesShowIt) {
  RunSetup setup;
  setup.Files["fault\xff.tif"].Bytes = RasterBytes("jacksboro.tif");
  setup.Arguments = {"fault\xff.tif", "out.dem"};
  const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_EQ(Json::parse(run.Files.at("out.terrain.json")).at("source"), "fault\\xff.tif");
}

// A DEM written into a device has no file beside it: no description, and a
// warning that says so.
TEST_F(DescriptionTest, ADemIntoADeviceGetsNoDescription) {
  const RunResult run = ImportInto("jacksboro.tif", "/dev/null");
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  const std::string warning =
      "tervolk-import: /dev/null: warning: is a pipe or a device: no terrain description is written beside it\n";
  EXPECT_EQ(run.Errors.substr(0, warning.size()), warning) << run.Errors;
  EXPECT_EQ(run.Errors.find("description:"), std::string::npos) << run.Errors;
  for (const auto& file : run.Files) EXPECT_EQ(RasterFiles("jacksboro.tif").count(file.first), 1u) << file.first;
}

// A description path that is not a plain file, or a folder the import may
// not write in: exit 1, the message, every file as it was, nothing added.
struct RefusedPath {
  const char* Name;
  std::map<std::string, std::string> Links;
  std::map<std::string, mode_t> Directories;
  std::string Dem;
  std::string Errors;
};

TEST_F(DescriptionTest, ADescriptionPathThatIsNotAPlainFileReplacesNothing) {
  const std::vector<RefusedPath> cases = {
      {"Link",
       {{"out.terrain.json", "kept.json"}},
       {},
       "out.dem",
       "tervolk-import: out.terrain.json: cannot write: a symbolic link, which the terrain description beside the "
       "DEM never replaces; nothing is written\n"},
      {"DanglingLink",
       {{"out.terrain.json", "nowhere.json"}},
       {},
       "out.dem",
       "tervolk-import: out.terrain.json: cannot write: a symbolic link, which the terrain description beside the "
       "DEM never replaces; nothing is written\n"},
      {"Directory",
       {},
       {{"out.terrain.json", 0755}},
       "out.dem",
       "tervolk-import: out.terrain.json: cannot write: Is a directory\n"},
      {"TheDemItself",
       {},
       {},
       "out.terrain.json",
       "tervolk-import: out.terrain.json: is where its terrain description out.terrain.json would go: give the DEM "
       "a name that does not end in .terrain.json\n"},
      {"UnwritableFolder",
       {},
       {{"locked", 0555}},
       "locked/out.dem",
       "tervolk-import: locked/out.dem: cannot write: Permission denied\n"},
  };
  for (const RefusedPath& c : cases) {
    RunSetup setup;
    setup.Files = RasterFiles("jacksboro.tif");
    setup.Files["out.dem"].Bytes = "an older DEM";
    setup.Files["kept.json"].Bytes = "{\"kept\": true}\n";
    setup.Files["out.terrain.json"].Bytes = "an older description";
    for (const auto& link : c.Links) setup.Files.erase(link.first);
    for (const auto& folder : c.Directories) setup.Files.erase(folder.first);
    setup.Links = c.Links;
    setup.Directories = c.Directories;
    setup.Unprivileged = true;
    setup.KeepDirectory = true;
    setup.Arguments = {"jacksboro.tif", c.Dem};
    const auto before = setup.Files;
    RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
    if (!c.Directories.empty() && c.Directories.begin()->second == 0555 && !run.RanUnprivileged) {
      // Root writes anywhere: the locked folder proves nothing.
      RunCommand("rm -rf " + run.Directory);
      continue;
    }
    EXPECT_EQ(run.ExitStatus, 1) << c.Name;
    EXPECT_EQ(run.Errors, c.Errors) << c.Name;
    EXPECT_EQ(run.Files.size(), before.size()) << c.Name;
    for (const auto& [name, file] : before) {
      const auto left = run.Files.find(name);
      ASSERT_NE(left, run.Files.end()) << c.Name << ": " << name << " is gone";
      EXPECT_EQ(left->second, file.Bytes) << c.Name << ": " << name << " changed";
    }
    RunCommand("rm -rf " + run.Directory);
  }
}

// Each source that is probably a mistake is told, in its exact words, and
// the import goes on; clean real data is told nothing.
struct WarnedSource {
  const char* Name;
  std::string Source;
  std::vector<std::string> Options;
  std::string Warning;  // "" for none
};

TEST_F(DescriptionTest, SourcesThatAreProbablyAMistakeAreToldAndImported) {
  const std::vector<WarnedSource> cases = {
      {"Picture",
       "picture.tif",
       {},
       "tervolk-import: picture.tif: warning: band 1 holds 8-bit values, as a picture or a hillshade does, not "
       "heights: they are taken as heights of 0 to 255; import the elevation raster itself, or give "
       "--height-scale if they are heights\n"},
      {"PictureGivenItsScale", "picture.tif", {"--height-scale", "4"}, ""},
      {"RawHeightmap",
       "jacksboro.png",
       {"--spacing", "30"},
       "tervolk-import: jacksboro.png: warning: band 1 holds unsigned 16-bit values without a georeference, as a "
       "raw heightmap does: they are taken as metres; give --height-scale with the metres of one value\n"},
      {"HeightmapWithItsScale", "jacksboro.png", {"--spacing", "30", "--height-scale", "0.5"}, ""},
      {"TooHigh",
       "jacksboro.tif",
       {"--height-scale", "10"},
       "tervolk-import: jacksboro.tif: warning: heights reach 2480 m to 10710 m, beyond any on Earth (-11000 m to "
       "9000 m): check the band's unit, --height-scale and --height-offset\n"},
      {"TooDeep",
       "jacksboro.tif",
       {"--height-offset", "-12000"},
       "tervolk-import: jacksboro.tif: warning: heights reach -11752 m to -10929 m, beyond any on Earth (-11000 m "
       "to 9000 m): check the band's unit, --height-scale and --height-offset\n"},
      {"Scrap",
       "scrap.tif",
       {},
       "tervolk-import: scrap.tif: warning: is only 12 x 12 pixels, too few for terrain: the DEM's 258 x 258 "
       "points are interpolated from them; check that this is the raster you meant\n"},
      {"Undeclared32768",
       "sentinel16.tif",
       {},
       "tervolk-import: sentinel16.tif: warning: 600 pixels hold -32768, which marks missing heights in many "
       "files, but the band declares no NoData value: they are taken as NoData; declare the band's NoData value "
       "(gdal_edit.py -a_nodata VALUE FILE) to say so, or another one if they are heights\n"},
      {"Undeclared9999",
       "sentinel9999.tif",
       {},
       "tervolk-import: sentinel9999.tif: warning: 600 pixels hold -9999, which marks missing heights in many "
       "files, but the band declares no NoData value: they are taken as NoData; declare the band's NoData value "
       "(gdal_edit.py -a_nodata VALUE FILE) to say so, or another one if they are heights\n"},
      {"UndeclaredFloat",
       "sentinelfloat.tif",
       {},
       "tervolk-import: sentinelfloat.tif: warning: 600 pixels hold -3.4e+38, which marks missing heights in many "
       "files, but the band declares no NoData value: they are taken as NoData; declare the band's NoData value "
       "(gdal_edit.py -a_nodata VALUE FILE) to say so, or another one if they are heights\n"},
      {"Jacksboro", "jacksboro.tif", {}, ""},
      {"Bathymetry", "topobathy.tif", {}, ""},
      {"Outline", "outline.tif", {}, ""},
      {"SrtmTile", "N36W085.hgt", {}, ""},
  };
  for (const WarnedSource& c : cases) {
    const RunResult run = ImportInto(c.Source, "out.dem", c.Options);
    EXPECT_EQ(run.ExitStatus, 0) << c.Name << ": " << run.Errors;
    EXPECT_EQ(run.Errors.substr(0, c.Warning.size()), c.Warning) << c.Name;
    EXPECT_EQ(run.Errors.find("warning", c.Warning.size()), std::string::npos) << c.Name << ": " << run.Errors;
    EXPECT_EQ(run.Files.count("out.terrain.json"), 1u) << c.Name;
  }
}

// An undeclared sentinel is NoData through the whole import: GDAL's
// averaging leaves it out, so no point dips toward it, and the block shows
// as a filled hole.
TEST_F(DescriptionTest, AnUndeclaredSentinelLeavesNoPitAndIsAHole) {
  for (const std::string source : {"sentinel16.tif", "sentinel9999.tif", "sentinelfloat.tif"}) {
    const RunResult run = ImportInto(source, "out.dem");
    ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
    // Float heights average to fractions of a metre; none to a pit.
    EXPECT_NE(run.Errors.find("  heights: 248"), std::string::npos) << source << run.Errors;
    const ReadDem dem = ReadDemBytes(run.Files.at("out.dem"));
    ASSERT_EQ(dem.Failure, "");
    int16_t lowest = INT16_MAX;
    for (const auto& row : dem.Heights) lowest = std::min(lowest, *std::min_element(row.begin(), row.end()));
    EXPECT_GE(lowest, 248) << source;
    const std::vector<std::string> kinds = Kinds(Json::parse(run.Files.at("out.terrain.json")).at("points"));
    EXPECT_EQ(kinds[257 - 160 * 258 / 344][215 * 258 / 403], 'h') << source;
  }
}

}  // namespace
