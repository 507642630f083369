// A scene's terrain description: the terrain mesh recognised in a scene,
// the description found beside the scene ignoring case, and used only when
// it matches the scene exactly.
#include "companions/scene_read/scene_terrain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fresh_directory.h"

namespace {

// A converted terrain's mesh: x and y accumulated in 32-bit floats.
Scene TerrainScene(float spacingX, float spacingY) {
  Scene scene;
  scene.Meshes.resize(2);
  scene.Meshes[0].Name = "Box";
  scene.Meshes[0].Points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  SceneMesh& mesh = scene.Meshes[1];
  mesh.Name = "Landscape";
  float y = 0;
  for (int i = 0; i < 129; ++i) {
    float x = 0;
    for (int j = 0; j < 129; ++j) {
      mesh.Points.push_back({x, y, static_cast<double>((i * 131 + j * 17) % 900 - 300)});
      x += 2 * spacingX;
    }
    y += 2 * spacingY;
  }
  return scene;
}

TerrainDescription DescriptionOf(const Scene& scene, float spacingX, float spacingY) {
  TerrainDescription d;
  d.Source = "source.tif";
  d.MetresPerUnit = 2;
  d.Spacing = {spacingX, spacingY};
  std::vector<int16_t> heights;
  for (const Vector3& p : scene.Meshes[1].Points) heights.push_back(static_cast<int16_t>(p[2]));
  d.HeightsSha256 = SceneHeightsSha256(heights);
  d.Points.assign(258 * 258, PointKind::Data);
  d.Points[2 * 258 + 4] = PointKind::Outside;
  return d;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FindTerrainMesh, FindsTheGridAndItsSpacings) {
  const Scene scene = TerrainScene(0.1f, 116.3f);
  const std::optional<TerrainMesh> mesh = FindTerrainMesh(scene);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->Index, 1u);
  EXPECT_EQ(mesh->Spacing[0], 0.1f);
  EXPECT_EQ(mesh->Spacing[1], 116.3f);
  ASSERT_EQ(mesh->Heights.size(), 16641u);
  EXPECT_EQ(mesh->Heights[129 + 1], (131 + 17) % 900 - 300);
}

TEST(FindTerrainMesh, RefusesMeshesThatAreNotAConvertedTerrain) {
  const auto spoiled = [](size_t point, size_t axis, double value) {
    Scene scene = TerrainScene(30, 30);
    scene.Meshes[1].Points[point][axis] = value;
    return FindTerrainMesh(scene).has_value();
  };
  EXPECT_FALSE(spoiled(500, 2, 12.5));   // a height that is not whole
  EXPECT_FALSE(spoiled(500, 2, 40000));  // nor 16-bit
  EXPECT_FALSE(spoiled(500, 0, 1));      // a column out of line
  EXPECT_FALSE(spoiled(0, 1, 5));        // not from the origin
  Scene fewer = TerrainScene(30, 30);
  fewer.Meshes[1].Points.pop_back();
  EXPECT_FALSE(FindTerrainMesh(fewer).has_value());
}

class SceneTerrainTest : public FreshDirectoryTest {
 protected:
  SceneTerrainTest() : FreshDirectoryTest("scene-terrain") {}
};

TEST_F(SceneTerrainTest, UsesTheMatchingDescriptionBesideTheScene) {
  const Scene scene = TerrainScene(58.15f, 61.65f);
  Write("lux.terrain.json", DescriptionJson(DescriptionOf(scene, 58.15f, 61.65f)));
  const SceneTerrain terrain = FindSceneTerrain(scene, "LUX.3DS", "");
  EXPECT_EQ(terrain.Path, "lux.terrain.json");
  EXPECT_TRUE(terrain.Warnings.empty());
  ASSERT_TRUE(terrain.Description);
  EXPECT_EQ(terrain.Description->MetresPerUnit, 2);
  EXPECT_EQ(VertexKind(*terrain.Description, 129 + 2), PointKind::Outside);
  EXPECT_EQ(VertexKind(*terrain.Description, 129 + 1), PointKind::Data);
}

