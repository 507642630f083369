// tervolk-export with a terrain description beside the converted sample, as
// a user runs it, and the chain from a raster through tervolk-import: the description found or named, its unit the
// default of
// --metres-per-unit, what lies outside the data cut away (checked by Assimp
// reading the glb and admesh the STL), the simplified surface's bound in
// metres checked by the model of its own, and a description of another
// scene warned about and left unused.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "companions/scene_read/read_scene.h"
#include "companions/scene_read/scene_terrain.h"
#include "companions/terrain_description/description.h"
#include "tests/companions/export/admesh_report.h"
#include "tests/companions/export/described_sample.h"
#include "tests/companions/export/surface_model.h"
#include "tests/support/converted_sample.h"
#include "tests/support/run_binary.h"
#include "tests/support/unusable_descriptions.h"

namespace {

constexpr int Side = 129;
constexpr double VertexStep = 60;  // the sample's spacing of 30, every second point

bool VertexInside(size_t vertex) { return InsideTheOutline(int(vertex / Side), int(vertex % Side)); }

RunResult Export(const std::vector<std::string>& options, const std::string& output,
                 const std::map<std::string, std::string>& files) {
  RunSetup setup;
  setup.Arguments = options;
  setup.Arguments.push_back("VALLEY.3DS");
  setup.Arguments.push_back(output);
  setup.Files["VALLEY.3DS"] = RunFile{ConvertedSample().Bytes};
  for (const auto& [name, text] : files) setup.Files[name] = RunFile{text};
  return RunBinary(TERVOLK_EXPORT_BINARY, setup);
}

std::string Written(const RunResult& result, const std::string& output) {
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  const auto file = result.Files.find(output);
  return file == result.Files.end() ? "" : file->second;
}

// The glb's terrain through Assimp: its points back on the grid (x and y
// in metres over the vertex step), its faces by grid point, its heights.
struct GlbTerrain {
  std::vector<std::array<uint32_t, 3>> Faces;
  std::vector<uint32_t> Points;  // grid point of each vertex
  std::vector<double> Z;         // each vertex's height in metres
  double ExtentX = 0, ExtentY = 0;
  std::string Problem;
};

GlbTerrain ReadGlb(const std::string& glb, double metresPerUnit) {
  GlbTerrain terrain;
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFileFromMemory(glb.data(), glb.size(), aiProcess_ValidateDataStructure, "glb");
  if (scene == nullptr || scene->mNumMeshes != 1) {
    terrain.Problem = std::string("Assimp: ") + importer.GetErrorString();
    return terrain;
  }
  const aiMesh* mesh = scene->mMeshes[0];
  double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
  for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
    const aiVector3D& p = mesh->mVertices[i];
    const double column = p.x / (VertexStep * metresPerUnit), row = p.y / (VertexStep * metresPerUnit);
    if (std::abs(column - std::round(column)) > 1e-3 || std::abs(row - std::round(row)) > 1e-3 || column < 0 ||
        row < 0 || column >= Side || row >= Side) {
      terrain.Problem = "a vertex off the grid at " + std::to_string(p.x) + ", " + std::to_string(p.y);
      return terrain;
    }
    terrain.Points.push_back(uint32_t(std::lround(row) * Side + std::lround(column)));
    terrain.Z.push_back(p.z);
    low[0] = std::min(low[0], double(p.x));
    low[1] = std::min(low[1], double(p.y));
    high[0] = std::max(high[0], double(p.x));
    high[1] = std::max(high[1], double(p.y));
  }
  terrain.ExtentX = high[0] - low[0];
  terrain.ExtentY = high[1] - low[1];
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    terrain.Faces.push_back({face.mIndices[0], face.mIndices[1], face.mIndices[2]});
  }
  return terrain;
}

// The faces of the whole grid with a corner inside, and the extent of their
// points in vertex steps.
struct ExpectedCut {
  size_t Faces = 0;
  int Columns = 0, Rows = 0;
};

