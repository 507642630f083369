// tervolk-export on a real mosaic (Jacksboro enlarged, 2 x 2 tiles imported
// and converted by the built programs), read back by Assimp: one mesh whose
// seams share their vertices, with no open edge along a seam; a mosaic of
// one tile exported byte for byte as its plain scene is; and the mosaics it
// refuses, with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <map>
#include <regex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/companions/export/admesh_report.h"
#include "tests/companions/export/surface_model.h"
#include "tests/companions/scene_read/converted_mosaic.h"
#include "tests/support/run_binary.h"
#include "tests/support/unusable_descriptions.h"

namespace {

RunResult Export(const std::map<std::string, RunFile>& files, const std::vector<std::string>& arguments) {
  RunSetup setup;
  setup.Files = files;
  setup.Arguments = arguments;
  return RunBinary(TERVOLK_EXPORT_BINARY, setup);
}

class ExportMosaicTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TwoByTwoMosaic().Failure, ""); }
};

TEST_F(ExportMosaicTest, WeldsTheTilesIntoOneMeshWithoutASeam) {
  const RunResult run = Export(FolderFiles(TwoByTwoMosaic().Folder), {"jb.mosaic.json", "M.glb"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_EQ(run.Errors, "");
  const std::string& glb = run.Files.at("M.glb");
  EXPECT_EQ(run.Output, "M.glb: glTF binary, 1 mesh, 66049 vertices, 131072 triangles, 1 camera, 1 light, " +
                            std::to_string(glb.size()) +
                            " bytes\nM.glb: mosaic of 4 tiles welded at their seams, outside the data cut away; 1 "
                            "unit = 0.5 m, from the description\n");
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFileFromMemory(glb.data(), glb.size(), aiProcess_ValidateDataStructure, "glb");
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  ASSERT_EQ(scene->mNumMeshes, 1U);
  ASSERT_EQ(scene->mNumCameras, 1U);
  const aiMesh* mesh = scene->mMeshes[0];
  // Every vertex stands on a point of its own: none is repeated.
  std::set<std::array<float, 3>> positions;
  std::set<float> xs, ys;
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    const aiVector3D& p = mesh->mVertices[v];
    positions.insert({p.x, p.y, p.z});
    xs.insert(p.x);
    ys.insert(p.y);
  }
  EXPECT_EQ(positions.size(), mesh->mNumVertices);
  // Two tiles of 128 vertex steps a side: the seam is the 129th x and y.
  ASSERT_EQ(xs.size(), 257U);
  ASSERT_EQ(ys.size(), 257U);
  const float seamX = *std::next(xs.begin(), 128), seamY = *std::next(ys.begin(), 128);
  std::map<std::pair<unsigned, unsigned>, int> edges;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    ASSERT_EQ(mesh->mFaces[f].mNumIndices, 3U);
    for (unsigned k = 0; k < 3; ++k) {
      const unsigned a = mesh->mFaces[f].mIndices[k], b = mesh->mFaces[f].mIndices[(k + 1) % 3];
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
  }
  size_t seamEdges = 0, openSeamEdges = 0;
  for (const auto& [edge, faces] : edges) {
    const aiVector3D& a = mesh->mVertices[edge.first];
    const aiVector3D& b = mesh->mVertices[edge.second];
    const bool onSeam = (a.x == seamX && b.x == seamX) || (a.y == seamY && b.y == seamY);
    if (!onSeam) continue;
    ++seamEdges;
    // Interior seam edges join the faces of both tiles; only the seam's
    // ends at the mosaic's rim could be open.
    const bool atRim = a.x == *xs.begin() || a.x == *xs.rbegin() || a.y == *ys.begin() || a.y == *ys.rbegin() ||
                       b.x == *xs.begin() || b.x == *xs.rbegin() || b.y == *ys.begin() || b.y == *ys.rbegin();
    if (faces != 2 && !atRim) ++openSeamEdges;
  }
  EXPECT_EQ(seamEdges, 4U * 128U);
  EXPECT_EQ(openSeamEdges, 0U);
}

// admesh finds the STL one part, closed as it stands, with nothing to fix;
// its report.
AdmeshReport ExpectOneClosedPart(const std::string& stl) {
  AdmeshReport report = Admesh(stl);
  ExpectClosedAsItStands(report);
  const auto parts = report.Figures.find("Number of parts");
  EXPECT_TRUE(parts != report.Figures.end() && parts->second == 1) << report.Text;
  return report;
}

// The solid over the whole mosaic, cut to the data or whole: one part that
// admesh finds closed as it stands, with nothing to fix.
TEST_F(ExportMosaicTest, TheSolidIsOneClosedPartOverEveryTile) {
  for (const bool whole : {false, true}) {
    std::vector<std::string> arguments = {"--solid", "jb.mosaic.json", "M.stl"};
    if (whole) arguments.insert(arguments.begin(), "--no-terrain");
    const RunResult run = Export(FolderFiles(TwoByTwoMosaic().Folder), arguments);
    ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
    const std::string& stl = run.Files.at("M.stl");
    EXPECT_EQ(run.Output, "M.stl: STL solid, " + std::to_string((stl.size() - 84) / 50) + " triangles, " +
                              std::to_string(stl.size()) + " bytes\nM.stl: mosaic of 4 tiles welded at their seams, " +
                              (whole ? "every tile whole" : "outside the data cut away") +
                              "; 1 unit = 0.5 m, from the description\n");
    const AdmeshReport report = ExpectOneClosedPart(stl);
    // The top holds the welded grid's 2 x 256 x 256 triangles.
    ASSERT_EQ(report.Figures.count("Number of facets"), 1U) << report.Text;
    EXPECT_GT(report.Figures.at("Number of facets"), 2.0 * 256 * 256) << report.Text;
  }
}

// Holes of no data that reach the seams: each tile cuts its own side of
// them away, the glb keeps every vertex once, and the solid around the
// holes stays one closed part, simplified or not.
TEST_F(ExportMosaicTest, HolesOnTheSeamsAreCutAndTheSolidStaysClosed) {
  std::map<std::string, RunFile> files;
  ASSERT_EQ(ConvertedMosaicFiles("2x2", "seam_holes.tif", files), "");
  const RunResult cut = Export(files, {"jb.mosaic.json", "M.glb"});
  const RunResult whole = Export(files, {"--no-terrain", "jb.mosaic.json", "M.glb"});
  ASSERT_EQ(cut.ExitStatus, 0) << cut.Errors;
  ASSERT_EQ(whole.ExitStatus, 0) << whole.Errors;
  Assimp::Importer cutImporter, wholeImporter;
  const std::string& cutGlb = cut.Files.at("M.glb");
  const std::string& wholeGlb = whole.Files.at("M.glb");
  const aiScene* cutScene =
      cutImporter.ReadFileFromMemory(cutGlb.data(), cutGlb.size(), aiProcess_ValidateDataStructure, "glb");
  const aiScene* wholeScene =
      wholeImporter.ReadFileFromMemory(wholeGlb.data(), wholeGlb.size(), aiProcess_ValidateDataStructure, "glb");
  ASSERT_NE(cutScene, nullptr) << cutImporter.GetErrorString();
  ASSERT_NE(wholeScene, nullptr) << wholeImporter.GetErrorString();
  ASSERT_EQ(cutScene->mNumMeshes, 1U);
  const aiMesh* mesh = cutScene->mMeshes[0];
  EXPECT_EQ(wholeScene->mMeshes[0]->mNumVertices, 257U * 257U);
  EXPECT_LT(mesh->mNumFaces, wholeScene->mMeshes[0]->mNumFaces);
  std::set<std::array<float, 3>> positions;
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    positions.insert({mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
  }
  EXPECT_EQ(positions.size(), mesh->mNumVertices);

  // Simplified too: each tile's outline is kept, so the holes' walls
  // still meet the top along the seams.
  for (const bool simplified : {false, true}) {
    std::vector<std::string> arguments = {"--solid", "jb.mosaic.json", "M.stl"};
    if (simplified) arguments.insert(arguments.begin(), {"--max-error", "10"});
    const RunResult solid = Export(files, arguments);
    ASSERT_EQ(solid.ExitStatus, 0) << solid.Errors;
    ExpectOneClosedPart(solid.Files.at("M.stl"));
  }
}

// Simplified, each tile keeps every point of a border it shares as a
// vertex: the seams hold all 257 points of the mosaic's grid along them,
// every seam edge joins faces of both tiles, and every grid point of every
// tile (the unsimplified export's) lies within the bound of the triangles,
// as a model of its own measures it. The solid stays one closed part.
TEST_F(ExportMosaicTest, SimplifiedTilesKeepTheirSeamsAndTheBound) {
  const auto files = FolderFiles(TwoByTwoMosaic().Folder);
  const double bound = 10;
  const RunResult run = Export(files, {"--max-error", "10", "jb.mosaic.json", "M.glb"});
  const RunResult whole = Export(files, {"jb.mosaic.json", "W.glb"});
  ASSERT_EQ(run.ExitStatus, 0) << run.Errors;
  ASSERT_EQ(whole.ExitStatus, 0) << whole.Errors;
  EXPECT_EQ(run.Errors, "");
  const std::regex line(
      R"(\nM\.glb: max vertical error ([0-9.]+) m; ([0-9]+) of 66049 vertices, ([0-9]+) triangles\n$)");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(run.Output, found, line)) << run.Output;
  EXPECT_LE(std::stod(found[1].str()), bound);
  EXPECT_GT(std::stod(found[1].str()), bound / 2) << "a bound of 10 m uses most of it";

  Assimp::Importer importer, wholeImporter;
  const std::string& glb = run.Files.at("M.glb");
  const std::string& wholeGlb = whole.Files.at("W.glb");
  const aiScene* scene = importer.ReadFileFromMemory(glb.data(), glb.size(), aiProcess_ValidateDataStructure, "glb");
  const aiScene* wholeScene =
      wholeImporter.ReadFileFromMemory(wholeGlb.data(), wholeGlb.size(), aiProcess_ValidateDataStructure, "glb");
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  ASSERT_NE(wholeScene, nullptr) << wholeImporter.GetErrorString();
  ASSERT_EQ(scene->mNumMeshes, 1U);
  const aiMesh* mesh = scene->mMeshes[0];
  const aiMesh* grid = wholeScene->mMeshes[0];
  ASSERT_EQ(grid->mNumVertices, 257U * 257U);
  EXPECT_EQ(std::to_string(mesh->mNumVertices), found[2].str());
  EXPECT_EQ(std::to_string(mesh->mNumFaces), found[3].str());
  EXPECT_LT(mesh->mNumVertices, grid->mNumVertices / 2);

  // The unsimplified grid gives every point's place and height.
  std::set<float> xSet, ySet;
  for (unsigned v = 0; v < grid->mNumVertices; ++v) {
    xSet.insert(grid->mVertices[v].x);
    ySet.insert(grid->mVertices[v].y);
  }
  ASSERT_EQ(xSet.size(), 257U);
  ASSERT_EQ(ySet.size(), 257U);
  const std::vector<float> xs(xSet.begin(), xSet.end()), ys(ySet.begin(), ySet.end());
  const auto gridIndex = [&](const aiVector3D& p) -> int64_t {
    const auto x = std::lower_bound(xs.begin(), xs.end(), p.x), y = std::lower_bound(ys.begin(), ys.end(), p.y);
    if (x == xs.end() || *x != p.x || y == ys.end() || *y != p.y) return -1;
    return (y - ys.begin()) * 257 + (x - xs.begin());
  };
  std::vector<double> heights(size_t{257} * 257, 0);
  for (unsigned v = 0; v < grid->mNumVertices; ++v) heights[gridIndex(grid->mVertices[v])] = grid->mVertices[v].z;
  std::vector<int64_t> at(mesh->mNumVertices);
  std::set<int64_t> seen;
  size_t onSeams = 0;
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    at[v] = gridIndex(mesh->mVertices[v]);
    ASSERT_GE(at[v], 0) << "vertex " << v << " is not a grid point";
    EXPECT_TRUE(seen.insert(at[v]).second) << "grid point " << at[v] << " twice";
    EXPECT_EQ(mesh->mVertices[v].z, heights[at[v]]) << "vertex " << v;
    if (at[v] / 257 == 128 || at[v] % 257 == 128) ++onSeams;
  }
  EXPECT_EQ(onSeams, 2U * 257U - 1U);
  std::map<std::pair<int64_t, int64_t>, int> edges;
  std::vector<std::array<uint32_t, 3>> triangles;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    ASSERT_EQ(mesh->mFaces[f].mNumIndices, 3U);
    std::array<uint32_t, 3> triangle{};
    for (unsigned k = 0; k < 3; ++k) {
      const int64_t a = at[mesh->mFaces[f].mIndices[k]], b = at[mesh->mFaces[f].mIndices[(k + 1) % 3]];
      ++edges[{std::min(a, b), std::max(a, b)}];
      triangle[k] = static_cast<uint32_t>(a);
    }
    triangles.push_back(triangle);
  }
  size_t seamEdges = 0;
  for (const auto& [edge, faces] : edges) {
    const int64_t a = edge.first, b = edge.second;
    if (!((a / 257 == 128 && b / 257 == 128) || (a % 257 == 128 && b % 257 == 128))) continue;
    ++seamEdges;
    EXPECT_EQ(faces, 2) << "seam edge " << a << "-" << b;
  }
  EXPECT_EQ(seamEdges, 4U * 128U);

  // Every point of the enlarged raster is data; in the glb's metres a
  // height is the source's stretched by the import's exaggeration.
  const nlohmann::json description = nlohmann::json::parse(files.at("jb_R1C1.terrain.json").Bytes);
  const double exaggeration = description["vertical_exaggeration"].get<double>();
  const SurfaceCheck check = CheckGridSurface(257, 257, heights, {}, triangles);
  EXPECT_EQ(check.Problem, "");
  EXPECT_EQ(check.Uncovered, 0U);
  EXPECT_EQ(check.Flat, 0U);
  EXPECT_EQ(check.DoubledArea, check.GridDoubledArea);
  EXPECT_LE(check.LargestError, bound * exaggeration * (1 + 1e-5));

  for (const bool cutWhole : {false, true}) {
    std::vector<std::string> arguments = {"--solid", "jb.mosaic.json", "M.stl"};
    if (cutWhole) arguments.insert(arguments.begin(), "--no-terrain");
    const RunResult full = Export(files, arguments);
    arguments.insert(arguments.begin(), {"--max-error", "10"});
    const RunResult solid = Export(files, arguments);
    ASSERT_EQ(full.ExitStatus, 0) << full.Errors;
    ASSERT_EQ(solid.ExitStatus, 0) << solid.Errors;
    EXPECT_LT(solid.Files.at("M.stl").size(), full.Files.at("M.stl").size() / 2);
    const std::string& stl = solid.Files.at("M.stl");
    ExpectOneClosedPart(stl);
  }
}