TEST_F(SceneTerrainTest, PrefersTheExactNameThenTheFirstInByteOrder) {
  ASSERT_EQ(mkdir("maps", 0755), 0);
  Write("maps/lux.terrain.json", "");
  Write("maps/Lux.terrain.json", "");
  EXPECT_EQ(DescriptionBeside("maps/LUX.3DS"), "maps/Lux.terrain.json");
  Write("maps/LUX.terrain.json", "");
  EXPECT_EQ(DescriptionBeside("maps/LUX.3DS"), "maps/LUX.terrain.json");
  EXPECT_EQ(DescriptionBeside("maps/lux.old.3ds"), "maps/lux.terrain.json");
  EXPECT_EQ(DescriptionBeside("maps/ALPS.3DS"), "");
  EXPECT_EQ(DescriptionBeside("nowhere/LUX.3DS"), "");
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Beside the scene, a description that does not fit is passed over with a
// warning. Named, one of another scene or version is too, but one that is
// no description stops the run, naming the file: a mistyped name or a
// damaged file is not passed over.
TEST_F(SceneTerrainTest, WarnsAndGoesOnWithoutADescriptionThatDoesNotFit) {
  const Scene scene = TerrainScene(30, 30);
  TerrainDescription other = DescriptionOf(scene, 30, 30);
  other.HeightsSha256[0] = other.HeightsSha256[0] == '0' ? '1' : '0';
  const std::string good = DescriptionJson(DescriptionOf(scene, 30, 30));
  Write("b.dem", "");
  const std::string deep =
      "{\"format\": \"tervolk terrain description\", \"version\": 1, \"source\": " + std::string(100000, '[') +
      std::string(100000, ']') + "}";
  const struct {
    std::string Name, Text, Problem;
    bool Refused;  // when named
  } cases[] = {
      {"a", DescriptionJson(other),
       "describes another scene (its fingerprint does not match); not used (convert a.DEM again, or give "
       "--no-terrain)",
       false},
      // The DEM beside it as it is spelt there.
      {"b", DescriptionJson(DescriptionOf(scene, 30, 31)),
       "describes another scene (its fingerprint does not match); not used (convert b.dem again, or give "
       "--no-terrain)",
       false},
      {"c", "{\"format\": \"tervolk terrain description\", \"version\": 7}",
       "version 7 is not known (this program reads 1); not used", false},
      {"d", "[]", "not a JSON object", true},
      {"e", Replaced(good, "\"format\": \"tervolk terrain description\"", "\"format\": 5"),
       "\"format\" must be a text, not 5", true},
      {"f", Replaced(good, "\"metres_per_unit\": 2.0", "\"metres_per_unit\": 1e-45"),
       "\"metres_per_unit\" is 1e-45: it must be at least 1.2e-38 and finite", true},
      {"g", deep, "nests arrays and objects more than 64 levels deep", true},
      {"h", std::string(LargestDescriptionBytes + 1, ' '),
       "is larger than 598638 bytes, twice the largest terrain description tervolk-import writes", true},
  };
  for (const auto& test : cases) {
    const std::string path = test.Name + ".terrain.json";
    Write(path, test.Text);
    const SceneTerrain beside = FindSceneTerrain(scene, test.Name + ".3DS", "");
    EXPECT_FALSE(beside.Description) << test.Name;
    EXPECT_EQ(beside.Path, path);
    EXPECT_EQ(beside.Failure.Reason, "") << test.Name;
    const std::string warning = test.Problem + (test.Refused ? "; not used" : "");
    EXPECT_EQ(beside.Warnings, std::vector<std::string>{warning}) << test.Name;

    const SceneTerrain named = FindSceneTerrain(scene, "A.3DS", path);
    EXPECT_FALSE(named.Description) << test.Name;
    EXPECT_EQ(named.Path, path);
    if (test.Refused) {
      EXPECT_TRUE(named.Warnings.empty()) << test.Name;
      EXPECT_EQ(named.Failure.Subject, path);
      EXPECT_EQ(named.Failure.Reason, test.Problem);
    } else {
      EXPECT_EQ(named.Failure.Reason, "") << test.Name;
      EXPECT_EQ(named.Warnings, std::vector<std::string>{test.Problem}) << test.Name;
    }
  }
}

}  // namespace

