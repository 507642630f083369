// A real mosaic of 2 x 2 tiles, imported and converted by the built
// programs, read whole: neighbours' border vertices stand on the same points
// of the mosaic's coordinates, every tile's camera is the mosaic's one
// camera, a scene is found ignoring case, and a tile missing or not matching
// is refused by name with nothing kept.
#include "companions/scene_read/mosaic_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/companions/import/real_rasters.h"
#include "tests/companions/scene_read/converted_mosaic.h"
#include "tests/support/fresh_directory.h"

namespace {

constexpr size_t Side = 129;

const std::string& MadeMosaic(std::string& failure) {
  failure = TwoByTwoMosaic().Failure;
  return TwoByTwoMosaic().Folder;
}

class MosaicScenesTest : public FreshDirectoryTest {
 protected:
  MosaicScenesTest() : FreshDirectoryTest("mosaic-read") {}
  void SetUp() override {
    FreshDirectoryTest::SetUp();
    std::string failure;
    const std::string& made = MadeMosaic(failure);
    ASSERT_EQ(failure, "");
    ASSERT_EQ(RunCommand("cp -a '" + made + "/.' ."), "");
  }
};

const Vector3& Vertex(const PlacedTile& tile, size_t i, size_t j) {
  return tile.TileScene.Meshes[tile.Mesh.Index].Points[i * Side + j];
}

TEST_F(MosaicScenesTest, PlacesEveryTileSoNeighboursMeet) {
  MosaicScenes mosaic;
  const Problem problem = ReadMosaicScenes("jb.mosaic.json", mosaic);
  ASSERT_EQ(problem.Reason, "") << problem.Subject;
  ASSERT_EQ(mosaic.Tiles.size(), 4U);
  const PlacedTile& northWest = mosaic.Tiles[0];
  const PlacedTile& northEast = mosaic.Tiles[1];
  const PlacedTile& southWest = mosaic.Tiles[2];
  EXPECT_EQ(northWest.ScenePath, "JB_R1C1.3DS");
  EXPECT_EQ(Vertex(southWest, 0, 0), (Vector3{0, 0, Vertex(southWest, 0, 0)[2]}));
  EXPECT_GT(northEast.Tile.Origin[0], 0);
  EXPECT_GT(northWest.Tile.Origin[1], 0);
  for (size_t k = 0; k < Side; ++k) {
    // The west tile's last column is the east tile's first, and the south
    // tile's last row the north tile's first, bit for bit.
    EXPECT_EQ(Vertex(northWest, k, Side - 1), Vertex(northEast, k, 0)) << k;
    EXPECT_EQ(Vertex(southWest, Side - 1, k), Vertex(northWest, 0, k)) << k;
  }
  for (const PlacedTile& tile : mosaic.Tiles) {
    ASSERT_FALSE(tile.TileScene.Cameras.empty());
    for (size_t axis = 0; axis < 3; ++axis) {
      const double wanted = mosaic.Mosaic.CameraPosition[axis];
      EXPECT_NEAR(tile.TileScene.Cameras[0].Position[axis], wanted, 1e-6 * std::fabs(wanted) + 1e-3)
          << tile.ScenePath << " axis " << axis;
    }
  }
}

TEST_F(MosaicScenesTest, FindsASceneIgnoringCase) {
  ASSERT_EQ(RunCommand("mv JB_R2C2.3DS jb_r2c2.3ds"), "");
  MosaicScenes mosaic;
  const Problem problem = ReadMosaicScenes("./jb.mosaic.json", mosaic);
  ASSERT_EQ(problem.Reason, "") << problem.Subject;
  ASSERT_EQ(mosaic.Tiles.size(), 4U);
  EXPECT_EQ(mosaic.Tiles[3].ScenePath, "./jb_r2c2.3ds");
}

TEST_F(MosaicScenesTest, RefusesATileMissingOrNotMatchingByName) {
  struct Case {
    std::string Change, Reason;
    bool Exact = true;  // else Reason is how it starts, the reader's own phrase after it
  };
  const std::vector<Case> cases = {
      {"rm JB_R2C1.3DS", "tile R2C1: no scene JB_R2C1.3DS beside it (convert jb_R2C1.DEM with tervolk)"},
      {"cp JB_R1C1.3DS JB_R1C2.3DS",
       "tile R1C2: JB_R1C2.3DS is not the scene jb_R1C2.terrain.json describes (convert jb_R1C2.DEM again)"},
      {"rm jb_R2C2.terrain.json", "tile R2C2: jb_R2C2.terrain.json cannot be read: No such file or directory"},
      {"printf 'MM' > JB_R1C1.3DS", "tile R1C1: JB_R1C1.3DS: ", false},
  };
  for (const Case& c : cases) {
    std::string failure;
    ASSERT_EQ(RunCommand("rm -f ./* && cp -a '" + MadeMosaic(failure) + "/.' . && " + c.Change), "");
    MosaicScenes mosaic;
    const Problem problem = ReadMosaicScenes("jb.mosaic.json", mosaic);
    EXPECT_EQ(problem.Subject, "jb.mosaic.json") << c.Change;
    if (c.Exact) {
      EXPECT_EQ(problem.Reason, c.Reason) << c.Change;
    } else {
      EXPECT_EQ(problem.Reason.substr(0, c.Reason.size()), c.Reason) << c.Change;
      EXPECT_GT(problem.Reason.size(), c.Reason.size()) << c.Change;
    }
    EXPECT_TRUE(mosaic.Tiles.empty()) << c.Change;
  }
}

}  // namespace