// A mosaic of one tile is its tile's scene but for the light: the mosaic's
// one light where the description puts it, the tile's at the whole-degree
// angles closest to it, some millimetres apart seventy kilometres out.
TEST_F(ExportMosaicTest, AMosaicOfOneTileIsItsPlainSceneButForTheExactLight) {
  std::map<std::string, RunFile> files;
  ASSERT_EQ(ConvertedMosaicFiles("1x1", "jacksboro.tif", files), "");
  const RunResult mosaic = Export(files, {"jb.mosaic.json", "M.gltf"});
  const RunResult plain = Export(files, {"JB_R1C1.3DS", "M.gltf"});
  ASSERT_EQ(mosaic.ExitStatus, 0) << mosaic.Errors;
  ASSERT_EQ(plain.ExitStatus, 0) << plain.Errors;
  nlohmann::json ofMosaic = nlohmann::json::parse(mosaic.Files.at("M.gltf"));
  nlohmann::json ofTile = nlohmann::json::parse(plain.Files.at("M.gltf"));
  const nlohmann::json description = nlohmann::json::parse(files.at("jb.mosaic.json").Bytes);
  ASSERT_EQ(ofMosaic["nodes"].size(), 4U);
  ASSERT_EQ(ofMosaic["nodes"][3]["name"], "Light01");
  const nlohmann::json mosaicLight = ofMosaic["nodes"][3], tileLight = ofTile["nodes"][3];
  for (size_t axis = 0; axis < 3; ++axis) {
    // The light node stands under the root node, in the scene's z-up axes.
    const double wanted = description["light"]["position"][axis].get<double>();
    EXPECT_NEAR(mosaicLight["translation"][axis].get<double>(), wanted, 0.01) << axis;
    EXPECT_NEAR(tileLight["translation"][axis].get<double>(), wanted, 0.05) << axis;
  }
  ofMosaic["nodes"].erase(3);
  ofTile["nodes"].erase(3);
  EXPECT_EQ(ofMosaic, ofTile);
}

