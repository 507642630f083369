// tervolk-import --tiles run as a user runs it, on the real Jacksboro DEM
// enlarged past one tile: neighbours hold their shared borders bit for bit in
// the DEM bytes as this test reads them, every tile carries the one camera
// and light in its own coordinates, --tile writes what the full run writes,
// a mosaic of one tile is a plain import, and the names the converter cannot
// take are refused before anything is written.
#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/companions/import/converter_light.h"
#include "tests/companions/import/dem_reading.h"
#include "tests/companions/import/real_rasters.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_binary.h"

namespace {

// Jacksboro enlarged, and its copy with NoData holes, both past a tile; a
// raster made for 2 x 2 tiles with holes on their seams.
const std::string& EnlargedFailure() {
  // The lambda runs once per process, on the first call, and its text is kept: later tests reuse
  // the rasters, or fail with the same message instead of trying the commands again. An empty
  // string means that all the rasters were made.
  static const std::string failure = [] {
    const std::string d = MakeRealRasters().Directory;
    if (!MakeRealRasters().Failure.empty()) return MakeRealRasters().Failure;
    // RunCommand returns an empty string on success, so each later step runs only while made is
    // still empty, and the text of the first failure is the one returned. At 700 x 560 pixels the
    // raster is larger both ways than the 258 x 258 points of a tile.
    std::string made =
        RunCommand("gdal_translate -q -outsize 700 560 -r bilinear " + d + "/jacksboro.tif " + d + "/enlarged.tif");
    if (made.empty()) {
      // Nearest copies whole source pixels, so the edges of the holes stay sharp and no height is
      // blended from the pixels beside them.
      made =
          RunCommand("gdal_translate -q -outsize 700 560 -r nearest " + d + "/holes.tif " + d + "/enlarged_holes.tif");
    }
    // A pixel a point for 2 x 2 tiles, holes ending on the shared borders.
    if (made.empty()) {
      // Two tiles side by side span 2 x 256 + 2 = 514 points, since neighbours overlap by two
      // lines of points. With 514 pixels each way, a pixel falls to each point.
      made = RunCommand("gdal_translate -q -outsize 514 514 -r bilinear " + d + "/jacksboro.tif " + d +
                        "/seam_source.tif");
    }
    if (made.empty()) {
      // Reads seam_source.tif, so it has to follow the step that writes it.
      made = RunCommand("/usr/bin/python3 " + std::string(TERVOLK_SOURCE_DIR) +
                        "/tests/companions/import/make_rasters.py seams " + d + "/seam_source.tif " + d +
                        "/seam_holes.tif");
    }
    return made;
  }();
  return failure;
}

// A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with rasters
// that are missing or half made.
class MosaicTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(EnlargedFailure(), ""); }
};

// Runs the importer with the source as its first argument and the caller's arguments after it. The
// placeholder out/.keep makes the folder out exist before the run; as an input file it also counts
// in the file totals that the tests compare.
RunResult Import(const std::string& source, const std::vector<std::string>& arguments) {
  RunSetup setup;
  setup.Files = RasterFiles(source);
  setup.Files["out/.keep"].Bytes = "";
  setup.Arguments = arguments;
  setup.Arguments.insert(setup.Arguments.begin(), source);
  return RunBinary(TERVOLK_IMPORT_BINARY, setup);
}

// The path has no extension, so callers add .DEM or .terrain.json. The row comes first and both
// count from 1: Tile(2, 3) is out/jb_R2C3. It fits only runs whose NAME is out/jb.
std::string Tile(int row, int column) { return "out/jb_R" + std::to_string(row) + "C" + std::to_string(column); }

// A tile that was not written comes back as a ReadDem with its Failure set, so the caller's check
// of Failure reports it by name instead of an exception ending the test.
ReadDem DemOf(const RunResult& run, int row, int column) {
  const auto file = run.Files.find(Tile(row, column) + ".DEM");
  if (file == run.Files.end()) {
    ReadDem missing;
    missing.Failure = "not written";
    return missing;
  }
  return ReadDemBytes(file->second);
}

