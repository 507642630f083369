// Our rasterizer against Mesa's OpenGL (llvmpipe through EGL): the same
// triangles through the same camera cover the same pixels, a pixel whose
// samples are covered in part counting as half, at the same linear depth. Cameras placed far, near, to the side,
// looking down, with banks and several lenses, over the sample's terrain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "companions/preview/preview.h"
#include "companions/scene_read/read_scene.h"
#include "tests/companions/preview/scenes.h"
#include "tests/support/gl_render.h"

namespace {

constexpr int Width = 400;
constexpr int Height = 300;
// Where both cover a pixel, linear depths differ by at most this share;
// single-precision vertices and depth buffer on the OpenGL side (the worst
// seen is 7.4e-4, with a wide lens).
constexpr double DepthTolerance = 2e-3;

// The shared cameras, and one that looks away from the terrain and sees
// none of it.
std::vector<PlacedCamera> CameraCases() {
  std::vector<PlacedCamera> cases = PlacedCameras;
  cases.push_back({"AwayFromTheTerrain", {{3870, -2000, 3000}, {3870, -9000, 3000}, 0, 50}});
  return cases;
}

TEST(Agreement, CoverageAndDepthMatchOpenGl) {
  for (const PlacedCamera& test : CameraCases()) {
    SCOPED_TRACE(test.Name);
    const ConvertedScene converted = ConvertDem(DemWithCamera(test.Camera));
    ASSERT_EQ(converted.Failure, "");
    Scene scene;
    Problem problem;
    problem = ReadScene(std::vector<uint8_t>(converted.Bytes.begin(), converted.Bytes.end()), scene);
    ASSERT_FALSE(Failed(problem)) << problem.Reason;
    PreviewOptions options;
    options.Width = Width;
    options.Height = Height;
    Drawing drawing;
    std::vector<std::string> notes;
    Problem drawn = DrawPreview(scene, options, drawing, notes);
    ASSERT_FALSE(Failed(drawn)) << drawn.Reason;
    // Depths from the centres alone, as OpenGL samples them: a pixel across
    // two faces mixes their depths.
    options.Samples = 1;
    Drawing centres;
    drawn = DrawPreview(scene, options, centres, notes);
    ASSERT_FALSE(Failed(drawn)) << drawn.Reason;

    const GlPicture gl = RenderWithGl(
        SceneCorners(scene), ViewOfCamera(drawing.Camera),
        PerspectiveAcross(drawing.FieldOfView, Width, Height, drawing.Used.Depth.Near, drawing.Used.Depth.Far), Width,
        Height);
    ASSERT_EQ(gl.Problem, "");
    // Coverage as a share: 1 for a pixel covered whole, a half for one
    // covered in part (an edge, blended), 0 for none. A pixel that one
    // covers whole and the other not at all is a disagreement; an edge pixel
    // is none, but the totals must agree too.
    double mineTotal = 0;
    double theirsTotal = 0;
    size_t either = 0;
    size_t opposite = 0;
    size_t compared = 0;
    size_t depthsApart = 0;
    double worst = 0;
    const Picture& ours = drawing.Result;
    ASSERT_EQ(ours.Covered.size(), gl.Covered.size());
    for (size_t pixel = 0; pixel < gl.Covered.size(); ++pixel) {
      const uint8_t covered = ours.Covered[pixel];
      const double mine = covered == ours.CoveredOf ? 1 : covered > 0 ? 0.5 : 0;
      const double theirs = gl.Covered[pixel] != 0 ? 1 : 0;
      mineTotal += mine;
      theirsTotal += theirs;
      either += mine > 0 || theirs > 0 ? 1 : 0;
      opposite += std::fabs(mine - theirs) == 1 ? 1 : 0;
      if (!std::isfinite(centres.Result.Depth[pixel]) || theirs == 0) continue;
      ++compared;
      const double apart = std::fabs(centres.Result.Depth[pixel] - gl.Depth[pixel]) / gl.Depth[pixel];
      worst = std::max(worst, apart);
      depthsApart += apart > DepthTolerance ? 1 : 0;
    }
    const double share = either == 0 ? 1 : 1 - static_cast<double>(opposite) / static_cast<double>(either);
    EXPECT_GE(share, 0.99) << opposite << " pixels covered whole by one and not at all by the other, of " << either
                           << " covered by either";
    EXPECT_NEAR(mineTotal, theirsTotal, 0.01 * theirsTotal) << "pixels covered, edges as halves";
    EXPECT_EQ(depthsApart, 0u) << depthsApart << " of " << compared << " pixels differ in depth by more than "
                               << DepthTolerance << ", worst " << worst;
    // Every other camera looks at the terrain: two empty pictures would agree
    // on nothing at all.
    if (std::string(test.Name) == "AwayFromTheTerrain") {
      EXPECT_EQ(either, 0u);
    } else {
      EXPECT_GT(compared, 0u);
    }
  }
}

}  // namespace