// A tile of another import swapped in (its scene and its description, which
// match each other): refused by the first field its description does not
// share with the mosaic's, both values told, before its scene is checked;
// every file as it was, nothing written.
TEST_F(ExportMosaicTest, RefusesATileOfAnotherImportByTheFieldThatDiffers) {
  struct Case {
    std::string Source, Options, Told;
  };
  const std::vector<Case> cases = {
      {"enlarged.tif", "--metres-per-unit 1", "\"metres_per_unit\" is 1, the mosaic's is 0.5"},
      {"enlarged.tif", "--metres-per-unit 0.5 --vertical-exaggeration 2",
       "\"vertical_exaggeration\" is 2, the mosaic's is 1"},
      {"enlarged.tif", "--metres-per-unit 0.5 --height-offset 100",
       "\"height_offset_metres\" is 100, the mosaic's is 0"},
      {"enlarged_nad83.tif", "--metres-per-unit 0.5", "\"coordinate_system\" is \"NAD83\", the mosaic's is \"WGS 84\""},
      {"enlarged.tif", "--metres-per-unit 0.5 --spacing 25 30",
       "\"scene\": \"spacing\" is [68.09375, 65.37109375], the mosaic's is [116.80078125, 123.78125]"},
      // The mosaic's own tile R1C1 under R1C2's names: the same import, but
      // another place in the grid.
      {"", "",
       "\"grid\": \"origin\" is [-84.41342331387807, 36.58930447470817], the mosaic's is [-84.24616001945525, "
       "36.58930447470817]"},
  };
  for (const Case& c : cases) {
    std::map<std::string, RunFile> files;
    if (c.Source.empty()) {
      files = FolderFiles(TwoByTwoMosaic().Folder);
      files["JB_R1C2.3DS"] = files.at("JB_R1C1.3DS");
      files["jb_R1C2.terrain.json"] = files.at("jb_R1C1.terrain.json");
    } else {
      ASSERT_EQ(WithTileOfAnotherImport(c.Source, c.Options, files), "") << c.Options;
    }
    files["OLD.glb"].Bytes = "the old glb";
    const RunResult run = Export(files, {"jb.mosaic.json", "OLD.glb"});
    EXPECT_EQ(run.ExitStatus, 1) << c.Told;
    EXPECT_EQ(run.Output, "") << c.Told;
    EXPECT_EQ(run.Errors, "tervolk-export: jb.mosaic.json: tile R1C2: jb_R1C2.terrain.json: " + c.Told +
                              ": not a tile of this mosaic (import it again as its other tiles were, with --tile 1,2, "
                              "and convert it)\n");
    ASSERT_EQ(run.Files.size(), files.size()) << c.Told;
    for (const auto& [name, file] : files) EXPECT_TRUE(run.Files.at(name) == file.Bytes) << name << ": " << c.Told;
  }
}