// The angle in degrees between two points seen from a third.
double AngleBetween(const std::array<double, 3>& from, const std::array<double, 3>& a, const std::array<double, 3>& b) {
  // The cosine is the dot product over the product of the two lengths, taken with one square root
  // of aa * bb. Rounding can carry the quotient a hair past 1, where acos gives NaN, hence the
  // clamp. Neither point may coincide with from: the quotient would be 0 / 0.
  double dot = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < 3; ++i) {
    dot += (a[i] - from[i]) * (b[i] - from[i]);
    aa += (a[i] - from[i]) * (a[i] - from[i]);
    bb += (b[i] - from[i]) * (b[i] - from[i]);
  }
  return std::acos(std::clamp(dot / std::sqrt(aa * bb), -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

// Every seam of a COLUMNS x ROWS mosaic, in the DEM bytes.
void ExpectSeams(const RunResult& run, int columns, int rows) {
  // All tiles are read and checked before any two are compared, so the second pass can index a
  // neighbour without asking whether it is there. An ASSERT here leaves this function only; the
  // calling test carries on, already marked as failed.
  std::map<std::pair<int, int>, ReadDem> dems;
  // The keys are {row, column}, the reverse of the parameters' order. For a 3x2 mosaic last is {2,
  // 3}, the south-east tile.
  const std::pair<int, int> first{1, 1}, last{rows, columns};
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      ReadDem dem = DemOf(run, row, column);
      ASSERT_EQ(dem.Failure, "") << Tile(row, column);
      // The loops below index up to Heights[257], so a shorter DEM has to stop here.
      ASSERT_EQ(dem.Heights.size(), 258U);
      dems[{row, column}] = std::move(dem);
    }
  }
  // One counter for all seams: a broken seam then gives a single failure with the number of
  // points, not a message for each of its hundreds of points.
  long differing = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const ReadDem& dem = dems[{row, column}];
      // Equal heights close a seam only if they stand at equal places, so the spacings have to
      // match exactly as well.
      EXPECT_EQ(dem.SpacingX, dems[first].SpacingX);
      EXPECT_EQ(dem.SpacingY, dems[first].SpacingY);
      if (column < columns) {
        // A tile's origin lies 256 steps from its neighbour's, but a tile holds 258 points a side.
        // Columns 256 and 257 are therefore the eastern neighbour's columns 0 and 1. Looking east
        // only, and north only below, visits each seam once.
        const ReadDem& east = dems[{row, column + 1}];
        for (int r = 0; r < 258; ++r) {
          // The comparison adds 1 where the heights differ and 0 where they agree. It is exact on
          // purpose: a tolerance would let through a crack that the converter then builds into the
          // scene.
          differing += dem.Heights[r][256] != east.Heights[r][0];
          differing += dem.Heights[r][257] != east.Heights[r][1];
        }
      }
      // Row 1 is the north: the northern neighbour is row - 1.
      if (row > 1) {
        const ReadDem& north = dems[{row - 1, column}];
        for (int c = 0; c < 258; ++c) {
          differing += dem.Heights[256][c] != north.Heights[0][c];
          differing += dem.Heights[257][c] != north.Heights[1][c];
        }
      }
    }
  }
  EXPECT_EQ(differing, 0) << "points that differ across a seam";
  // Not one tile repeated: the heights move on from tile to tile.
  EXPECT_NE(dems[first].Heights[128], dems[last].Heights[128]);
}

