// The rasterizer on its own: the fill rule leaves no gap and no pixel twice
// where faces meet, faces across the near plane are cut, not turned inside
// out, colour is interpolated in perspective, the nearer face wins in
// either order, and the PNG bytes decode to the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "companions/preview/png.h"
#include "companions/preview/raster.h"
#include "companions/preview/view.h"
#include "tests/support/png_read.h"

namespace {

constexpr uint8_t Black[3] = {0, 0, 0};

// A camera at the origin looking along +y, z up, 90 degrees across.
View StraightView(int width, int height, double nearPlane = 0.01, double farPlane = 1000) {
  CameraFrame frame;
  return CameraView(frame, 90, ClampDepthRange(nearPlane, farPlane), width, height);
}

// The camera-space corner that lands on picture position (x, y) at depth.
ShadedCorner AtPixel(const View& view, double x, double y, double depth, Vector3 colour = {1, 1, 1}) {
  ShadedCorner corner;
  corner.At.Depth = depth;
  corner.At.X = (x - view.Width / 2.0) / view.Focal * depth;
  corner.At.Y = (view.Height / 2.0 - y) / view.Focal * depth;
  corner.Colour = colour;
  return corner;
}

std::vector<int> CoverCount(const View& view, const std::vector<std::array<ShadedCorner, 3>>& triangles) {
  std::vector<int> count(static_cast<size_t>(view.Width * view.Height), 0);
  for (const auto& triangle : triangles) {
    Picture picture = BlankPicture(view, Black);
    const ShadedCorner corners[3] = {triangle[0], triangle[1], triangle[2]};
    DrawTriangle(view, corners, picture);
    for (size_t i = 0; i < count.size(); ++i) count[i] += std::isfinite(picture.Depth[i]) ? 1 : 0;
  }
  return count;
}

// Faces that share edges and corners, some edges through pixel centres,
// cover every pixel inside their union exactly once.
TEST(Raster, SharedEdgesCoverEachPixelOnce) {
  const View view = StraightView(32, 32);
  struct Case {
    const char* Name;
    std::vector<std::array<double, 2>> Fan;  // a centre, then the rim in order
  };
  // Centres and rim corners on pixel centres (x.5) and on pixel corners.
  const Case cases[] = {
      {"SquareOnCentres", {{16.5, 16.5}, {4.5, 4.5}, {28.5, 4.5}, {28.5, 28.5}, {4.5, 28.5}}},
      {"SquareOnCorners", {{16, 16}, {4, 4}, {28, 4}, {28, 28}, {4, 28}}},
      {"OddFan", {{15.5, 17.5}, {3.25, 2.5}, {20.5, 1.5}, {30.5, 12.5}, {26.75, 29.5}, {9.5, 30.5}, {1.5, 18.5}}},
  };
  for (const Case& test : cases) {
    std::vector<std::array<ShadedCorner, 3>> fan;
    const size_t rim = test.Fan.size() - 1;
    for (size_t i = 0; i < rim; ++i) {
      const auto& c = test.Fan[0];
      const auto& a = test.Fan[1 + i];
      const auto& b = test.Fan[1 + (i + 1) % rim];
      fan.push_back({AtPixel(view, c[0], c[1], 10), AtPixel(view, a[0], a[1], 10), AtPixel(view, b[0], b[1], 10)});
    }
    const std::vector<int> count = CoverCount(view, fan);
    int covered = 0;
    for (size_t i = 0; i < count.size(); ++i) {
      ASSERT_LE(count[i], 1) << test.Name << ": pixel " << i % 32 << ", " << i / 32;
      covered += count[i];
    }
    EXPECT_GT(covered, 300) << test.Name;
    // No hole: every pixel whose centre is well inside the rim is covered.
    for (int y = 8; y < 24; ++y) {
      for (int x = 8; x < 24; ++x)
        EXPECT_EQ(count[static_cast<size_t>(y * 32 + x)], 1) << test.Name << " " << x << "," << y;
    }
  }
}

// The same with four samples a pixel, each triangle drawn alone: every
// sample inside the union is covered by exactly one face, for corners on
// pixel centres, on the samples themselves (where an edge passes exactly
// through samples), for level and steep edges and slivers, and for faces
// as wide as the widest picture.
TEST(Raster, SharedEdgesCoverEachSampleOnce) {
  struct Case {
    const char* Name;
    int Width;
    int Height;
    std::vector<std::array<double, 2>> Fan;  // a centre, then the rim in order
    // The box whose every sample must be covered.
    int InsideFrom[2];
    int InsideTo[2];
  };
  // Sample 0 of pixel (x, y) lies at (x + 0.375, y + 0.125).
  const Case cases[] = {
      {"SquareOnCentres", 32, 32, {{16.5, 16.5}, {4.5, 4.5}, {28.5, 4.5}, {28.5, 28.5}, {4.5, 28.5}}, {6, 6}, {26, 26}},
      {"OnSamples",
       32,
       32,
       {{16.375, 16.125}, {4.875, 3.625}, {28.125, 4.875}, {27.625, 28.375}, {3.125, 27.875}},
       {7, 7},
       {25, 25}},
      {"SteepAndSlivers",
       32,
       32,
       {{16.375, 16.125}, {15.9, 1.2}, {16.6, 1.3}, {30.7, 15.95}, {30.8, 16.3}, {16.2, 30.9}, {1.1, 16.05}},
       {13, 13},
       {19, 19}},
      {"WiderThanWalked",
       16384,
       8,
       {{8192.5, 4.5}, {1.5, 1.125}, {16383.5, 1.375}, {16380.5, 7.5}, {2.5, 6.875}},
       {100, 3},
       {16000, 5}},
  };
  for (const Case& test : cases) {
    View view = StraightView(test.Width, test.Height);
    view.Samples = AntiAliasSamples;
    const size_t samples = static_cast<size_t>(test.Width) * static_cast<size_t>(test.Height) * AntiAliasSamples;
    std::vector<int> count(samples, 0);
    const size_t rim = test.Fan.size() - 1;
    for (size_t i = 0; i < rim; ++i) {
      const auto& c = test.Fan[0];
      const auto& a = test.Fan[1 + i];
      const auto& b = test.Fan[1 + (i + 1) % rim];
      const ShadedCorner corners[3] = {AtPixel(view, c[0], c[1], 10), AtPixel(view, a[0], a[1], 10),
                                       AtPixel(view, b[0], b[1], 10)};
      Picture picture = BlankPicture(view, Black);
      ASSERT_EQ(picture.SampleDepths.size(), samples);
      DrawTriangle(view, corners, picture);
      for (size_t s = 0; s < samples; ++s) count[s] += std::isfinite(picture.SampleDepths[s]) ? 1 : 0;
    }
    for (size_t s = 0; s < samples; ++s) {
      const size_t pixel = s / AntiAliasSamples;
      ASSERT_LE(count[s], 1) << test.Name << ": pixel " << pixel % static_cast<size_t>(test.Width) << ", "
                             << pixel / static_cast<size_t>(test.Width) << ", sample " << s % AntiAliasSamples;
    }
    for (int y = test.InsideFrom[1]; y < test.InsideTo[1]; ++y) {
      for (int x = test.InsideFrom[0]; x < test.InsideTo[0]; ++x) {
        for (int s = 0; s < AntiAliasSamples; ++s) {
          const size_t at =
              (static_cast<size_t>(y) * static_cast<size_t>(test.Width) + static_cast<size_t>(x)) * AntiAliasSamples +
              static_cast<size_t>(s);
          ASSERT_EQ(count[at], 1) << test.Name << " " << x << "," << y << ", sample " << s;
        }
      }
    }
  }
}

// The square with corners on pixel centres: the top and left edges are in,
// the bottom and right edges out, so 24 x 24 pixels.
TEST(Raster, TopLeftRuleOnPixelCentres) {
  const View view = StraightView(32, 32);
  const std::vector<std::array<ShadedCorner, 3>> square = {
      {AtPixel(view, 4.5, 4.5, 5), AtPixel(view, 28.5, 4.5, 5), AtPixel(view, 28.5, 28.5, 5)},
      {AtPixel(view, 4.5, 4.5, 5), AtPixel(view, 28.5, 28.5, 5), AtPixel(view, 4.5, 28.5, 5)}};
  const std::vector<int> count = CoverCount(view, square);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int expected = x >= 4 && x < 28 && y >= 4 && y < 28 ? 1 : 0;
      EXPECT_EQ(count[static_cast<size_t>(y * 32 + x)], expected) << x << "," << y;
    }
  }
}