// Tiles whose data all lie between their vertices leave nothing of the
// terrain: refused as a single scene's description is, in every format,
// nothing written; --no-terrain exports every tile whole.
TEST_F(ExportMosaicTest, TilesWithoutADataVertexAreRefused) {
  std::map<std::string, RunFile> files;
  ASSERT_EQ(WithDataOnlyBetweenTheVertices(files), "");
  files["OLD.glb"].Bytes = "the old glb";
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"jb.mosaic.json", "OLD.glb"},
                                                    {"--solid", "jb.mosaic.json", "M.stl"},
                                                    {"--max-error", "10", "jb.mosaic.json", "M.gltf"}}) {
    const RunResult run = Export(files, arguments);
    EXPECT_EQ(run.ExitStatus, 1) << arguments.back();
    EXPECT_EQ(run.Output, "") << arguments.back();
    EXPECT_EQ(run.Errors,
              "tervolk-export: jb.mosaic.json: its tiles' descriptions say no point of the terrain holds data, so none "
              "of it would be written; --no-terrain exports the mosaic whole\n");
    ASSERT_EQ(run.Files.size(), files.size()) << arguments.back();
    for (const auto& [name, file] : files) EXPECT_TRUE(run.Files.at(name) == file.Bytes) << name;
  }
  const RunResult whole = Export(files, {"--no-terrain", "jb.mosaic.json", "M.glb"});
  ASSERT_EQ(whole.ExitStatus, 0) << whole.Errors;
  EXPECT_NE(whole.Output.find(", 66049 vertices, 131072 triangles,"), std::string::npos) << whole.Output;
}

