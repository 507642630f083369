// Cast shadows and anti-aliased edges on scenes whose answer is known: a
// block on a plane, lit from one side, leaves a dark strip of the length the
// light's rays give on its far side and none on its near side, through a
// camera and on the map; the edges of a plane against the background, and
// between two faces, blend.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "companions/preview/cast_shadows.h"
#include "companions/preview/preview.h"
#include "companions/preview/raster.h"
#include "companions/preview/shade.h"
#include "companions/preview/shadow_map.h"
#include "companions/preview/view.h"
#include "companions/scene_read/conventions.h"

namespace {

// The plane z = 0 over -100 to 100 in x and y, white, and a white block on
// it over x -10 to 10, y 30 to 50, z 0 to 20 (a closed box).
constexpr double BlockTop = 20;
constexpr double BlockFarSide = 10;
constexpr double StripY = 40;
// The light, to the west (-x) and high.
constexpr Vector3 LightAt = {-1000, StripY, 1000};

SceneMesh White(std::vector<Vector3> points, std::vector<std::array<uint32_t, 3>> faces) {
  SceneMesh mesh;
  mesh.Points = std::move(points);
  mesh.Faces = std::move(faces);
  mesh.HasMaterialColour = true;
  mesh.MaterialColour = {1, 1, 1};
  return mesh;
}

Scene BlockOnPlane() {
  Scene scene;
  scene.Meshes.push_back(
      White({{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}}, {{0, 1, 2}, {0, 2, 3}}));
  std::vector<Vector3> corners;
  corners.reserve(8);
  for (int i = 0; i < 8; ++i) {
    corners.push_back(
        {(i & 1) != 0 ? BlockFarSide : -BlockFarSide, (i & 2) != 0 ? 50.0 : 30.0, (i & 4) != 0 ? BlockTop : 0.0});
  }
  scene.Meshes.push_back(White(corners, {{0, 2, 1},
                                         {1, 2, 3},
                                         {4, 5, 6},
                                         {5, 7, 6},
                                         {0, 1, 4},
                                         {1, 5, 4},
                                         {2, 6, 3},
                                         {3, 6, 7},
                                         {0, 4, 2},
                                         {2, 4, 6},
                                         {1, 3, 5},
                                         {3, 7, 5}}));
  SceneCamera camera;
  camera.Name = "Above";
  camera.Position = {0, -1, 600};
  camera.Target = {0, 0, 0};
  camera.FieldOfViewDegrees = 30;
  camera.FarRange = 10000;
  scene.Cameras.push_back(camera);
  SceneLight light;
  light.Position = LightAt;
  scene.Lights.push_back(light);
  return scene;
}

// Where the ray from the light over the block's far top edge meets the
// plane, along the strip's line.
double ShadowEnd() { return BlockFarSide + BlockTop * (BlockFarSide - LightAt[0]) / (LightAt[2] - BlockTop); }

// The red channel of the pixel that shows the plane's point (x, StripY, 0).
int RedAt(const Drawing& drawing, double x) {
  double px = 0;
  double py = 0;
  ToPicture(drawing.Used, ToCamera(drawing.Used, {x, StripY, 0}), px, py);
  const auto column = static_cast<size_t>(px);
  const auto row = static_cast<size_t>(py);
  return drawing.Result.Rgb[(row * static_cast<size_t>(drawing.Result.Width) + column) * 3];
}

Drawing Draw(const Scene& scene, bool map) {
  PreviewOptions options;
  options.Width = 640;
  options.Height = 480;
  options.Map = map;
  Drawing drawing;
  std::vector<std::string> notes;
  const Problem drawn = DrawPreview(scene, options, drawing, notes);
  EXPECT_FALSE(Failed(drawn)) << drawn.Reason;
  return drawing;
}

// Each point of the strip's line is as lit as on the plane alone, but on
// the block's far side up to where its top edge's shadow ends, where it
// has the ambient term alone.
TEST(Shadow, BlockLeavesAStripOfTheRaysLengthOnItsFarSideOnly) {
  const Scene scene = BlockOnPlane();
  Scene plane = scene;
  plane.Meshes.pop_back();
  const int dark = static_cast<int>(std::lround(255 * AmbientLight));
  const double end = ShadowEnd();
  ASSERT_NEAR(end, 30.6, 0.1);
  for (const bool map : {false, true}) {
    SCOPED_TRACE(map ? "map" : "camera");
    const Drawing drawing = Draw(scene, map);
    const Drawing alone = Draw(plane, map);
    // A unit of the plane is a few pixels: two units from every edge of the
    // strip keeps clear of its blended pixels and of the shadow map's texels.
    size_t lit = 0;
    size_t shadowed = 0;
    for (int step = -196; step <= 196; ++step) {
      const double x = step / 2.0;
      SCOPED_TRACE("x " + std::to_string(x));
      if (x > -BlockFarSide - 2 && x < BlockFarSide + 2) continue;
      if (std::fabs(x - end) < 2) continue;
      const bool inShadow = x > BlockFarSide && x < end;
      const int unshadowed = RedAt(alone, x);
      ASSERT_GT(unshadowed, dark + 100);
      EXPECT_NEAR(RedAt(drawing, x), inShadow ? dark : unshadowed, 1);
      (inShadow ? shadowed : lit) += 1;
    }
    EXPECT_GT(lit, 250u);
    EXPECT_GT(shadowed, 30u);
  }
}

// A camera at the origin looking along +y, z up, 90 degrees across, four
// samples a pixel.
View SampledView(int width, int height) {
  View view = CameraView(CameraFrame{}, 90, ClampDepthRange(0.01, 1000), width, height);
  view.Samples = AntiAliasSamples;
  return view;
}

ShadedCorner AtPixel(const View& view, double x, double y, double depth, Vector3 colour) {
  ShadedCorner corner;
  corner.At.Depth = depth;
  corner.At.X = (x - view.Width / 2.0) / view.Focal * depth;
  corner.At.Y = (view.Height / 2.0 - y) / view.Focal * depth;
  corner.Colour = colour;
  return corner;
}

// A white square with slanted sides on black, and a red and a blue face
// meeting along a slanted line: pixels the edges cross are neither colour
// but between, pixels away from them one or the other exactly, and the
// covered share counts the edges' pixels in part.
TEST(AntiAliasing, EdgesBlendAgainstTheBackgroundAndBetweenFaces) {
  const View view = SampledView(64, 64);
  const uint8_t black[3] = {0, 0, 0};
  Picture picture = BlankPicture(view, black);
  ASSERT_EQ(picture.Samples, AntiAliasSamples);
  const Vector3 white = {1, 1, 1};
  const ShadedCorner square[2][3] = {
      {AtPixel(view, 10, 4.3, 5, white), AtPixel(view, 30.7, 10, 5, white), AtPixel(view, 24, 30.2, 5, white)},
      {AtPixel(view, 10, 4.3, 5, white), AtPixel(view, 24, 30.2, 5, white), AtPixel(view, 3.4, 24, 5, white)}};
  for (const auto& face : square) DrawTriangle(view, face, picture);
  const Vector3 red = {1, 0, 0};
  const Vector3 blue = {0, 0, 1};
  const ShadedCorner meeting[2][3] = {
      {AtPixel(view, 36, 36, 5, red), AtPixel(view, 60, 36, 5, red), AtPixel(view, 36, 60, 5, red)},
      {AtPixel(view, 60, 36, 5, blue), AtPixel(view, 60, 60, 5, blue), AtPixel(view, 36, 60, 5, blue)}};
  for (const auto& face : meeting) DrawTriangle(view, face, picture);
  ResolvePicture(picture);
  ASSERT_EQ(picture.Samples, 1);
  ASSERT_EQ(picture.Rgb.size(), 64u * 64u * 3u);
  size_t greys = 0;
  size_t purples = 0;
  for (size_t row = 0; row < 64; ++row) {
    for (size_t column = 0; column < 64; ++column) {
      const uint8_t* rgb = &picture.Rgb[(row * 64 + column) * 3];
      const uint8_t covered = picture.Covered[row * 64 + column];
      if (column < 32 && row < 32) {
        // Grey exactly where the square covers the pixel in part.
        EXPECT_EQ(rgb[0], rgb[2]);
        const bool grey = rgb[0] > 0 && rgb[0] < 255;
        EXPECT_EQ(grey, covered > 0 && covered < AntiAliasSamples) << column << "," << row;
        EXPECT_EQ(rgb[0], (255 * covered + 2) / 4) << column << "," << row;
        greys += grey ? 1 : 0;
      } else if (column >= 38 && row >= 38 && column <= 58 && row <= 58) {
        // Red, blue, or a mix of both along the diagonal x + y = 96.
        EXPECT_EQ(rgb[1], 0);
        EXPECT_NEAR(rgb[0] + rgb[2], 255, 1) << column << "," << row;
        const bool mixed = rgb[0] > 0 && rgb[2] > 0;
        const double away = std::fabs(static_cast<double>(column + row) + 1 - 96) / std::sqrt(2.0);
        if (away > 0.75) {
          EXPECT_FALSE(mixed) << column << "," << row;
        }
        purples += mixed ? 1 : 0;
      }
    }
  }
  // Four slanted sides some 20 pixels long, and a diagonal of 21 pixels.
  EXPECT_GT(greys, 40u);
  EXPECT_GT(purples, 15u);
}

// Faces on the plane and the block, some wholly lit, some wholly in the
// block's shadow, some across its edge: where the shortcut for a whole face
// gives a share, the lookup at every point inside the face (in perspective
// and on the map) gives that share too, and the shortcut answers for most
// of the small faces.
TEST(Shadow, AFaceGivenOneShareHasItAtEveryPointInside) {
  const Scene scene = BlockOnPlane();
  const SceneBox box = BoxOfScene(scene);
  const Shadows shadows = CastShadows(scene, box, scene.Lights, 640);
  ASSERT_EQ(shadows.Maps.size(), 1u);
  for (const bool map : {false, true}) {
    SCOPED_TRACE(map ? "map" : "camera");
    const Drawing drawing = Draw(scene, map);
    const View& view = drawing.Used;
    const std::vector<ShadowProbe> probes = ProbesFor(view, shadows.Maps);
    auto placed = [&](const Vector3& point) {
      const CameraPoint at = ToCamera(view, point);
      PicturePoint p;
      ToPicture(view, at, p.X, p.Y);
      p.Depth = at.Depth;
      return p;
    };
    size_t answered = 0;
    size_t shadowed = 0;
    size_t faces = 0;
    // Triangles of one to four units over the plane and the block's top.
    for (const double size : {1.0, 2.5, 4.0}) {
      for (double x = -60; x < 60; x += size) {
        for (double y = 20; y < 60; y += size) {
          const double z = x > -BlockFarSide && x + size < BlockFarSide && y > 30 && y + size < 50 ? BlockTop : 0;
          const PicturePoint corners[3] = {placed({x, y, z}), placed({x + size, y, z}), placed({x, y + size, z})};
          ++faces;
          double share = -1;
          if (!SameShareOverTriangle(probes, corners, share)) continue;
          ++answered;
          shadowed += share < 1 ? 1 : 0;
          // Points inside, as barycentric weights in the picture.
          for (int i = 1; i < 8; ++i) {
            for (int j = 1; i + j < 8; ++j) {
              const double w[3] = {i / 8.0, j / 8.0, (8 - i - j) / 8.0};
              double px = 0;
              double py = 0;
              double inverse = 0;
              double depth = 0;
              for (int c = 0; c < 3; ++c) {
                px += w[c] * corners[c].X;
                py += w[c] * corners[c].Y;
                inverse += w[c] / corners[c].Depth;
                depth += w[c] * corners[c].Depth;
              }
              const double d = map ? depth : 1 / inverse;
              ASSERT_EQ(UnblockedShare(probes, px, py, d), share)
                  << "face at " << x << ", " << y << " of size " << size << ", point " << i << ", " << j;
            }
          }
        }
      }
    }
    EXPECT_GT(answered, faces * 3 / 4);
    EXPECT_GT(shadowed, 20u);
  }
}

}  // namespace