// A ground plane reaching behind the camera: the part in front is drawn,
// below the horizon only, not a face turned inside out across the sky.
TEST(Raster, CutsFacesAtTheNearPlane) {
  View view = StraightView(64, 48, 0.5, 10000);
  view.Frame.Position = {0, 0, 10};
  auto ground = [&](double x, double y) {
    ShadedCorner corner;
    corner.At = ToCamera(view, {x, y, 0});
    corner.Colour = {0.5, 0.5, 0.5};
    return corner;
  };
  Picture picture = BlankPicture(view, Black);
  const ShadedCorner first[3] = {ground(-5000, -5000), ground(5000, -5000), ground(5000, 5000)};
  const ShadedCorner second[3] = {ground(-5000, -5000), ground(5000, 5000), ground(-5000, 5000)};
  DrawTriangle(view, first, picture);
  DrawTriangle(view, second, picture);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool covered = std::isfinite(picture.Depth[static_cast<size_t>(y * 64 + x)]);
      // Rows 0 to 23 look above the horizon; from row 25 the ground lies
      // within the far plane and the plane's edges.
      if (y < 24) {
        EXPECT_FALSE(covered) << x << "," << y;
      } else if (y > 25) {
        EXPECT_TRUE(covered) << x << "," << y;
      }
    }
  }
}