TEST_F(ExportMosaicTest, RefusesWhatItCannotWriteAndWritesNothing) {
  struct Case {
    std::string Missing;
    std::vector<std::string> Arguments;
    std::string Errors;
  };
  const std::vector<Case> cases = {
      {"JB_R2C2.3DS",
       {"jb.mosaic.json", "OLD.glb"},
       "tervolk-export: jb.mosaic.json: tile R2C2: no scene JB_R2C2.3DS beside it (convert jb_R2C2.DEM with "
       "tervolk)\n"},
      {"jb_R1C1.terrain.json",
       {"jb.mosaic.json", "OLD.glb"},
       "tervolk-export: jb.mosaic.json: tile R1C1: jb_R1C1.terrain.json cannot be read: No such file or directory\n"},
      {"JB_R1C1.3DS",
       {"--solid", "jb.mosaic.json", "OLD.stl"},
       "tervolk-export: jb.mosaic.json: tile R1C1: no scene JB_R1C1.3DS beside it (convert jb_R1C1.DEM with "
       "tervolk)\n"},
      {"",
       {"jb.mosaic.json", "JB_R1C2.3DS.glb", "--terrain", "jb_R1C2.terrain.json"},
       "tervolk-export: --terrain: does not apply to a mosaic; each tile's description is the one it names\n"},
  };
  for (const Case& c : cases) {
    auto files = FolderFiles(TwoByTwoMosaic().Folder);
    if (!c.Missing.empty()) files.erase(c.Missing);
    files["OLD.glb"].Bytes = "the old glb";
    files["OLD.stl"].Bytes = "the old stl";
    const RunResult run = Export(files, c.Arguments);
    EXPECT_EQ(run.ExitStatus, 1) << c.Errors;
    EXPECT_EQ(run.Output, "") << c.Errors;
    EXPECT_EQ(run.Errors, c.Errors);
    EXPECT_EQ(run.Files.size(), files.size()) << c.Errors;
    EXPECT_EQ(run.Files.at("OLD.glb"), "the old glb");
    EXPECT_EQ(run.Files.at("OLD.stl"), "the old stl");
  }
}

// A mosaic's description, or a tile's, that is none stops the run, naming
// the file and the field, before anything is written: every file as it was.
TEST_F(ExportMosaicTest, RefusesADescriptionThatIsNoneAndWritesNothing) {
  const auto made = FolderFiles(TwoByTwoMosaic().Folder);
  for (const UnusableMosaicCase& c :
       UnusableMosaicCases("tervolk-export", made.at("jb.mosaic.json").Bytes, made.at("jb_R1C1.terrain.json").Bytes)) {
    auto files = made;
    files[c.File].Bytes = c.Text;
    files["OLD.glb"].Bytes = "the old output";
    const RunResult run = Export(files, {"jb.mosaic.json", "OLD.glb"});
    EXPECT_EQ(run.ExitStatus, 1) << c.Name;
    EXPECT_EQ(run.Output, "") << c.Name;
    EXPECT_EQ(run.Errors, c.Errors) << c.Name;
    ASSERT_EQ(run.Files.size(), files.size()) << c.Name;
    for (const auto& [path, file] : files) EXPECT_TRUE(run.Files.at(path) == file.Bytes) << c.Name << ": " << path;
  }
}

}  // namespace
