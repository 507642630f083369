// The largest outputs: the glb's lower estimate and the STL's exact size,
// each refused just past its limit and written at it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "companions/export/output_size.h"
#include "companions/export/print_solid.h"
#include "companions/export/stl.h"

namespace {

TEST(GlbBytesAtLeast, CountsEveryMeshsVerticesAndFaces) {
  Scene scene;
  scene.Meshes.resize(2);
  scene.Meshes[0].Points.assign(size_t{129} * 129, Vector3{0, 0, 0});
  scene.Meshes[0].Faces.assign(size_t{2} * 128 * 128, {0, 1, 2});
  // The second mesh has vertices but no faces, and its three points still count: 36 * (16641 + 3)
  // + 6 * 32768 = 795792.
  scene.Meshes[1].Points.assign(3, Vector3{0, 0, 0});
  EXPECT_EQ(GlbBytesAtLeast(scene), 36.0 * (129 * 129 + 3) + 6.0 * 2 * 128 * 128);
  EXPECT_EQ(GlbBytesAtLeast(Scene{}), 0.0);
}

TEST(GlbTooLarge, RefusesPastTwoGibibytesOnly) {
  EXPECT_EQ(GlbTooLarge(0), "");
  // Exactly 2048 * 1048576 bytes, so the limit itself is accepted.
  EXPECT_EQ(GlbTooLarge(2147483648.0), "");
  // One byte over still reads as 2048 MiB, which is why the message says "more than".
  EXPECT_EQ(GlbTooLarge(2147483649.0), "would make a glb of more than 2048 MiB, past the 2048 MiB a glb holds");
  EXPECT_EQ(GlbTooLarge(3.5 * 1073741824.0), "would make a glb of more than 3584 MiB, past the 2048 MiB a glb holds");
}

TEST(StlTooLarge, RefusesPastTwentyMillionTrianglesWithTheExactSize) {
  EXPECT_EQ(StlTooLarge(0), "");
  EXPECT_EQ(StlTooLarge(20000000), "");
  // 84 bytes and 50 for each triangle: 84 + 50 * 20000001 = 1000000134.
  EXPECT_EQ(StlTooLarge(20000001),
            "would make an STL of 20000001 triangles (1000000134 bytes), past the 20000000 triangles (1000000084 "
            "bytes) that slicers load");
}

TEST(StlBytesFor, IsTheSizeTheWriterMakes) {
  // Small counts tie the formula to the writer's real output; zero triangles still take 84 bytes.
  for (const size_t count : {0, 1, 7}) {
    const std::vector<PrintTriangle> triangles(count);
    EXPECT_EQ(StlBytesFor(count), StlBytes(triangles).size()) << count;
  }
  // The size at the limit is checked by number alone, without building twenty million triangles.
  EXPECT_EQ(StlBytesFor(20000000), uint64_t{1000000084});
}

}  // namespace