// A slanted face coloured from black at its near edge to white at its far
// edge: every pixel shows the colour of the point its centre's ray meets.
TEST(Raster, InterpolatesColourInPerspective) {
  const View view = StraightView(64, 64, 0.1, 1000);
  auto corner = [](double x, double depth, double grey) {
    ShadedCorner c;
    c.At = {x, -1, depth};
    c.Colour = {grey, grey, grey};
    return c;
  };
  // The floor y = -1 from depth 1 (black) to depth 9 (white).
  Picture picture = BlankPicture(view, Black);
  const ShadedCorner near[3] = {corner(-50, 1, 0), corner(50, 1, 0), corner(50, 9, 1)};
  const ShadedCorner far[3] = {corner(-50, 1, 0), corner(50, 9, 1), corner(-50, 9, 1)};
  DrawTriangle(view, near, picture);
  DrawTriangle(view, far, picture);
  int checked = 0;
  for (int y = 33; y < 64; ++y) {
    // The ray through the row's centre meets the floor at this depth.
    const double down = (y + 0.5 - 32) / view.Focal;
    const double depth = 1 / down;
    const size_t pixel = static_cast<size_t>(y * 64 + 32);
    if (depth < 1 || depth > 9) {
      EXPECT_FALSE(std::isfinite(picture.Depth[pixel])) << y;
      continue;
    }
    const double grey = (depth - 1) / 8 * 255;
    EXPECT_NEAR(picture.Rgb[pixel * 3], grey, 0.51) << "row " << y;
    // Corners snapped to 1/256 pixel tilt the face a little near the horizon.
    EXPECT_NEAR(picture.Depth[pixel], depth, depth * 5e-4) << "row " << y;
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

TEST(Raster, NearerFaceWinsInEitherOrder) {
  const View view = StraightView(16, 16);
  const ShadedCorner nearer[3] = {AtPixel(view, 0, 0, 2, {1, 0, 0}), AtPixel(view, 16, 0, 2, {1, 0, 0}),
                                  AtPixel(view, 0, 16, 2, {1, 0, 0})};
  const ShadedCorner farther[3] = {AtPixel(view, 0, 0, 3, {0, 0, 1}), AtPixel(view, 16, 0, 3, {0, 0, 1}),
                                   AtPixel(view, 0, 16, 3, {0, 0, 1})};
  Picture first = BlankPicture(view, Black);
  DrawTriangle(view, nearer, first);
  DrawTriangle(view, farther, first);
  Picture second = BlankPicture(view, Black);
  DrawTriangle(view, farther, second);
  DrawTriangle(view, nearer, second);
  EXPECT_EQ(first.Rgb, second.Rgb);
  EXPECT_EQ(first.Rgb[0], 255);
  EXPECT_EQ(first.Rgb[2], 0);
  EXPECT_FLOAT_EQ(first.Depth[0], 2);
}

// The program draws whole meshes: the same faces, crossing the near plane
// and reaching past the picture's edges, in order, give the same colours and
// depths as drawn one triangle at a time.
TEST(Raster, DrawsAMeshAsItsTrianglesOneByOne) {
  const View view = StraightView(48, 36, 0.5);
  std::vector<ShadedCorner> corners = {
      AtPixel(view, 24, 18, 4, {1, 0, 0}), AtPixel(view, -30, 2, 6, {0, 1, 0}), AtPixel(view, 70, 5, 3, {0, 0, 1}),
      AtPixel(view, 60, 50, 8, {1, 1, 0}), AtPixel(view, 5, 45, 2, {0, 1, 1}),  AtPixel(view, 12, 10, 5, {1, 0, 1}),
  };
  // A corner behind the near plane, so the faces around it are cut.
  ShadedCorner behind;
  behind.At = {0.3, 0.1, 0.2};
  behind.Colour = {0.5, 0.5, 0.5};
  corners.push_back(behind);
  const std::vector<std::array<uint32_t, 3>> faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                                                      {5, 1, 6}, {6, 3, 2}, {5, 4, 3}};
  Picture whole = BlankPicture(view, Black);
  DrawMesh(view, corners, faces, whole);
  Picture single = BlankPicture(view, Black);
  for (const auto& face : faces) {
    const ShadedCorner triangle[3] = {corners[face[0]], corners[face[1]], corners[face[2]]};
    DrawTriangle(view, triangle, single);
  }
  EXPECT_GT(CoveredPixels(whole), size_t{500});
  EXPECT_TRUE(whole.Rgb == single.Rgb);
  ASSERT_EQ(whole.Depth.size(), single.Depth.size());
  size_t differ = 0;
  for (size_t i = 0; i < whole.Depth.size(); ++i) {
    const bool same = whole.Depth[i] == single.Depth[i] || (std::isinf(whole.Depth[i]) && std::isinf(single.Depth[i]));
    differ += same ? 0 : 1;
  }
  EXPECT_EQ(differ, 0u);
}

TEST(Png, DecodesToThePicture) {
  View view = StraightView(37, 11);
  Picture picture = BlankPicture(view, {9, 99, 199});
  for (size_t i = 0; i < picture.Rgb.size(); i += 7) picture.Rgb[i] = static_cast<uint8_t>(i * 13);
  for (PngPacking packing : {PngPacking::Fast, PngPacking::Small}) {
    const MadeBytes png = EncodePng(picture, packing);
    ASSERT_FALSE(Failed(png.Failure)) << png.Failure.Reason;
    const RgbPicture decoded = DecodePng(std::string(png.Bytes.begin(), png.Bytes.end()));
    ASSERT_EQ(decoded.Problem, "");
    EXPECT_EQ(decoded.Width, 37u);
    EXPECT_EQ(decoded.Height, 11u);
    EXPECT_TRUE(std::equal(decoded.Rgb.begin(), decoded.Rgb.end(), picture.Rgb.begin(), picture.Rgb.end()));
  }
}

}  // namespace