ExpectedCut CutOfTheSample() {
  ExpectedCut cut;
  int low[2] = {Side, Side}, high[2] = {-1, -1};
  for (const auto& face : SampleScene().Read.Meshes.at(0).Faces) {
    if (!VertexInside(face[0]) && !VertexInside(face[1]) && !VertexInside(face[2])) continue;
    ++cut.Faces;
    for (uint32_t corner : face) {
      const int r = int(corner / Side), c = int(corner % Side);
      low[0] = std::min(low[0], c), high[0] = std::max(high[0], c);
      low[1] = std::min(low[1], r), high[1] = std::max(high[1], r);
    }
  }
  cut.Columns = high[0] - low[0];
  cut.Rows = high[1] - low[1];
  return cut;
}

class ExportTerrain : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ConvertedSample().Failure, "");
    ASSERT_EQ(SampleScene().Heights.size(), size_t{Side} * Side);
  }
};

TEST_F(ExportTerrain, TheGlbLeavesOutWhatLiesOutsideAndHasTheGroundsTrueSize) {
  const RunResult result = Export({}, "valley.glb", {{"valley.terrain.json", DescriptionText(2, 1)}});
  const std::string glb = Written(result, "valley.glb");
  EXPECT_EQ(result.Errors, "");
  const ExpectedCut expected = CutOfTheSample();
  const std::regex report(
      "valley\\.glb: glTF binary, 1 mesh, [0-9]+ vertices, " + std::to_string(expected.Faces) +
      " triangles, 1 camera, 1 light, [0-9]+ bytes\n"
      "valley\\.glb: terrain described by valley\\.terrain\\.json, outside the data cut away; 1 unit = 2 m, "
      "from the description\n");
  EXPECT_TRUE(std::regex_match(result.Output, report)) << result.Output;
  const GlbTerrain terrain = ReadGlb(glb, 2);
  ASSERT_EQ(terrain.Problem, "");
  EXPECT_EQ(terrain.Faces.size(), expected.Faces);
  std::vector<uint8_t> used(terrain.Points.size(), 0);
  for (const auto& face : terrain.Faces) {
    EXPECT_TRUE(VertexInside(terrain.Points[face[0]]) || VertexInside(terrain.Points[face[1]]) ||
                VertexInside(terrain.Points[face[2]]))
        << "a face wholly outside the data";
    for (uint32_t corner : face) used[corner] = 1;
  }
  EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0) << "vertices no face uses";
  // The kept ground in metres: vertex steps of 60 units, 2 m each.
  EXPECT_NEAR(terrain.ExtentX, expected.Columns * VertexStep * 2, 1e-3);
  EXPECT_NEAR(terrain.ExtentY, expected.Rows * VertexStep * 2, 1e-3);
  for (size_t i = 0; i < terrain.Points.size(); ++i) {
    ASSERT_NEAR(terrain.Z[i], SampleScene().Heights[terrain.Points[i]] * 2.0, 1e-3) << "vertex " << i;
  }
}

TEST_F(ExportTerrain, AGivenUnitWinsAndTheReportGivesBoth) {
  const RunResult result = Export({"--metres-per-unit", "3", "--terrain", "elsewhere/lux.json"}, "valley.glb",
                                  {{"elsewhere/lux.json", DescriptionText(2, 1)}});
  const GlbTerrain terrain = ReadGlb(Written(result, "valley.glb"), 3);
  ASSERT_EQ(terrain.Problem, "");
  EXPECT_NEAR(terrain.ExtentX, CutOfTheSample().Columns * VertexStep * 3, 1e-3);
  EXPECT_NE(result.Output.find("\nvalley.glb: terrain described by elsewhere/lux.json, outside the data cut away; "
                               "1 unit = 3 m, from --metres-per-unit (the description gives 2 m)\n"),
            std::string::npos)
      << result.Output;
}

