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

#include "tests/scene_read/converted_mosaic.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"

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

// admesh's figures of a binary STL: "Number of parts" and the like.
std::map<std::string, double> AdmeshFigures(const std::string& stl, std::string& text) {
  RunSetup setup;
  setup.Arguments = {"-e", "-d", "-v", "model.stl"};
  setup.Files["model.stl"] = RunFile{stl};
  const RunResult result = RunBinary(ADMESH_COMMAND, setup);
  text = result.Output + result.Errors;
  EXPECT_EQ(result.ExitStatus, 0) << text;
  std::map<std::string, double> figures;
  const std::regex figure(R"(([A-Z][A-Za-z0-9 ]*[a-zA-Z])\s+[:=]\s+(-?[0-9.]+))");
  for (std::sregex_iterator it(text.begin(), text.end(), figure), end; it != end; ++it) {
    figures.emplace((*it)[1].str(), std::stod((*it)[2].str()));
  }
  return figures;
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
    std::string text;
    std::map<std::string, double> figures = AdmeshFigures(stl, text);
    EXPECT_EQ(figures["Number of parts"], 1) << text;
    for (const char* fixed :
         {"Edges fixed", "Facets added", "Facets removed", "Backwards edges", "Degenerate facets", "Normals fixed"}) {
      EXPECT_EQ(figures[fixed], 0) << fixed << "\n" << text;
    }
    // The top holds the welded grid's 2 x 256 x 256 triangles.
    EXPECT_GT(figures["Number of facets"], 2.0 * 256 * 256) << text;
  }
}

// Holes of no data that reach the seams: each tile cuts its own side of
// them away, the glb keeps every vertex once, and the solid around the
// holes stays one closed part.
TEST_F(ExportMosaicTest, HolesOnTheSeamsAreCutAndTheSolidStaysClosed) {
  const std::string folder = MakeFreshDirectory("seam-holes");
  ASSERT_NE(folder, "");
  const std::string made = MakeConvertedMosaic(folder, "2x2", "seam_holes.tif");
  const auto files = FolderFiles(folder);
  RemoveFreshDirectory(folder);
  ASSERT_EQ(made, "");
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

  const RunResult solid = Export(files, {"--solid", "jb.mosaic.json", "M.stl"});
  ASSERT_EQ(solid.ExitStatus, 0) << solid.Errors;
  std::string text;
  std::map<std::string, double> figures = AdmeshFigures(solid.Files.at("M.stl"), text);
  EXPECT_EQ(figures["Number of parts"], 1) << text;
  for (const char* fixed :
       {"Edges fixed", "Facets added", "Facets removed", "Backwards edges", "Degenerate facets", "Normals fixed"}) {
    EXPECT_EQ(figures[fixed], 0) << fixed << "\n" << text;
  }
}

// A mosaic of one tile is its tile's scene but for the light: the mosaic's
// one light where the description puts it, the tile's at the whole-degree
// angles closest to it, some millimetres apart seventy kilometres out.
TEST_F(ExportMosaicTest, AMosaicOfOneTileIsItsPlainSceneButForTheExactLight) {
  const std::string folder = MakeFreshDirectory("one-tile");
  ASSERT_NE(folder, "");
  const std::string made = MakeConvertedMosaic(folder, "1x1", "jacksboro.tif");
  const auto files = FolderFiles(folder);
  RemoveFreshDirectory(folder);
  ASSERT_EQ(made, "");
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
       {"--max-error", "1", "jb.mosaic.json", "OLD.glb"},
       "tervolk-export: --max-error: does not apply to a mosaic; its tiles are exported as they are\n"},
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

}  // namespace