TEST_F(MosaicTest, NeighboursShareTheirBordersBitForBit) {
  // The size is COLUMNSxROWS: three tiles west to east, two north to south, which together span
  // 770 x 514 points.
  const RunResult run = Import("enlarged.tif", {"out/jb", "--tiles", "3x2"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  ExpectSeams(run, 3, 2);
  // Six DEMs, six descriptions, the mosaic's: nothing else.
  EXPECT_EQ(run.Files.size(), 2U + 13U) << "the source, its side file and out/.keep besides";
  EXPECT_EQ(run.Files.count("out/jb.mosaic.json"), 1U);
  // R2C3 is the last tile in both directions; had rows and columns been swapped, the file would be
  // called R3C2.
  EXPECT_EQ(run.Files.count("out/jb_R2C3.terrain.json"), 1U);
}

TEST_F(MosaicTest, HolesKeepTheSeamsToo) {
  // A point of a seam that falls in or beside a hole belongs to two tiles and must get the same
  // height in both. The first source has its holes wherever Jacksboro's copy has them, the second
  // has holes that end right on the shared borders.
  for (const char* source : {"enlarged_holes.tif", "seam_holes.tif"}) {
    const RunResult run = Import(source, {"out/jb", "--tiles", "2x2", "--resample", "nearest"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
    ExpectSeams(run, 2, 2);
  }
}

TEST_F(MosaicTest, OneCameraAndOneLightInEveryTile) {
  const RunResult run = Import("enlarged.tif", {"out/jb", "--tiles", "3x2"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  // at() throws when the file is missing and parse() when it is not JSON; gtest reports either as
  // a failure of this test.
  const nlohmann::json mosaic = nlohmann::json::parse(run.Files.at("out/jb.mosaic.json"));
  ASSERT_EQ(mosaic["version"], 1);
  ASSERT_EQ(mosaic["tiles"].size(), 6U);
  const ReadDem first = DemOf(run, 1, 1);
  // Whole units a tile: the converter's sums of 2 x spacing reach the next
  // tile's origin exactly.
  const double width = double{first.SpacingX} * 256, depth = double{first.SpacingY} * 256;
  EXPECT_EQ(width, std::round(width));
  EXPECT_EQ(depth, std::round(depth));
  for (const auto& tile : mosaic["tiles"]) {
    const int row = tile["row"], column = tile["column"];
    const ReadDem dem = DemOf(run, row, column);
    ASSERT_EQ(dem.Failure, "");
    // The south-west tile (row 2, column 1) stands at the mosaic's origin.
    const std::array<double, 2> origin = {width * (column - 1), depth * (2 - row)};
    // Columns grow eastward and rows southward. In this mosaic of two rows, row 1, column 3 stands
    // at (2 x width, depth) and row 2, column 1 at (0, 0).
    EXPECT_EQ(tile["origin"][0].get<double>(), origin[0]);
    EXPECT_EQ(tile["origin"][1].get<double>(), origin[1]);
    // The DEM is named without its folder, so the description does not depend on where the
    // mosaic's folder stands.
    EXPECT_EQ(tile["dem"], "jb_R" + std::to_string(row) + "C" + std::to_string(column) + ".DEM");
    // Adding a tile's origin to the camera in its header has to give the mosaic's camera exactly,
    // for position and target alike. A difference of one unit would make the tiles' pictures miss
    // each other.
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(dem.CameraPosition[i] + origin[i], mosaic["camera"]["position"][i].get<double>());
      EXPECT_EQ(dem.CameraTarget[i] + origin[i], mosaic["camera"]["target"][i].get<double>());
    }
    // Origins shift a tile in x and y only, so the camera's height is the same in the header and
    // in the mosaic.
    EXPECT_EQ(dem.CameraPosition[2], mosaic["camera"]["position"][2]);
    EXPECT_EQ(dem.Lens, 50);
    // Seen from the tile's centre, the light its header angles give stands
    // where the mosaic's one light does, as near as whole degrees allow.
    const std::array<double, 3> centre = {width / 2, depth / 2, mosaic["camera"]["target"][2].get<double>()};
    // A DEM holds its light as two angles, while the mosaic gives a position. The angles are
    // turned into the converter's position, and the mosaic's light is moved into the tile's
    // coordinates by subtracting the origin, so that both can be seen from one point.
    const std::array<double, 3> own = LightOfTheConverter(dem.LightAzimuth, dem.LightElevation);
    const std::array<double, 3> one = {mosaic["light"]["position"][0].get<double>() - origin[0],
                                       mosaic["light"]["position"][1].get<double>() - origin[1],
                                       mosaic["light"]["position"][2].get<double>()};
    // Half a degree of rounding in each of two angles turns a direction by about 0.7 degrees at
    // most, so 1.5 leaves some slack and still catches a light computed for another tile's centre.
    EXPECT_LT(AngleBetween(centre, own, one), 1.5) << row << "," << column;
  }
  // The camera looks at the middle of the whole mosaic.
  EXPECT_EQ(mosaic["camera"]["target"][0].get<double>(), std::round(width * 3 / 2));
}

// The converter's scene of a tile: its vertices, 129 x 129, and its camera.
struct Scene {
  // Stored line by line from the south, 129 to a line: vertex j of line i is at 129 * i + j.
  // Neighbouring vertices lie two spacings apart, so the 128 steps of a line cover the 256
  // spacings of a tile.
  std::vector<std::array<float, 3>> Vertices;
  std::array<float, 3> Camera{};
  std::string Failure;
};

// Runs tervolk on the bytes of a DEM and copies what the tests need out of the 3DS file it writes.
// Failure stays empty on success; otherwise no vertices are filled in.
Scene Convert(const std::string& dem) {
  RunSetup convert;
  convert.Files["TILE.DEM"].Bytes = dem;
  convert.Arguments = {"-ITILE"};
  // lib3ds loads from a path, so the run's directory has to outlive the run. Removing it is then
  // up to this function, which does so once the file is loaded.
  convert.KeepDirectory = true;
  const RunResult converted = RunBinary(TERVOLK_BINARY, convert);
  Scene scene;
  Lib3dsFile* file = lib3ds_file_load((converted.Directory + "/TILE.3DS").c_str());
  std::error_code ignored;
  std::filesystem::remove_all(converted.Directory, ignored);
  const Lib3dsMesh* mesh = file != nullptr ? lib3ds_file_mesh_by_name(file, "Landscape") : nullptr;
  // The order matters: mesh is null whenever file is, so file->cameras is reached only with a file
  // loaded. The count of points is checked because the tests index Vertices without a check of
  // their own.
  if (converted.ExitStatus != 0 || mesh == nullptr || mesh->points != 129U * 129U || file->cameras == nullptr) {
    scene.Failure = "tervolk or lib3ds failed: " + converted.Output;
  } else {
    for (Lib3dsDword v = 0; v < mesh->points; ++v) {
      scene.Vertices.push_back({mesh->pointL[v].pos[0], mesh->pointL[v].pos[1], mesh->pointL[v].pos[2]});
    }
    for (size_t i = 0; i < 3; ++i) scene.Camera[i] = file->cameras->position[i];
  }
  // The mesh and camera belong to file, so this has to come after the copies above.
  if (file != nullptr) lib3ds_file_free(file);
  return scene;
}

TEST_F(MosaicTest, TheConvertersScenesMeetWithoutACrack) {
  const RunResult run = Import("enlarged.tif", {"out/jb", "--tiles", "3x2"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  const nlohmann::json mosaic = nlohmann::json::parse(run.Files.at("out/jb.mosaic.json"));
  std::map<std::pair<int, int>, Scene> scenes;
  // The north-west tile with its eastern and its southern neighbour: the fewest tiles that give
  // one seam in each direction.
  for (const auto& [row, column] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
    Scene scene = Convert(run.Files.at(Tile(row, column) + ".DEM"));
    ASSERT_EQ(scene.Failure, "") << Tile(row, column);
    // The description lists the tiles row by row from the north-west, three to a row: row 2,
    // column 1 is entry 3.
    const auto& tile = mosaic["tiles"][static_cast<size_t>((row - 1) * 3 + column - 1)];
    // In the mosaic's coordinates: the tile's own plus its origin.
    const std::array<double, 2> origin = {tile["origin"][0].get<double>(), tile["origin"][1].get<double>()};
    for (auto& vertex : scene.Vertices) {
      // The sum is made in double and rounded once to float. The same border point is width + 0 in
      // the western tile and 0 + width in the eastern one, so both must round to the same float.
      vertex[0] = static_cast<float>(vertex[0] + origin[0]);
      vertex[1] = static_cast<float>(vertex[1] + origin[1]);
    }
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(scene.Camera[i] + origin[i], mosaic["camera"]["position"][i].get<double>()) << Tile(row, column);
    }
    scenes[{row, column}] = std::move(scene);
  }
  // Here i counts lines from the south and j vertices from the west, so 128 is a tile's north or
  // east edge and 0 its south or west edge.
  const auto at = [&](int row, int column, int i, int j) { return scenes[{row, column}].Vertices[129 * i + j]; };
  long cracks = 0;
  for (int k = 0; k < 129; ++k) {
    cracks += at(1, 1, k, 128) != at(1, 2, k, 0);  // east
    cracks += at(2, 1, 128, k) != at(1, 1, 0, k);  // north of the southern tile
  }
  EXPECT_EQ(cracks, 0) << "border vertices that differ in the mosaic's coordinates";
}

TEST_F(MosaicTest, OneTileAsTheFullRunWritesIt) {
  const RunResult full = Import("enlarged_holes.tif", {"out/jb", "--tiles", "3x2"});
  ASSERT_EQ(full.ExitStatus, 0) << full.Errors;
  // Two opposite corners and a tile between two others, so that tiles with different sets of
  // neighbours are tried.
  for (const auto& [row, column] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{1, 2}}) {
    // --tile takes the row first, --tiles the columns first: 2,3 is a tile of the 3x2 mosaic, in
    // its south-east corner.
    const std::string place = std::to_string(row) + "," + std::to_string(column);
    const RunResult one = Import("enlarged_holes.tif", {"out/jb", "--tiles", "3x2", "--tile", place});
    ASSERT_EQ(one.ExitStatus, 0) << one.Errors;
    // A run for one tile writes the mosaic's description too, and it has to describe the whole
    // mosaic in the same bytes. Runs for different tiles can then share a folder, whichever
    // finishes last.
    for (const std::string& file :
         {Tile(row, column) + ".DEM", Tile(row, column) + ".terrain.json", std::string("out/jb.mosaic.json")}) {
      ASSERT_EQ(one.Files.count(file), 1U) << file;
      EXPECT_TRUE(one.Files.at(file) == full.Files.at(file)) << file << " differs from the full run's";
    }
    // Three new files and no more: a neighbour's DEM left in the folder would show here.
    EXPECT_EQ(one.Files.size(), 2U + 3U) << place;
    EXPECT_NE(one.Errors.find("  written: 1 tile (jb_R" + std::to_string(row) + "C" + std::to_string(column) +
                              ") and out/jb.mosaic.json\n"),
              std::string::npos)
        << one.Errors;
  }
}

// Every regular file under a folder, by its path below it.
std::map<std::string, std::string> FilesUnder(const std::string& folder) {
  // Looks at the folder's own entries and not into folders below it; the keys are bare file names.
  // A folder that cannot be opened gives an empty map, which the caller's count of files then
  // catches.
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = FileBytes(entry.path().string());
  }
  return files;
}

TEST_F(MosaicTest, GnuParallelWritesWhatTheSerialRunWrites) {
  // The guide's local recipe: the tiles imported and then converted by
  // GNU parallel, four at a time, against one import and a loop.
  char pattern[] = "/tmp/tervolk-mosaic-XXXXXX";
  // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable array and
  // not a string literal.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string d = pattern;
  const std::string import = std::string(TERVOLK_IMPORT_BINARY) + " " + MakeRealRasters().Directory + "/enlarged.tif";
  const std::string tervolk = TERVOLK_BINARY;
  const std::string parallel = std::string(GNU_PARALLEL) + " --will-cite -j 4 ";
  // The two lists after ::: are crossed, rows 1 and 2 with columns 1 to 3, which makes six import
  // jobs, one a tile. They all write spread/jb.mosaic.json as well. The && chain and the exit in
  // the loop carry a failure of any step to the end.
  const std::string made = RunCommand(
      "cd " + d + " && mkdir serial spread && " + import + " serial/jb --tiles 3x2 2>/dev/null && (cd serial && " +
      "for dem in *.DEM; do " + tervolk + " -i\"$dem\" >/dev/null || exit 1; done) && " + parallel + import +
      " spread/jb --tiles 3x2 --tile {1},{2} 2>/dev/null ::: 1 2 ::: 1 2 3 && (cd spread && " + parallel + "'" +
      tervolk + " -i{} >/dev/null' ::: *.DEM)");
  // Both folders are read into memory first and the directory is removed before the first check,
  // so a failing check leaves nothing behind in /tmp.
  const std::map<std::string, std::string> serial = FilesUnder(d + "/serial"), spread = FilesUnder(d + "/spread");
  std::error_code ignored;
  std::filesystem::remove_all(d, ignored);
  ASSERT_EQ(made, "");
  // Six DEMs, descriptions and scenes, and the mosaic's description.
  EXPECT_EQ(serial.size(), 19U);
  // The scene's name is in upper case although the DEM's is jb_R2C3.DEM.
  EXPECT_EQ(serial.count("JB_R2C3.3DS"), 1U);
  // With equal counts, finding every serial name in spread below proves that the two folders hold
  // the same names.
  ASSERT_EQ(spread.size(), serial.size());
  for (const auto& [name, bytes] : serial) {
    ASSERT_EQ(spread.count(name), 1U) << name;
    EXPECT_TRUE(spread.at(name) == bytes) << name << " differs";
  }
}

TEST_F(MosaicTest, OneTileIsAPlainImport) {
  for (const char* source : {"jacksboro.tif", "holes.tif"}) {
    // --name is given in both runs, so that the name in the header cannot differ because the
    // output files are called differently.
    const RunResult mosaic = Import(source, {"out/jb", "--tiles", "1x1", "--name", "JB"});
    ASSERT_EQ(mosaic.ExitStatus, 0) << mosaic.Errors;
    const RunResult plain = Import(source, {"out/jb.dem", "--name", "JB"});
    ASSERT_EQ(plain.ExitStatus, 0) << plain.Errors;
    ASSERT_EQ(mosaic.Files.count("out/jb_R1C1.DEM"), 1U);
    EXPECT_TRUE(mosaic.Files.at("out/jb_R1C1.DEM") == plain.Files.at("out/jb.dem")) << source;
    ASSERT_EQ(mosaic.Files.count("out/jb_R1C1.terrain.json"), 1U);
    // The descriptions must agree byte for byte too, though the DEMs beside them are called
    // jb_R1C1.DEM and jb.dem.
    EXPECT_TRUE(mosaic.Files.at("out/jb_R1C1.terrain.json") == plain.Files.at("out/jb.terrain.json")) << source;
  }
}

// JSON holds UTF-8 only: a source whose name is not UTF-8 is described as
// the messages show it.
TEST_F(MosaicTest, ASourceNameThatIsNotUtf8IsDescribedAsTheMessagesShowIt) {
  RunSetup setup;
  // Import() would look for a raster of this name, so the bytes of enlarged.tif are placed under
  // it by hand. The byte 0xff occurs nowhere in valid UTF-8.
  setup.Files["fault\xff.tif"].Bytes = RasterBytes("enlarged.tif");
  setup.Arguments = {"fault\xff.tif", "jb", "--tiles", "2x1"};
  const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  // The expected text holds a backslash, an x and two f's as four plain characters, not the byte
  // itself. The mosaic's description and a tile's are written separately, so both are read.
  EXPECT_EQ(nlohmann::json::parse(run.Files.at("jb.mosaic.json")).at("source"), "fault\\xff.tif");
  EXPECT_EQ(nlohmann::json::parse(run.Files.at("jb_R1C2.terrain.json")).at("source"), "fault\\xff.tif");
}

TEST_F(MosaicTest, NamesTheConverterCannotTakeAreRefused) {
  // The tile's path is 4 + 240 + 12 = 256 characters: out/, the folder and /jb_R2C2.DEM. That is
  // one more than the converter keeps, while 240 is still short enough for the name of one folder.
  const std::string longFolder = "out/" + std::string(240, 'f');
  // Arguments leave out the source, which the loop puts in front. Errors is the whole error
  // output, so an additional warning fails a case as surely as another message does.
  const struct {
    std::vector<std::string> Arguments;
    std::string Errors;
  } cases[] = {
      {{"out/jb.dem", "--tiles", "2x2"},
       "tervolk-import: out/jb.dem: the mosaic's NAME holds a '.': the converter names a scene after the first '.' "
       "of its path, so the tiles' NAME_RrCc.DEM takes none; give NAME without an extension\n"},
      {{"out/j b", "--tiles", "2x2"},
       "tervolk-import: out/j b: the mosaic's NAME holds a blank or a control character: the converter takes a file "
       "name as one word of visible characters\n"},
      {{longFolder + "/jb", "--tiles", "2x2"},
       "tervolk-import: " + longFolder + "/jb: the path of a tile, " + longFolder +
           "/jb_R2C2.DEM, takes 256 characters: the converter keeps 255; choose a shorter NAME or folder\n"},
      {{"out/jb", "--tiles", "3x"}, "tervolk-import: --tiles: takes COLSxROWS (such as 4x3) or auto, not '3x'\n"},
      {{"out/jb", "--tiles", ""}, "tervolk-import: --tiles: is empty: give COLSxROWS (such as 4x3) or auto\n"},
      {{"out/jb", "--tiles", "2x2", "--tile", ""},
       "tervolk-import: --tile: takes ROW,COLUMN counted from 1 (such as 2,3), not ''\n"},
      // A folder as NAME would put out_R1C1.DEM ... beside it.
      {{"out", "--tiles", "2x2"},
       "tervolk-import: out: is a folder, not the mosaic's NAME: give FOLDER/NAME, such as out/NAME\n"},
      {{"./out//", "--tiles", "2x2"},
       "tervolk-import: ./out//: is a folder, not the mosaic's NAME: give FOLDER/NAME, such as ./out/NAME\n"},
      {{"out/jb", "--tiles", "20x20"}, "tervolk-import: --tiles: 20x20 makes 400 tiles, more than --max-tiles 256\n"},
      {{"out/jb", "--tiles", "2x2", "--tile", "3,1"},
       "tervolk-import: --tile: 3,1 lies outside the 2x2 tiles (COLSxROWS) of the mosaic\n"},
      {{"out/jb", "--tile", "1,1"}, "tervolk-import: --tile: needs --tiles\n"},
      {{"out/jb", "--max-tiles", "4"}, "tervolk-import: --max-tiles: needs --tiles\n"},
      // The most tiles the preview and the export read.
      {{"out/jb", "--tiles", "2x2", "--max-tiles", "65537"}, "tervolk-import: --max-tiles: must lie from 1 to 65536\n"},
      {{"out/jb", "--tiles", "2x2", "--max-tiles", "0"}, "tervolk-import: --max-tiles: must lie from 1 to 65536\n"},
      {{"nowhere/jb", "--tiles", "2x2"}, "tervolk-import: nowhere/jb: cannot write: No such file or directory\n"},
      {{"out/jb", "--tiles", "2x2", "--outside", "fill"},
       "tervolk-import: --outside: fill cannot be given with --tiles: a fill made in each tile would differ along "
       "the seams\n"},
  };
  for (const auto& c : cases) {
    RunSetup setup;
    setup.Files = RasterFiles("jacksboro.tif");
    setup.Files["out/.keep"].Bytes = "";
    // The long folder exists in every case, so its own case is refused for the length of the path
    // and not for a missing folder.
    setup.Files[longFolder + "/.keep"].Bytes = "";
    setup.Arguments = c.Arguments;
    setup.Arguments.insert(setup.Arguments.begin(), "jacksboro.tif");
    const RunResult run = RunBinary(TERVOLK_IMPORT_BINARY, setup);
    EXPECT_EQ(run.ExitStatus, 1) << c.Arguments[0];
    EXPECT_EQ(run.Errors, c.Errors);
    EXPECT_EQ(run.Output, "");
    // An equal count rules out new files, and the loop below finds those that were changed or
    // removed.
    EXPECT_EQ(run.Files.size(), setup.Files.size()) << "a file was written for " << c.Arguments[0];
    for (const auto& [name, file] : setup.Files) {
      EXPECT_TRUE(run.Files.count(name) == 1 && run.Files.at(name) == file.Bytes) << name << " changed";
    }
  }
}

}  // namespace