// The page's scale bar in metres without --metres-per-unit.
TEST_F(ExportTerrain, ThePageShowsMetresWithADescription) {
  for (const bool described : {true, false}) {
    std::map<std::string, std::string> files;
    if (described) files["valley.terrain.json"] = DescriptionText(2, 1);
    const RunResult result = Export({}, "valley.html", files);
    if (result.ExitStatus == 1 && result.Errors.find("without three.js") != std::string::npos) {
      GTEST_SKIP() << result.Errors;
    }
    const std::string page = Written(result, "valley.html");
    EXPECT_NE(page.find(described ? "{\"metres\":true}" : "{\"metres\":false}"), std::string::npos)
        << (described ? "described" : "not described");
  }
}

// A description with no data at all would leave nothing of the terrain:
// refused, nothing written, in every format.
TEST_F(ExportTerrain, ADescriptionWithoutDataIsRefused) {
  for (const char* output : {"valley.glb", "valley.stl", "valley.html"}) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--max-error", "3"}}) {
      const RunResult result = Export(options, output, {{"valley.terrain.json", DescriptionText(2, 1, true, false)}});
      EXPECT_EQ(result.ExitStatus, 1) << output;
      EXPECT_EQ(result.Output, "") << output;
      EXPECT_EQ(result.Errors,
                "tervolk-export: valley.terrain.json: says no point of the terrain holds data, so none of it would be "
                "written; --no-terrain exports the scene whole\n")
          << output;
      EXPECT_EQ(result.Files.count(output), 0u) << output;
    }
  }
}

struct UnusedCase {
  const char* Name;
  std::vector<std::string> Options;
  std::map<std::string, std::string> Files;
  std::string Errors;
};

class ExportTerrainUnused : public ExportTerrain, public testing::WithParamInterface<UnusedCase> {};

TEST_P(ExportTerrainUnused, TheSceneIsExportedWholeInItsOwnUnits) {
  const UnusedCase& c = GetParam();
  const RunResult result = Export(c.Options, "valley.glb", c.Files);
  const std::string glb = Written(result, "valley.glb");
  EXPECT_EQ(result.Errors, c.Errors);
  EXPECT_NE(result.Output.find("16641 vertices, 32768 triangles"), std::string::npos) << result.Output;
  EXPECT_EQ(result.Output.find("terrain described"), std::string::npos) << result.Output;
  const GlbTerrain terrain = ReadGlb(glb, 1);
  ASSERT_EQ(terrain.Problem, "");
  EXPECT_NEAR(terrain.ExtentX, 128 * VertexStep, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportTerrainUnused,
    testing::Values(
        UnusedCase{"OfAnotherScene",
                   {},
                   {{"VALLEY.terrain.json", DescriptionText(2, 1, false)}},
                   "tervolk-export: VALLEY.terrain.json: warning: describes another scene (its fingerprint does not "
                   "match); not used (convert VALLEY.DEM again, or give --no-terrain)\n"},
        UnusedCase{"Ignored", {"--no-terrain"}, {{"valley.terrain.json", DescriptionText(2, 1)}}, ""},
        UnusedCase{"BesideAndUnreadable",
                   {},
                   {{"valley.terrain.json/inside", ""}},
                   "tervolk-export: valley.terrain.json: warning: cannot be read: Is a directory; not used\n"},
        UnusedCase{"None", {}, {}, ""}),
    [](const testing::TestParamInfo<UnusedCase>& info) { return info.param.Name; });

// A named description that is not there stops the run: going on would
// hide the mistyped name.
TEST_F(ExportTerrain, ANamedDescriptionThatCannotBeReadIsRefused) {
  const RunResult result =
      Export({"--terrain", "none.json"}, "valley.glb", {{"valley.terrain.json", DescriptionText(2, 1)}});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Output, "");
  EXPECT_EQ(result.Errors, "tervolk-export: none.json: cannot read: No such file or directory\n");
  EXPECT_EQ(result.Files.count("valley.glb"), 0u);
}

