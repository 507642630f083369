// The colours of a scene's heights: the relative ramp over the scene's own
// range without a description; with one, the source's elevation in metres
// (scene z x metres per unit / exaggeration - offset), percentages over the
// data alone; a mesh's material kept; the palette an option names.
#include "companions/scene_read/height_colours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "tests/support/fresh_directory.h"

namespace {

Vector3 Bytes(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

void ExpectColour(const Vector3& got, const Vector3& want, const std::string& what, double tolerance = 1e-9) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << ", channel " << i;
}

Palette Read(const std::string& text) {
  const PaletteRead read = ReadPalette(text);
  EXPECT_EQ(read.Problem, "") << text;
  return read.Result;
}

// A converted terrain of 129 x 129 points 10 units apart, heights from the
// function, and its description with every point data.
Scene Terrain(int (*height)(int row, int column)) {
  Scene scene;
  SceneMesh& mesh = scene.Meshes.emplace_back();
  mesh.Name = "Landscape";
  for (int i = 0; i < 129; ++i) {
    for (int j = 0; j < 129; ++j) mesh.Points.push_back({j * 10.0, i * 10.0, static_cast<double>(height(i, j))});
  }
  return scene;
}

TerrainDescription AllData(double metresPerUnit, double exaggeration, double offset) {
  TerrainDescription d;
  d.MetresPerUnit = metresPerUnit;
  d.VerticalExaggeration = exaggeration;
  d.HeightOffsetMetres = offset;
  d.Points.assign(size_t{258} * 258, PointKind::Data);
  return d;
}

// The DEM point vertex (row, column) stands on.
PointKind& KindAt(TerrainDescription& d, int row, int column) { return d.Points[size_t(2 * row) * 258 + 2 * column]; }

TEST(HeightColours, WithoutADescriptionTheRampRunsOverTheScenesOwnHeights) {
  Scene scene = Terrain([](int i, int) { return 100 + 3 * i; });  // 100 to 484
  SceneMesh& other = scene.Meshes.emplace_back();
  other.Points = {{0, 0, 700}};  // the scene's highest point, in another mesh
  const HeightColouring colouring = ColouringOfScene(scene, std::nullopt, nullptr);
  EXPECT_FALSE(colouring.InMetres);
  const std::vector<Vector3> colours = PointColours(scene.Meshes[0], colouring);
  ASSERT_EQ(colours.size(), 129u * 129u);
  ExpectColour(colours[0], Bytes(61, 133, 51), "lowest: lowland green");
  ExpectColour(PointColours(other, colouring)[0], Bytes(247, 247, 250), "highest: snow");
  // 45 % of 100 to 700 is 370 (row 90): upland brown.
  ExpectColour(colours[90 * 129], Bytes(143, 112, 66), "upland");
  // Continuous: one row up is a small step in colour.
  for (size_t row = 1; row < 129; ++row) {
    for (size_t c = 0; c < 3; ++c) ASSERT_LT(std::fabs(colours[row * 129][c] - colours[(row - 1) * 129][c]), 0.02);
  }
  const Scene flat = Terrain([](int, int) { return 7; });
  ExpectColour(PointColours(flat.Meshes[0], ColouringOfScene(flat, std::nullopt, nullptr))[500], Bytes(61, 133, 51),
               "a flat scene is lowland");
}

TEST(HeightColours, WithADescriptionThePaletteReadsTheSourcesMetres) {
  // 1 unit = 2 m, heights x4, 100 m added before the exaggeration: a scene z
  // is (metres + 100) x 4 / 2, so z 200 is 0 m and z 400 is 100 m.
  const Scene scene = Terrain([](int i, int j) { return 200 + i + j; });  // 200 to 456
  const TerrainDescription d = AllData(2, 4, 100);
  const Palette grey = Read("0 0 0 0\n100 200 100 50\n");
  const HeightColouring colouring = ColouringOfScene(scene, grey, &d);
  EXPECT_TRUE(colouring.InMetres);
  const std::vector<Vector3> colours = PointColours(scene.Meshes[0], colouring);
  ExpectColour(colours[0], Bytes(0, 0, 0), "z 200: 0 m");
  ExpectColour(colours[100 * 129 + 100], Bytes(200, 100, 50), "z 400: 100 m");
  ExpectColour(colours[50 * 129 + 50], Bytes(100, 50, 25), "z 300: 50 m");
  ExpectColour(colours[128 * 129 + 128], Bytes(200, 100, 50), "z 456: 128 m, past the last entry");
}

TEST(HeightColours, TheDefaultWithADescriptionIsTheSeaBelowZeroMetres) {
  // 1 unit = 10 m: rows below 64 are under the sea.
  const Scene scene = Terrain([](int i, int) { return (i - 64) * 5; });
  const TerrainDescription d = AllData(10, 1, 0);
  const std::vector<Vector3> colours = PointColours(scene.Meshes[0], ColouringOfScene(scene, std::nullopt, &d));
  for (int row = 0; row < 129; row += 8) {
    const Vector3& c = colours[size_t(row) * 129];
    const bool blue = c[2] > c[0] && c[2] > c[1];
    EXPECT_EQ(blue, row < 64) << "row " << row << " at " << (row - 64) * 50 << " m";
  }
  // 88 m hills stay lowland green, though they are the scene's highest.
  const Scene hills = Terrain([](int i, int) { return i * 88 / 128; });
  const TerrainDescription metre = AllData(1, 1, 0);
  const Vector3 top = PointColours(hills.Meshes[0], ColouringOfScene(hills, std::nullopt, &metre))[128 * 129];
  EXPECT_GT(top[1], top[0]);
  EXPECT_GT(top[1], top[2]);
}

TEST(HeightColours, PercentagesSpanTheDataAloneNotWhatLiesOutside) {
  // Data from 0 to 128 units; the outside's apron far below at -5000.
  const Scene scene = Terrain([](int i, int j) { return j < 10 ? -5000 : i; });
  TerrainDescription d = AllData(1, 1, 0);
  for (int i = 0; i < 129; ++i) {
    for (int j = 0; j < 10; ++j) KindAt(d, i, j) = PointKind::Outside;
  }
  const Palette ramp = Read("0% 0 0 0\n100% 255 255 255\n");
  const std::vector<Vector3> colours = PointColours(scene.Meshes[0], ColouringOfScene(scene, ramp, &d));
  ExpectColour(colours[0 * 129 + 20], Bytes(0, 0, 0), "the data's lowest");
  ExpectColour(colours[128 * 129 + 20], Bytes(255, 255, 255), "the data's highest");
  ExpectColour(colours[64 * 129 + 20], {0.5, 0.5, 0.5}, "halfway");
  ExpectColour(colours[64 * 129 + 0], Bytes(0, 0, 0), "outside, below the data");
  // Without the description every point counts, the apron too.
  const std::vector<Vector3> whole = PointColours(scene.Meshes[0], ColouringOfScene(scene, ramp, nullptr));
  EXPECT_NEAR(whole[64 * 129 + 20][0], 5064.0 / 5128.0, 1e-9);
}

TEST(HeightColours, AMeshWithAMaterialKeepsItsColour) {
  Scene scene = Terrain([](int i, int) { return i; });
  scene.Meshes[0].HasMaterialColour = true;
  scene.Meshes[0].MaterialColour = {0.1, 0.2, 0.3};
  const TerrainDescription d = AllData(1, 1, 0);
  for (const TerrainDescription* description : {static_cast<const TerrainDescription*>(nullptr), &d}) {
    const std::vector<Vector3> colours =
        PointColours(scene.Meshes[0], ColouringOfScene(scene, std::nullopt, description));
    ExpectColour(colours[128 * 129], {0.1, 0.2, 0.3}, "material");
  }
}

class NamedPaletteTest : public FreshDirectoryTest {
 protected:
  NamedPaletteTest() : FreshDirectoryTest("named-palette") {}
};

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST_F(NamedPaletteTest, ReadsBuiltInNamesAndFilesAndNamesTheLineItCannotRead) {
  Palette palette;
  std::string note;
  ASSERT_FALSE(Failed(NamedPalette("grey", palette, note)));
  EXPECT_EQ(note, "");
  ExpectColour(PaletteColour(ResolvePalette(palette, 0, 10), 10), Bytes(255, 255, 255), "grey's top");

  Write("sea.txt", "# sea and land\n-1 0 0 255\n0,0,255,0\n");
  ASSERT_FALSE(Failed(NamedPalette("sea.txt", palette, note)));
  ExpectColour(PaletteColour(ResolvePalette(palette, 0, 0), -0.5), Bytes(0, 128, 128), "the file's blend", 0.003);

  Write("bad.txt", "0 0 0 0\n# fine\n10 red green\n");
  Problem problem = NamedPalette("bad.txt", palette, note);
  EXPECT_EQ(problem.Subject, "bad.txt");
  EXPECT_EQ(problem.Reason, "line 3: more fields after the colour name \"red\"");

  problem = NamedPalette("missing.txt", palette, note);
  EXPECT_EQ(problem.Subject, "missing.txt");
  EXPECT_EQ(problem.Reason,
            "cannot be read: No such file or directory (nor is it a built-in palette: terrain, relative, grey)");
  problem = NamedPalette(".", palette, note);
  EXPECT_EQ(problem.Reason, "cannot be read: Is a directory");
}

TEST_F(NamedPaletteTest, ABuiltInNameWinsOverAFileOfThatNameAndSaysSo) {
  Write("terrain", "0 255 0 0\n");
  Palette palette;
  std::string note;
  ASSERT_FALSE(Failed(NamedPalette("terrain", palette, note)));
  EXPECT_EQ(palette.Entries.size(), BuiltInPalette("terrain")->Entries.size());
  EXPECT_EQ(note, "the built-in palette \"terrain\", not the file of that name (write ./terrain for the file)");
  ASSERT_FALSE(Failed(NamedPalette("./terrain", palette, note)));
  ASSERT_EQ(palette.Entries.size(), 1u);
  ExpectColour(palette.Entries[0].Colour, Bytes(255, 0, 0), "the file");
}

TEST(PaletteUnitsNote, OnlyForHeightsOnASceneWithoutADescription) {
  const TerrainDescription d = AllData(1, 1, 0);
  EXPECT_EQ(PaletteUnitsNote(*BuiltInPalette("terrain"), nullptr),
            "the scene has no terrain description, so the palette's heights are taken as the scene's own units");
  EXPECT_EQ(PaletteUnitsNote(*BuiltInPalette("terrain"), &d), "");
  EXPECT_EQ(PaletteUnitsNote(*BuiltInPalette("relative"), nullptr), "");
}

}  // namespace
