// The size limits of the descriptions, on files: one larger than its limit
// is refused by its size before a byte of it is read (these are sparse
// files), one at the limit is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "companions/scene_read/mosaic_scenes.h"
#include "companions/scene_read/scene_terrain.h"
#include "tests/support/fresh_directory.h"

namespace {

class DescriptionSizeTest : public FreshDirectoryTest {
 protected:
  DescriptionSizeTest() : FreshDirectoryTest("description-size") {}
};

// A file of that many zero bytes that takes no room on the disk.
void SparseFile(const std::string& path, size_t bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
  close(fd);
}

TEST_F(DescriptionSizeTest, AMosaicDescriptionOverItsLimitIsRefusedByItsSize) {
  SparseFile("big.mosaic.json", LargestMosaicDescriptionBytes + 1);
  MosaicScenes mosaic;
  const Problem problem = ReadMosaicScenes("big.mosaic.json", mosaic);
  EXPECT_EQ(problem.Subject, "big.mosaic.json");
  EXPECT_EQ(problem.Reason,
            "is larger than 207162428 bytes, twice the largest mosaic description tervolk-import writes");
}

TEST_F(DescriptionSizeTest, ATerrainDescriptionIsReadUpToItsLimit) {
  const Scene scene;
  SparseFile("LUX.terrain.json", LargestDescriptionBytes);
  const SceneTerrain at = FindSceneTerrain(scene, "LUX.3DS", "");
  EXPECT_EQ(at.Warnings, std::vector<std::string>{"not a JSON object; not used"});
  SparseFile("LUX.terrain.json", LargestDescriptionBytes + 1);
  const SceneTerrain over = FindSceneTerrain(scene, "LUX.3DS", "");
  EXPECT_EQ(over.Warnings, std::vector<std::string>{"is larger than 598638 bytes, twice the largest terrain "
                                                    "description tervolk-import writes; not used"});
  const SceneTerrain named = FindSceneTerrain(scene, "LUX.3DS", "LUX.terrain.json");
  EXPECT_TRUE(named.Warnings.empty());
  EXPECT_EQ(named.Failure.Subject, "LUX.terrain.json");
  EXPECT_EQ(named.Failure.Reason,
            "is larger than 598638 bytes, twice the largest terrain description tervolk-import writes");
}

}  // namespace