// What is no description: beside the scene passed over with a warning, the
// scene exported whole; named, the run stops before anything is written,
// every file as it was.
TEST_F(ExportTerrain, WhatIsNoDescriptionIsPassedOverBesideAndRefusedNamed) {
  const RunResult alone = Export({}, "valley.glb", {});
  const std::string whole = Written(alone, "valley.glb");
  for (const UnusableDescription& u : UnusableDescriptions(DescriptionText(2, 1))) {
    const RunResult beside = Export({}, "valley.glb", {{"valley.terrain.json", u.Text}});
    EXPECT_EQ(beside.ExitStatus, 0) << u.Name;
    EXPECT_EQ(beside.Errors, "tervolk-export: valley.terrain.json: warning: " + u.Problem + "; not used\n") << u.Name;
    EXPECT_EQ(beside.Output, alone.Output) << u.Name;
    EXPECT_TRUE(Written(beside, "valley.glb") == whole) << u.Name << ": not the scene exported whole";

    const std::map<std::string, std::string> files = {{"bad.json", u.Text}, {"valley.glb", "the old export"}};
    const RunResult named = Export({"--terrain", "bad.json"}, "valley.glb", files);
    EXPECT_EQ(named.ExitStatus, 1) << u.Name;
    EXPECT_EQ(named.Errors, "tervolk-export: bad.json: " + u.Problem + "\n") << u.Name;
    EXPECT_EQ(named.Output, "") << u.Name;
    ASSERT_EQ(named.Files.size(), files.size() + 1) << u.Name;
    for (const auto& [path, bytes] : files) EXPECT_TRUE(named.Files.at(path) == bytes) << u.Name << ": " << path;
    EXPECT_TRUE(named.Files.at("VALLEY.3DS") == ConvertedSample().Bytes) << u.Name;
  }
}

TEST_F(ExportTerrain, NoTerrainAndTerrainTogetherAreRefused) {
  const RunResult result = Export({"--no-terrain", "--terrain", "valley.terrain.json"}, "valley.glb",
                                  {{"valley.terrain.json", DescriptionText(2, 1)}});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Files.count("valley.glb"), 0u);
}

// The bound in metres of the ground: with heights stretched 2.5 times on
// the way in and 2 m a unit, 4 m are 5 scene units in z, and the glb's
// heights (in metres, stretched) lie within 10 m of every point inside.
TEST_F(ExportTerrain, TheBoundIsInMetresOfTheGroundAndKeptOnTheCutSurface) {
  const RunResult result =
      Export({"--max-error", "4"}, "valley.glb", {{"valley.terrain.json", DescriptionText(2, 2.5)}});
  const GlbTerrain terrain = ReadGlb(Written(result, "valley.glb"), 2);
  ASSERT_EQ(terrain.Problem, "");
  const std::regex line(
      "\nvalley\\.glb: max vertical error ([0-9.]+) m; ([0-9]+) of 16641 vertices, ([0-9]+) triangles\n");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(result.Output, found, line)) << result.Output;
  EXPECT_LE(std::stod(found[1].str()), 4.0);
  EXPECT_GT(std::stod(found[1].str()), 1.0) << "a bound of 4 m uses most of it";
  EXPECT_EQ(std::stoul(found[2].str()), terrain.Points.size());
  EXPECT_EQ(std::stoul(found[3].str()), terrain.Faces.size());
  std::vector<double> heights(size_t{Side} * Side, 0);
  std::vector<uint8_t> outside(size_t{Side} * Side, 0);
  for (size_t i = 0; i < heights.size(); ++i) {
    heights[i] = SampleScene().Heights[i] * 2.0;
    outside[i] = VertexInside(i) ? 0 : 1;
  }
  std::vector<std::array<uint32_t, 3>> faces;
  for (const auto& face : terrain.Faces) {
    faces.push_back({terrain.Points[face[0]], terrain.Points[face[1]], terrain.Points[face[2]]});
  }
  for (size_t i = 0; i < terrain.Points.size(); ++i) {
    ASSERT_NEAR(terrain.Z[i], heights[terrain.Points[i]], 1e-3) << "vertex " << i;
  }
  const SurfaceCheck check = CheckGridSurface(Side, Side, heights, outside, faces);
  EXPECT_EQ(check.Problem, "");
  EXPECT_EQ(check.Uncovered, 0u);
  EXPECT_LE(check.LargestError, 4 * 2.5 * (1 + 1e-6));
  EXPECT_GT(check.LargestError, 4 * 2.5 / 2) << "metres of the ground, not of the stretched model";
}