namespace {

// A description whose DEM points are outside the data except where `data`
// says, at the vertices' points (2i, 2j).
TerrainDescription OutsideExcept(const std::function<bool(size_t, size_t)>& data) {
  TerrainDescription d;
  d.Points.assign(258 * 258, PointKind::Outside);
  for (size_t i = 0; i < 129; ++i) {
    for (size_t j = 0; j < 129; ++j) {
      if (data(i, j)) d.Points[2 * i * 258 + 2 * j] = PointKind::Data;
    }
  }
  return d;
}

// A description found beside the scene that cannot be read is passed over
// with a warning; one the user named stops the run, naming the file.
TEST_F(SceneTerrainTest, ANamedDescriptionThatCannotBeReadIsAFailure) {
  const Scene scene = TerrainScene(30, 30);
  ASSERT_EQ(mkdir("LUX.terrain.json", 0755), 0);
  const SceneTerrain beside = FindSceneTerrain(scene, "LUX.3DS", "");
  EXPECT_FALSE(beside.Description);
  EXPECT_EQ(beside.Failure.Reason, "");
  ASSERT_EQ(beside.Warnings.size(), 1u);
  EXPECT_EQ(beside.Path, "LUX.terrain.json");
  EXPECT_EQ(beside.Warnings[0], "cannot be read: Is a directory; not used");

  const SceneTerrain named = FindSceneTerrain(scene, "LUX.3DS", "gone.json");
  EXPECT_FALSE(named.Description);
  EXPECT_TRUE(named.Warnings.empty());
  EXPECT_EQ(named.Failure.Subject, "gone.json");
  EXPECT_EQ(named.Failure.Reason, "cannot read: No such file or directory");
}

TEST(FacesInsideTheData, DropsOnlyFacesWhollyOutside) {
  SceneMesh mesh;
  mesh.Faces = {{0, 1, 129}, {1, 130, 129}, {2, 3, 131}, {5000, 5001, 5129}};
  const TerrainDescription d = OutsideExcept([](size_t i, size_t j) { return i == 0 && j == 0; });
  EXPECT_EQ(FacesInsideTheData(mesh, d), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST(CellsOfTheSolid, JoinsCellsThatMeetAtACornerOnly) {
  // Two data vertices on a diagonal, with nothing else in the data.
  const TerrainDescription d =
      OutsideExcept([](size_t i, size_t j) { return (i == 10 && j == 10) || (i == 12 && j == 12); });
  const std::vector<uint8_t> cells = CellsOfTheSolid(d);
  const auto kept = [&](size_t i, size_t j) { return cells[i * 128 + j] != 0; };
  // Each data vertex keeps its four cells; the two blocks meet at vertex
  // (11, 11) only, so a cell beside both is added.
  EXPECT_TRUE(kept(9, 9) && kept(10, 10) && kept(11, 11) && kept(12, 12));
  EXPECT_TRUE(kept(10, 11) || kept(11, 10));
  // No 2 x 2 block is left holding a diagonal pair alone.
  for (size_t i = 0; i + 1 < 128; ++i) {
    for (size_t j = 0; j + 1 < 128; ++j) {
      const bool a = kept(i, j), b = kept(i, j + 1), c = kept(i + 1, j), e = kept(i + 1, j + 1);
      ASSERT_FALSE((a && e && !b && !c) || (b && c && !a && !e)) << i << ", " << j;
    }
  }
  size_t count = 0;
  for (uint8_t cell : cells) count += cell;
  EXPECT_EQ(count, 9u);
}

TEST(CellsOfTheSolid, KeepsEveryCellOfADescriptionWithoutOutside) {
  const TerrainDescription d = OutsideExcept([](size_t, size_t) { return true; });
  const std::vector<uint8_t> cells = CellsOfTheSolid(d);
  EXPECT_EQ(std::count(cells.begin(), cells.end(), 1), 128 * 128);
}

}  // namespace