struct SolidCase {
  const char* Name;
  std::vector<std::string> Options;
};

class ExportTerrainSolid : public ExportTerrain, public testing::WithParamInterface<SolidCase> {};

// The country and its island, each closed, in metres.
TEST_P(ExportTerrainSolid, FollowsTheOutlineClosedInTwoParts) {
  std::vector<std::string> options = GetParam().Options;
  options.push_back("--solid");
  const RunResult result = Export(options, "valley.stl", {{"valley.terrain.json", DescriptionText(2, 1)}});
  const AdmeshReport report = Admesh(Written(result, "valley.stl"));
  const std::map<std::string, double>& f = report.Figures;
  ExpectClosedAsItStands(report);
  EXPECT_EQ(f.at("Number of parts"), 2) << report.Text;
  // The country's width, 77 vertex steps of 60 units at 2 m, and nothing
  // of the whole grid's 128.
  EXPECT_NEAR(f.at("Max X") - f.at("Min X"), CutOfTheSample().Columns * VertexStep * 2, 1) << report.Text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportTerrainSolid,
                         testing::Values(SolidCase{"Whole", {}}, SolidCase{"Simplified", {"--max-error", "5"}},
                                         SolidCase{"Exact", {"--max-error", "0"}}),
                         [](const testing::TestParamInfo<SolidCase>& info) { return info.param.Name; });

// The whole chain as a GIS user runs it: Jacksboro (Debian's matplotlib
// sample DEM) published as a country's DEM, NoData outside an outline and a
// lake, imported at 2 m a unit, converted, exported with no option: the
// glb's extent is the data's extent in metres, measured on the raster by
// GDAL's Python and an ellipsoid of its own.
constexpr char JacksboroNpz[] = "/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz";

// The file a run left, or "" with the failure said.
std::string Made(const std::string& program, const RunSetup& setup, const std::string& name, std::string& failure) {
  const RunResult result = RunBinary(program, setup);
  const auto made = result.Files.find(name);
  if (!result.SetupFailure.empty() || result.ExitStatus != 0 || made == result.Files.end()) {
    failure = program + " ended with status " + std::to_string(result.ExitStatus) + ": " + result.SetupFailure +
              result.Errors;
    return "";
  }
  return made->second;
}

// The extent of the raster's valid pixels and of the whole raster, in
// metres east and north, on WGS 84 at the middle latitude.
constexpr char DataExtentScript[] = R"(
import math, sys
from osgeo import gdal
d = gdal.Open(sys.argv[1]); b = d.GetRasterBand(1); a = b.ReadAsArray(); g = d.GetGeoTransform()
rows, columns = (a != b.GetNoDataValue()).nonzero()
phi = math.radians(g[3] + a.shape[0] * g[5] / 2); a84 = 6378137.0; e2 = 0.00669437999014
w = 1 - e2 * math.sin(phi) ** 2
east = math.radians(g[1]) * a84 * math.cos(phi) / math.sqrt(w)
north = math.radians(-g[5]) * a84 * (1 - e2) / w ** 1.5
print('%.3f %.3f %.3f %.3f' % ((columns.max() + 1 - columns.min()) * east, (rows.max() + 1 - rows.min()) * north,
                               a.shape[1] * east, a.shape[0] * north))
)";

TEST(ExportRoundTrip, TheGlbOfAnImportedCountryHasItsDataExtentInMetres) {
  std::string failure;
  RunSetup raster;
  raster.Arguments = {JacksboroNpz, "jacksboro.tif"};
  const std::string jacksboro = Made(NPZ_TO_RASTER, raster, "jacksboro.tif", failure);
  ASSERT_EQ(failure, "");
  RunSetup cut;
  cut.Arguments = {MAKE_RASTERS, "outline", "jacksboro.tif", "outline.tif"};
  cut.Files["jacksboro.tif"] = RunFile{jacksboro};
  const std::string outline = Made(PYTHON_COMMAND, cut, "outline.tif", failure);
  ASSERT_EQ(failure, "");
  RunSetup measure;
  measure.Arguments = {"-c", DataExtentScript, "outline.tif"};
  measure.Files["outline.tif"] = RunFile{outline};
  const RunResult measured = RunBinary(PYTHON_COMMAND, measure);
  ASSERT_EQ(measured.ExitStatus, 0) << measured.Errors;
  double dataX = 0, dataY = 0, wholeX = 0, wholeY = 0;
  std::istringstream figures(measured.Output);
  ASSERT_TRUE(figures >> dataX >> dataY >> wholeX >> wholeY) << measured.Output;

  RunSetup import;
  import.Arguments = {"--metres-per-unit", "2", "outline.tif", "valley.dem"};
  import.Files["outline.tif"] = RunFile{outline};
  const RunResult imported = RunBinary(TERVOLK_IMPORT_BINARY, import);
  ASSERT_EQ(imported.ExitStatus, 0) << imported.Errors;
  ASSERT_EQ(imported.Files.count("valley.dem"), 1u);
  ASSERT_EQ(imported.Files.count("valley.terrain.json"), 1u) << imported.Errors;
  const std::string& dem = imported.Files.at("valley.dem");
  const ConvertedScene scene = ConvertDem(std::vector<uint8_t>(dem.begin(), dem.end()));
  ASSERT_EQ(scene.Failure, "");

  RunSetup exporting;
  exporting.Arguments = {"VALLEY.3DS", "valley.glb"};
  exporting.Files["VALLEY.3DS"] = RunFile{scene.Bytes};
  exporting.Files["valley.terrain.json"] = RunFile{imported.Files.at("valley.terrain.json")};
  const RunResult exported = RunBinary(TERVOLK_EXPORT_BINARY, exporting);
  ASSERT_EQ(exported.ExitStatus, 0) << exported.Errors;
  EXPECT_EQ(exported.Errors, "");
  EXPECT_NE(exported.Output.find("valley.glb: terrain described by valley.terrain.json, outside the data cut away; "
                                 "1 unit = 2 m, from the description\n"),
            std::string::npos)
      << exported.Output;
  const std::string& glb = exported.Files.at("valley.glb");
  Assimp::Importer importer;
  const aiScene* read = importer.ReadFileFromMemory(glb.data(), glb.size(), aiProcess_ValidateDataStructure, "glb");
  ASSERT_NE(read, nullptr) << importer.GetErrorString();
  ASSERT_EQ(read->mNumMeshes, 1u);
  const aiMesh* mesh = read->mMeshes[0];
  double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
  for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
    low[0] = std::min(low[0], double(mesh->mVertices[i].x)), high[0] = std::max(high[0], double(mesh->mVertices[i].x));
    low[1] = std::min(low[1], double(mesh->mVertices[i].y)), high[1] = std::max(high[1], double(mesh->mVertices[i].y));
  }
  // The DEM's 258 points stand for the raster's width; the vertices are
  // every second one. The kept faces reach at most one vertex past the
  // data on each side, the last vertex inside lies at most one short of
  // it, and a point is data or not to half a step: within three vertex
  // steps, where the whole grid is kilometres wider.
  const double nearX = 3 * 2 * wholeX / 258, nearY = 3 * 2 * wholeY / 258;
  ASSERT_GT(wholeX - dataX, 2 * nearX) << "the outline leaves too little outside";
  EXPECT_NEAR(high[0] - low[0], dataX, nearX) << "data " << dataX << " m east to west";
  EXPECT_NEAR(high[1] - low[1], dataY, nearY) << "data " << dataY << " m south to north";
}

}  // namespace
